// The index of a query over a book's recurring appointments: the next
// occurrences of every series from the moment asked for on, and the month
// patterns of the series it met. Used by occurrence_query only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "model/appointment_lists.h"
#include "model/local_zone.h"
#include "model/recurrence.h"

// The month patterns of the month and year series a query met, by serial:
// kept while the list changes, each made anew when its series' fields or
// the zone did (see recurring_appointment_c::month_cache_t).
class month_caches_c {
public:
    recurring_appointment_c::month_cache_t* of(const recurring_appointment_c* r)
    {
        if (r->unit() != UNIT_MONTH && r->unit() != UNIT_YEAR)
            return nullptr;
        return &caches_[r->serial()];
    }

private:
    std::unordered_map<std::uint64_t, recurring_appointment_c::month_cache_t> caches_;
};

// The next occurrences of all records at one moment `at`: the records with
// an occurrence exactly at `at` in list order, and the next occurrence after
// `at` of every record that has one, ordered by (moment, position). A record
// of the group goes back at once with its next occurrence, found from the
// one before (next_after). The index moves forward with the moment asked
// for and is built anew when the moment goes back or the list changed.
//
// The occurrences wait in a heap, in a few runs and, for records that have
// not begun, in the list itself. Most series move by the same step again
// and again (a day, a week), and records are taken in order, so an
// occurrence one such step after the one taken is as a rule not before the
// last one put into the run of that step: it is appended there in constant
// time. The others (one that would break a run's order, a step for which no
// run is free, the occurrences a rebuild finds) wait in the heap. Records are
// sorted by start, and a record that begins at or after the moment has its
// start for next occurrence (or none at all), so outside notice mode those
// wait in list order behind one cursor, and a rebuild looks only at the
// records begun before.
class repeat_index_c {
public:
    explicit repeat_index_c(month_caches_c& months) : months_(months) {}

    void seek(const appointment_list_base::records_t& v, std::time_t t, bool notice, std::uint64_t version)
    {
        const unsigned zone = local_zone::generation();
        if (!built_ || version != version_ || zone != zone_ || t < at_)
            rebuild(v, t, notice, version, zone);
        else if (t > at_)
            advance(v, t, notice);
    }

    // Position of the first record with an occurrence at the moment after
    // position `after` (-1: from the front); -1 for none.
    long first_at_after(long after) const
    {
        const auto it = std::upper_bound(group_.begin(), group_.end(), after,
                                         [](long a, std::uint32_t p) { return a < static_cast<long>(p); });
        return it == group_.end() ? -1 : static_cast<long>(*it);
    }

    // The earliest occurrence after the moment, the first in list order on a
    // tie.
    bool earliest_after(std::time_t& when, std::size_t& pos) const
    {
        const entry_t* e = least();
        if (e == nullptr)
            return false;
        when = e->when;
        pos = e->pos;
        return true;
    }

private:
    struct entry_t {
        std::time_t when;
        std::uint32_t pos;
    };
    static bool before(const entry_t& a, const entry_t& b)
    {
        return a.when < b.when || (a.when == b.when && a.pos < b.pos);
    }
    struct waiting_t {
        entry_t entry;
        repeat_cursor_t cursor;
    };

    // Occurrences in ascending order, each `step` after the occurrence it
    // followed.
    struct run_t {
        std::int64_t step = 0;
        std::vector<waiting_t> items;
        std::size_t head = 0;
        bool empty() const { return head == items.size(); }
    };
    static constexpr std::size_t RUNS = 4;
    // Four children a node: half as deep, and the children compared in one
    // step lie side by side.
    static constexpr std::size_t ARITY = 4;

    static const recurring_appointment_c* series(const appointment_list_base::records_t& v, std::uint32_t pos)
    {
        return static_cast<const recurring_appointment_c*>(v[pos].get());
    }

    // The least waiting occurrence; none when nothing waits.
    const entry_t* least() const
    {
        const entry_t* e = heap_.empty() ? nullptr : &heap_.front();
        for (const run_t& r : runs_) {
            if (!r.empty() && (e == nullptr || before(r.items[r.head].entry, *e)))
                e = &r.items[r.head].entry;
        }
        if (pending_.pos != NO_POS && (e == nullptr || before(pending_, *e)))
            e = &pending_;
        return e;
    }

    // Takes out the least waiting occurrence, which is e (from least()).
    waiting_t take(const appointment_list_base::records_t& v, const entry_t* e, bool notice)
    {
        waiting_t w{*e, {}};
        if (e == &pending_) {
            next_pending(v, pending_.pos + 1, notice);
            return w;
        }
        if (!heap_.empty() && e == &heap_.front()) {
            const entry_t last = heap_.back();
            heap_.pop_back();
            if (!heap_.empty())
                sift_down(0, last);
            return w;
        }
        for (run_t& r : runs_) {
            if (!r.empty() && e == &r.items[r.head].entry) {
                w = r.items[r.head];
                if (++r.head == r.items.size()) {
                    r.items.clear();
                    r.head = 0;
                }
                return w;
            }
        }
        return w;
    }

    // The pending cursor moves to the first record from position `from` on
    // that has an occurrence at its start; none outside the list. A record
    // whose start is excluded is out of that order: it waits in the heap
    // with its first occurrence, which is later than every one before.
    void next_pending(const appointment_list_base::records_t& v, std::size_t from, bool notice)
    {
        pending_.pos = NO_POS;
        for (std::size_t i = from; i < v.size(); ++i) {
            const recurring_appointment_c* r = series(v, static_cast<std::uint32_t>(i));
            const std::time_t w = r->next_time_in_zone(r->start(), notice, months_of(r));
            if (w != 0 && w != r->start()) {
                push_heap({w, static_cast<std::uint32_t>(i)});
            } else if (w != 0) {
                pending_ = {w, static_cast<std::uint32_t>(i)};
                return;
            }
        }
    }

