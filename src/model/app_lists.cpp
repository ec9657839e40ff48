#include "model/app_lists.h"

#include <algorithm>

#include "model/local_zone.h"

namespace {

const app_base_c* record_of(const std::unique_ptr<app_base_c>& r)
{
    return r.get();
}
const app_base_c* record_of(const app_base_c* r)
{
    return r;
}

// Held records and a record looked for alike.
const auto record_less = [](const auto& a, const auto& b) { return is_less(*record_of(a), *record_of(b)); };

const auto starts_before = [](const std::unique_ptr<app_base_c>& a, std::time_t s) { return a->start() < s; };

// The notice time of a one-time record.
std::time_t notice_time(const app_base_c& r)
{
    return r.start() - r.notice_lead();
}

}  // namespace

bool app_text_matches(const app_base_c& r, const std::string& text)
{
    return r.summary().find(text) != std::string::npos || r.comments().find(text) != std::string::npos;
}

// ---------------------------------------------------------------------------
// app_list_base

app_list_base::app_list_base(bool readonly) : readonly_(readonly) {}

app_list_base::~app_list_base()
{
    // A record may be destroyed only once no list holds it.
    for (auto& r : records_) {
        r->owner_ = nullptr;
        r.reset();
    }
}

void app_list_base::clear_changed()
{
    changed_ = false;
    for (auto& r : records_)
        r->clear_changed();
}

void app_list_base::forget_last_found()
{
    last_ = last_found_t{};
}

const app_base_c* app_list_base::last_found() const
{
    return last_.attached ? last_.record : nullptr;
}

void app_list_base::set_last_found(app_base_c* r, std::size_t position)
{
    last_.record = r;
    last_.attached = true;
    last_.serial = r->serial();
    last_.position = position;
    last_.position_version = version_;
}

long app_list_base::last_found_position() const
{
    if (!last_.attached)
        return -1;
    if (last_.position_version == version_)
        return static_cast<long>(last_.position);
    return position_of(last_.record);
}

std::time_t app_list_base::last_found_start() const
{
    return last_.attached ? last_.record->start() : last_.start;
}

std::time_t app_list_base::last_found_notice() const
{
    return last_.attached ? notice_time(*last_.record) : last_.notice;
}

bool app_list_base::insert_record(std::unique_ptr<app_base_c> r, bool mark)
{
    if (r == nullptr)
        return false;
    if (r->owner_ != nullptr) {
        (void)r.release();  // its list owns it
        return false;
    }
    // Records read from a file come in order: try the end first.
    auto pos = records_.end();
    if (!records_.empty() && !is_less(*records_.back(), *r))
        pos = std::lower_bound(records_.begin(), records_.end(), r, record_less);
    app_base_c* held = r.get();
    records_.insert(pos, std::move(r));
    held->owner_ = this;
    if (held->is_changed())
        ++changed_records_;
    if (mark)
        changed_ = true;
    ++version_;
    reattach_last(held);
    return true;
}

bool app_list_base::append_in_order(std::vector<std::unique_ptr<app_base_c>>& rs)
{
    if (rs.empty())
        return true;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        const app_base_c* before = i > 0 ? rs[i - 1].get() : (records_.empty() ? nullptr : records_.back().get());
        if (rs[i] == nullptr || rs[i]->owner_ != nullptr || (before && !is_less(*before, *rs[i])))
            return false;
    }
    records_.reserve(records_.size() + rs.size());
    for (auto& r : rs) {
        r->owner_ = this;
        r->changed_ = false;
        reattach_last(r.get());
        records_.push_back(std::move(r));
    }
    rs.clear();
    ++version_;
    return true;
}

void app_list_base::reattach_last(app_base_c* r)
{
    // A record that left the list while it was the last found comes back.
    if (!last_.attached && last_.some() && last_.serial == r->serial()) {
        last_.record = r;
        last_.attached = true;
    }
}

std::size_t app_list_base::merge_records(std::vector<std::unique_ptr<app_base_c>>& rs, bool mark, bool loaded)
{
    const std::size_t old_size = records_.size();
    records_.reserve(old_size + rs.size());
    for (auto& r : rs) {
        if (r == nullptr)
            continue;
        if (r->owner_ != nullptr) {
            (void)r.release();  // its list owns it
            continue;
        }
        r->owner_ = this;
        if (loaded)
            r->changed_ = false;
        else if (r->is_changed())
            ++changed_records_;
        reattach_last(r.get());
        records_.push_back(std::move(r));
    }
    rs.clear();
    const std::size_t taken = records_.size() - old_size;
    if (taken == 0)
        return 0;
    const auto mid = records_.begin() + static_cast<std::ptrdiff_t>(old_size);
    std::sort(mid, records_.end(), record_less);
    std::inplace_merge(records_.begin(), mid, records_.end(), record_less);
    if (mark)
        changed_ = true;
    ++version_;
    return taken;
}

namespace {

// The order of what is_equal compares: equal records are neighbours.
bool equal_key_less(const app_base_c& a, const app_base_c& b)
{
    if (a.start() != b.start())
        return a.start() < b.start();
    if (a.duration() != b.duration())
        return a.duration() < b.duration();
    if (a.notice_lead() != b.notice_lead())
        return a.notice_lead() < b.notice_lead();
    if (const int c = a.summary().compare(b.summary()); c != 0)
        return c < 0;
    return a.comments() < b.comments();
}

}  // namespace

std::size_t app_list_base::add_new_records(std::vector<std::unique_ptr<app_base_c>>& rs)
{
    std::erase(rs, nullptr);
    std::sort(rs.begin(), rs.end(), record_less);
    // The list's records at the moments of rs, by what is_equal compares.
    std::vector<const app_base_c*> known;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (i > 0 && rs[i - 1]->start() == rs[i]->start())
            continue;
        auto it = std::lower_bound(records_.begin(), records_.end(), rs[i]->start(), starts_before);
        for (; it != records_.end() && (*it)->start() == rs[i]->start(); ++it)
            known.push_back(it->get());
    }
    const auto by_key = [](const auto* a, const auto* b) { return equal_key_less(*a, *b); };
    std::sort(known.begin(), known.end(), by_key);
    // Of records alike the first in list order is taken; stable, so that
    // is the first of its run.
    std::vector<std::size_t> order(rs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&rs](std::size_t a, std::size_t b) { return equal_key_less(*rs[a], *rs[b]); });
    std::vector<bool> take(rs.size(), false);
    const app_base_c* previous = nullptr;
    for (const std::size_t i : order) {
        const app_base_c* r = rs[i].get();
        const bool alike = previous != nullptr && is_equal(*previous, *r);
        previous = r;
        take[i] = !alike && !std::binary_search(known.begin(), known.end(), r, by_key);
    }
    std::vector<std::unique_ptr<app_base_c>> kept;
    kept.reserve(rs.size());
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (take[i])
            kept.push_back(std::move(rs[i]));
    }
    rs.clear();
    return merge_records(kept, true, false);
}

std::unique_ptr<app_base_c> app_list_base::remove_record(const app_base_c* r)
{
    changed_ = true;
    if (r == nullptr)
        return nullptr;
    // r's sorted position: among the records that agree with it in start,
    // duration and created, r itself if held here, else the first equal one
    // (a copy of a record has its own identity but belongs at its place).
    const auto keys_less = [](const auto& x, const auto& y) {
        const app_base_c* a = record_of(x);
        const app_base_c* b = record_of(y);
        if (a->start() != b->start())
            return a->start() < b->start();
        if (a->duration() != b->duration())
            return a->duration() < b->duration();
        return a->created() < b->created();
    };
    const auto range = std::equal_range(records_.begin(), records_.end(), r, keys_less);
    auto pos = range.second;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->get() == r) {
            pos = it;
            break;
        }
        if (pos == range.second && is_equal(**it, *r))
            pos = it;
    }
    if (pos == range.second)
        return nullptr;
    std::unique_ptr<app_base_c> taken = std::move(*pos);
    records_.erase(pos);
    if (last_.attached && last_.record == taken.get()) {
        // Keep what the search compares with; the record itself may be
        // destroyed by its new owner.
        last_.start = taken->start();
        last_.notice = notice_time(*taken);
        last_.attached = false;
        last_.record = nullptr;
    }
    taken->owner_ = nullptr;
    if (taken->is_changed())
        --changed_records_;
    ++version_;
    return taken;
}