    // Puts back the occurrence `when` of the record that follows its
    // occurrence `from` (0: it has none, it is dropped).
    void put(std::time_t when, std::uint32_t pos, const repeat_cursor_t& cursor, std::time_t from)
    {
        if (when == 0)
            return;
        const std::int64_t step = std::int64_t{when} - from;
        const entry_t e{when, pos};
        run_t* free = nullptr;
        for (run_t& r : runs_) {
            if (r.step == step) {
                if (r.empty() || !before(e, r.items.back().entry)) {
                    append(r, {e, cursor});
                    return;
                }
                free = nullptr;
                break;
            }
            if (r.step == 0 && free == nullptr)
                free = &r;
        }
        if (free != nullptr) {
            free->step = step;
            append(*free, {e, cursor});
            return;
        }
        // The heap keeps no cursor: the record's next step makes a new one.
        push_heap(e);
    }

    static void append(run_t& r, const waiting_t& w)
    {
        // Drop what was taken once it is most of the run.
        if (r.head > 1024 && r.head * 2 > r.items.size()) {
            r.items.erase(r.items.begin(), r.items.begin() + static_cast<std::ptrdiff_t>(r.head));
            r.head = 0;
        }
        r.items.push_back(w);
    }

    void push_heap(const entry_t& e)
    {
        heap_.push_back(e);
        entry_t* h = heap_.data();
        std::size_t i = heap_.size() - 1;
        while (i > 0) {
            const std::size_t parent = (i - 1) / ARITY;
            if (!before(e, h[parent]))
                break;
            h[i] = h[parent];
            i = parent;
        }
        h[i] = e;
    }

    void sift_down(std::size_t i, const entry_t e)
    {
        const std::size_t n = heap_.size();
        entry_t* h = heap_.data();
        for (;;) {
            const std::size_t first = ARITY * i + 1;
            if (first >= n)
                break;
            std::size_t least = first;
            const std::size_t end = std::min(first + ARITY, n);
            for (std::size_t c = first + 1; c < end; ++c) {
                if (before(h[c], h[least]))
                    least = c;
            }
            if (!before(h[least], e))
                break;
            h[i] = h[least];
            i = least;
        }
        h[i] = e;
    }

    void rebuild(const appointment_list_base::records_t& v, std::time_t t, bool notice, std::uint64_t version,
                 unsigned zone)
    {
        heap_.clear();
        for (run_t& r : runs_)
            r = run_t{};
        // Notice times are not in list order: every record waits in the heap.
        const auto begun = notice ? v.end() : std::lower_bound(v.begin(), v.end(), t, [](const auto& r, std::time_t s) {
            return r->start() < s;
        });
        const auto n = static_cast<std::uint32_t>(begun - v.begin());
        // At most one entry a record begun: room for no more than that.
        heap_.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::time_t w = series(v, i)->next_time_in_zone(t, notice, months_of(series(v, i)));
            if (w != 0)
                heap_.push_back({w, i});
        }
        for (std::size_t i = heap_.size() / ARITY + 1; i-- > 0;) {
            if (i < heap_.size())
                sift_down(i, heap_[i]);
        }
        next_pending(v, n, notice);
        built_ = true;
        version_ = version;
        zone_ = zone;
        take_group(v, t, notice);
    }

    // The next occurrence of the record of w after w's, from w's cursor
    // alone where it can.
    std::time_t next_of(const appointment_list_base::records_t& v, waiting_t& w, bool notice)
    {
        std::time_t next = 0;
        if (w.cursor.next(w.entry.when, next))
            return next;
        const recurring_appointment_c* r = series(v, w.entry.pos);
        return r->next_after(w.entry.when, notice, w.cursor, months_of(r));
    }

    // Occurrences passed over: a step or two from the one passed, else a
    // search from t.
    void advance(const appointment_list_base::records_t& v, std::time_t t, bool notice)
    {
        for (const entry_t* e = least(); e != nullptr && e->when < t; e = least()) {
            waiting_t w = take(v, e, notice);
            std::time_t from = w.entry.when;
            std::time_t next = next_of(v, w, notice);
            if (next != 0 && next < t) {
                from = w.entry.when = next;
                next = next_of(v, w, notice);
            }
            if (next != 0 && next < t) {
                const recurring_appointment_c* r = series(v, w.entry.pos);
                next = r->next_time_in_zone(t, notice, months_of(r));
                w.cursor = repeat_cursor_t{};
            }
            put(next, w.entry.pos, w.cursor, from);
        }
        take_group(v, t, notice);
    }

    // The records due at t leave in ascending positions, each put back with
    // its next occurrence, which is later than t.
    void take_group(const appointment_list_base::records_t& v, std::time_t t, bool notice)
    {
        at_ = t;
        group_.clear();
        for (const entry_t* e = least(); e != nullptr && e->when == t; e = least()) {
            waiting_t w = take(v, e, notice);
            group_.push_back(w.entry.pos);
            put(next_of(v, w, notice), w.entry.pos, w.cursor, t);
        }
    }

    recurring_appointment_c::month_cache_t* months_of(const recurring_appointment_c* r) { return months_.of(r); }

    static constexpr std::uint32_t NO_POS = 0xFFFFFFFF;
    month_caches_c& months_;

    bool built_ = false;
    std::uint64_t version_ = 0;
    unsigned zone_ = 0;
    std::time_t at_ = 0;
    std::vector<entry_t> heap_;
    run_t runs_[RUNS];
    entry_t pending_{0, NO_POS};
    std::vector<std::uint32_t> group_;
};