bool app_list_base::contains_record(const app_base_c& r) const
{
    auto it = std::lower_bound(records_.begin(), records_.end(), r.start(), starts_before);
    for (; it != records_.end() && (*it)->start() == r.start(); ++it) {
        if (is_equal(**it, r))
            return true;
    }
    return false;
}

long app_list_base::position_of(const app_base_c* r) const
{
    if (!holds(r))
        return -1;
    const auto it = std::lower_bound(records_.begin(), records_.end(), r, record_less);
    if (it == records_.end() || it->get() != r)
        return -1;
    return static_cast<long>(it - records_.begin());
}

std::size_t app_list_base::first_from(std::time_t t) const
{
    const auto it = std::lower_bound(records_.begin(), records_.end(), t, starts_before);
    return static_cast<std::size_t>(it - records_.begin());
}

// The list is in order but for r, whose key just changed: r moves to its
// place at once, so that the list is always sorted.
void app_list_base::record_key_changed(app_base_c* r, bool order)
{
    ++version_;
    if (!order)
        return;
    const auto at = std::find_if(records_.begin(), records_.end(), [r](const auto& p) { return p.get() == r; });
    if (at == records_.end())
        return;
    const auto next = at + 1;
    const auto to_the_right = std::lower_bound(next, records_.end(), r, record_less);
    if (to_the_right != next) {
        std::rotate(at, next, to_the_right);
        return;
    }
    const auto to_the_left = std::upper_bound(records_.begin(), at, r, record_less);
    std::rotate(to_the_left, at, next);
}

void app_list_base::record_flag_changed(bool now_changed)
{
    if (now_changed)
        ++changed_records_;
    else
        --changed_records_;
}

// ---------------------------------------------------------------------------
// list_1time_c

list_1time_c::list_1time_c(bool readonly) : app_list_of<app_1time_c>(readonly) {}

list_1time_c::~list_1time_c() = default;

app_1time_c* list_1time_c::find_next(std::time_t t, std::time_t& when, const std::string* text, bool notice)
{
    if (notice || text)
        start_asked_valid_ = false;
    if (notice)
        return find_notice(t, when);
    if (text)
        return find_text_start(t, when, *text);
    return find_start(t, when);
}

// The records are sorted by start, so those due at or after t follow one
// another from the first with start >= t. Among the records at t the last
// found one marks how far the caller has got; a last found record later
// than t (or no longer in the list) means all at t were returned.
app_1time_c* list_1time_c::find_start(std::time_t t, std::time_t& when)
{
    const auto& v = records();
    std::size_t i = 0;
    // Asked again before the last answer, and not before the moment that
    // found it: the records before it begin at or before that moment, so
    // it is the answer again (the search of a book asks each list from
    // every answer of the others).
    if (start_asked_valid_ && last_.attached && last_.position_version == version() && t >= start_asked_ &&
        last_.record->start() > t) {
        when = last_.record->start();
        return static_cast<app_1time_c*>(last_.record);
    }
    if (last_.some() && last_found_start() >= t) {
        if (last_.attached && last_.record->start() == t)
            i = static_cast<std::size_t>(last_found_position()) + 1;
        else
            i = first_from(t + 1);
    } else {
        i = first_from(t);
    }
    if (i >= v.size())
        return nullptr;
    app_1time_c* c = static_cast<app_1time_c*>(v[i].get());
    when = c->start();
    set_last_found(c, i);
    start_asked_ = t;
    start_asked_valid_ = true;
    return c;
}

app_1time_c* list_1time_c::find_text_start(std::time_t t, std::time_t& when, const std::string& text)
{
    const auto& v = records();
    bool last_pending = last_.some();
    for (std::size_t i = first_from(t); i < v.size(); ++i) {
        app_base_c* r = v[i].get();
        if (r->start() == t) {
            if (last_pending && is_last_found(r)) {
                last_pending = false;
                continue;
            }
            if (last_pending && last_found_start() >= t)
                continue;
        }
        if (!app_text_matches(*r, text))
            continue;
        app_1time_c* c = static_cast<app_1time_c*>(r);
        when = c->start();
        set_last_found(c, i);
        return c;
    }
    return nullptr;
}

void list_1time_c::update_notice_order()
{
    if (notice_version_ == version())
        return;
    const auto& v = records();
    notice_order_.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        notice_order_[i] = static_cast<std::uint32_t>(i);
    auto notice_of = [&v](std::uint32_t i) { return notice_time(*v[i]); };
    std::stable_sort(notice_order_.begin(), notice_order_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return notice_of(a) < notice_of(b); });
    notice_version_ = version();
}

// Notice times are not in list order; a second order (notice time, then
// list order) takes the place of the list.
app_1time_c* list_1time_c::find_notice(std::time_t t, std::time_t& when)
{
    const auto& v = records();
    update_notice_order();
    auto notice_of = [&v](std::uint32_t i) { return notice_time(*v[i]); };
    auto before = [&](std::uint32_t i, std::time_t at) { return notice_of(i) < at; };
    auto after = [&](std::time_t at, std::uint32_t i) { return at < notice_of(i); };
    const auto begin = notice_order_.begin();
    const auto end = notice_order_.end();
    auto at = begin;
    if (last_.some() && last_found_notice() >= t) {
        if (last_.attached && last_found_notice() == t) {
            // The records of one notice time are in list order.
            const auto p = static_cast<std::uint32_t>(last_found_position());
            const auto from = std::lower_bound(begin, end, t, before);
            const auto to = std::upper_bound(from, end, t, after);
            at = std::lower_bound(from, to, p) + 1;
        } else {
            at = std::upper_bound(begin, end, t, after);
        }
    } else {
        at = std::lower_bound(begin, end, t, before);
    }
    if (at >= end)
        return nullptr;
    app_1time_c* c = static_cast<app_1time_c*>(v[*at].get());
    when = notice_of(*at);
    set_last_found(c, *at);
    return c;
}

// ---------------------------------------------------------------------------
// list_repeat_c and its index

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
    void seek(const app_list_base::records_t& v, std::time_t t, bool notice, std::uint64_t version)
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

    static const app_repeat_c* series(const app_list_base::records_t& v, std::uint32_t pos)
    {
        return static_cast<const app_repeat_c*>(v[pos].get());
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
    waiting_t take(const app_list_base::records_t& v, const entry_t* e, bool notice)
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
    // that has an occurrence (its start); none outside the list.
    void next_pending(const app_list_base::records_t& v, std::size_t from, bool notice)
    {
        pending_.pos = NO_POS;
        for (std::size_t i = from; i < v.size(); ++i) {
            const app_repeat_c* r = series(v, static_cast<std::uint32_t>(i));
            const std::time_t w = r->next_time_in_zone(r->start(), notice);
            if (w != 0) {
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

    void rebuild(const app_list_base::records_t& v, std::time_t t, bool notice, std::uint64_t version, unsigned zone)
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
            const std::time_t w = series(v, i)->next_time_in_zone(t, notice);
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
    static std::time_t next_of(const app_list_base::records_t& v, waiting_t& w, bool notice)
    {
        std::time_t next = 0;
        if (w.cursor.next(w.entry.when, next))
            return next;
        return series(v, w.entry.pos)->next_after(w.entry.when, notice, w.cursor);
    }

    // Occurrences passed over: a step or two from the one passed, else a
    // search from t.
    void advance(const app_list_base::records_t& v, std::time_t t, bool notice)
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
                next = series(v, w.entry.pos)->next_time_in_zone(t, notice);
                w.cursor = repeat_cursor_t{};
            }
            put(next, w.entry.pos, w.cursor, from);
        }
        take_group(v, t, notice);
    }

    // The records due at t leave in ascending positions, each put back with
    // its next occurrence, which is later than t.
    void take_group(const app_list_base::records_t& v, std::time_t t, bool notice)
    {
        at_ = t;
        group_.clear();
        for (const entry_t* e = least(); e != nullptr && e->when == t; e = least()) {
            waiting_t w = take(v, e, notice);
            group_.push_back(w.entry.pos);
            // The caller looks at each record of the group next.
            __builtin_prefetch(v[w.entry.pos].get());
            put(next_of(v, w, notice), w.entry.pos, w.cursor, t);
        }
    }

    static constexpr std::uint32_t NO_POS = 0xFFFFFFFF;

    bool built_ = false;
    std::uint64_t version_ = 0;
    unsigned zone_ = 0;
    std::time_t at_ = 0;
    std::vector<entry_t> heap_;
    run_t runs_[RUNS];
    entry_t pending_{0, NO_POS};
    std::vector<std::uint32_t> group_;
};

list_repeat_c::list_repeat_c(bool readonly) : app_list_of<app_repeat_c>(readonly) {}

list_repeat_c::~list_repeat_c() = default;

app_repeat_c* list_repeat_c::find_next(std::time_t t, std::time_t& when, const std::string* text, bool notice)
{
    local_zone::sync();
    if (text)
        return find_text(t, when, *text, notice);
    const auto& v = records();
    auto& index = index_[notice ? 1 : 0];
    if (!index)
        index = std::make_unique<repeat_index_c>();
    index->seek(v, t, notice, version());
    // First the records due at t that come after the last found one in
    // list order, then the earliest later occurrence.
    const long at = index->first_at_after(last_found_position());
    if (at >= 0) {
        app_repeat_c* c = static_cast<app_repeat_c*>(v[static_cast<std::size_t>(at)].get());
        when = t;
        set_last_found(c, static_cast<std::size_t>(at));
        return c;
    }
    std::size_t pos = 0;
    std::time_t w = 0;
    if (index->earliest_after(w, pos)) {
        app_repeat_c* c = static_cast<app_repeat_c*>(v[pos].get());
        when = w;
        set_last_found(c, pos);
        return c;
    }
    return nullptr;
}

// Text mode (one answer per keypress of Find) looks at every record.
app_repeat_c* list_repeat_c::find_text(std::time_t t, std::time_t& when, const std::string& text, bool notice)
{
    const auto& v = records();
    auto series = [&v](std::size_t i) { return static_cast<app_repeat_c*>(v[i].get()); };
    long c = -1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (is_last_found(v[i].get())) {
            c = -1;
            continue;
        }
        if (c >= 0)
            continue;
        if (series(i)->next_time_in_zone(t, notice) != t)
            continue;
        if (app_text_matches(*v[i], text))
            c = static_cast<long>(i);
    }
    if (c >= 0) {
        when = t;
        set_last_found(v[static_cast<std::size_t>(c)].get(), static_cast<std::size_t>(c));
        return series(static_cast<std::size_t>(c));
    }
    const std::time_t t1 = t + 1;
    std::time_t cw = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::time_t w = series(i)->next_time_in_zone(t1, notice);
        if (w < t1)
            continue;
        if (c >= 0 && w >= cw)
            continue;
        if (!app_text_matches(*v[i], text))
            continue;
        c = static_cast<long>(i);
        cw = w;
    }
    if (c >= 0) {
        when = cw;
        set_last_found(v[static_cast<std::size_t>(c)].get(), static_cast<std::size_t>(c));
        return series(static_cast<std::size_t>(c));
    }
    return nullptr;
}
