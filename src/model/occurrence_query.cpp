#include "model/occurrence_query.h"

#include <algorithm>

#include "model/calendar.h"
#include "model/local_zone.h"
#include "model/repeat_index.h"

namespace {

std::time_t notice_time(const appointment_c& r)
{
    return notice_moment(r, r.start());
}

}  // namespace

namespace {

// The record a list's search returned last. While the list holds it
// (attached) it marks how far the caller has got among the records at its
// moment; once taken out, its moments still tell the search where it was.
// The list may change between two calls: the search looks for the record
// again by the keys it had (and by its serial where they changed) whenever
// the list's version moved on.
struct last_found_t {
    const appointment_c* record = nullptr;  // valid only while attached
    bool attached = false;
    std::uint64_t serial = 0;
    std::time_t start = 0;
    std::int32_t duration = 0;
    std::time_t created = 0;
    std::time_t notice = 0;
    bool no_notice = false;           // then it marks no place among notice times
    std::size_t position = 0;         // in the list, while attached
    std::uint64_t found_version = 0;  // the list's version when it was found
    std::uint64_t seen_version = 0;   // the version that attached and position are for
    bool some() const { return serial != 0; }
};

// What the searches of both lists share: the list and its last found
// record.
class list_search_c {
public:
    explicit list_search_c(const appointment_list_base& list) : list_(list), forgets_(list.forgets()) {}

    void forget() { last_ = last_found_t{}; }

protected:
    // Brings the last found record up to the list as it is now.
    void follow_list()
    {
        if (list_.forgets() != forgets_) {
            forgets_ = list_.forgets();
            forget();
        }
        if (!last_.some() || last_.seen_version == list_.version())
            return;
        last_.seen_version = list_.version();
        const auto& v = list_.records();
        const auto key_less = [](const std::unique_ptr<appointment_c>& r, const last_found_t& k) {
            if (r->start() != k.start)
                return r->start() < k.start;
            if (r->duration() != k.duration)
                return r->duration() < k.duration;
            if (r->created() != k.created)
                return r->created() < k.created;
            return r->serial() < k.serial;
        };
        auto at = std::lower_bound(v.begin(), v.end(), last_, key_less);
        if (at == v.end() || (*at)->serial() != last_.serial)
            at = std::find_if(v.begin(), v.end(), [this](const auto& r) { return r->serial() == last_.serial; });
        if (at == v.end()) {
            last_.attached = false;
            last_.record = nullptr;
            return;
        }
        take_keys(at->get(), static_cast<std::size_t>(at - v.begin()));
    }

    void set_last_found(const appointment_c* r, std::size_t position)
    {
        last_.serial = r->serial();
        last_.found_version = list_.version();
        last_.seen_version = list_.version();
        take_keys(r, position);
    }

    long last_found_position() const { return last_.attached ? static_cast<long>(last_.position) : -1; }
    bool is_last_found(const appointment_c* r) const { return last_.attached && last_.record == r; }

    const appointment_list_base& list_;
    last_found_t last_;

private:
    void take_keys(const appointment_c* r, std::size_t position)
    {
        last_.record = r;
        last_.attached = true;
        last_.start = r->start();
        last_.duration = r->duration();
        last_.created = r->created();
        last_.notice = notice_time(*r);
        last_.no_notice = r->no_notice();
        last_.position = position;
    }

    std::uint64_t forgets_;
};

}  // namespace

// ---------------------------------------------------------------------------
// One-time appointments

struct occurrence_query::onetime_search_t : list_search_c {
    using list_search_c::list_search_c;

    // The next one-time appointment at or after t (its notice time with
    // `notice`), each once while the caller asks again from the answer.
    // `text` (or none) must be found in the summary or the comments; it is
    // not applied in notice mode.
    const appointment_c* next(std::time_t t, std::time_t& when, const std::string* text, bool notice)
    {
        follow_list();
        if (notice || text)
            start_asked_valid = false;
        if (notice)
            return find_notice(t, when);
        if (text)
            return find_text_start(t, when, *text);
        return find_start(t, when);
    }

    // The records are sorted by start, so those due at or after t follow
    // one another from the first with start >= t. Among the records at t
    // the last found one marks how far the caller has got; a last found
    // record later than t (or no longer in the list) means all at t were
    // returned.
    const appointment_c* find_start(std::time_t t, std::time_t& when)
    {
        const auto& v = list_.records();
        std::size_t i = 0;
        // Asked again before the last answer, and not before the moment
        // that found it: the records before it begin at or before that
        // moment, so it is the answer again (the search of a book asks each
        // list from every answer of the others).
        if (start_asked_valid && last_.attached && last_.found_version == list_.version() && t >= start_asked &&
            last_.start > t) {
            when = last_.start;
            return last_.record;
        }
        if (last_.some() && last_.start >= t) {
            if (last_.attached && last_.start == t)
                i = static_cast<std::size_t>(last_found_position()) + 1;
            else
                i = list_.first_from(t + 1);
        } else {
            i = list_.first_from(t);
        }
        if (i >= v.size())
            return nullptr;
        const appointment_c* c = v[i].get();
        when = c->start();
        set_last_found(c, i);
        start_asked = t;
        start_asked_valid = true;
        return c;
    }

    const appointment_c* find_text_start(std::time_t t, std::time_t& when, const std::string& text)
    {
        const auto& v = list_.records();
        bool last_pending = last_.some();
        for (std::size_t i = list_.first_from(t); i < v.size(); ++i) {
            const appointment_c* r = v[i].get();
            if (r->start() == t) {
                if (last_pending && is_last_found(r)) {
                    last_pending = false;
                    continue;
                }
                if (last_pending && last_.start >= t)
                    continue;
            }
            if (!app_text_matches(*r, text))
                continue;
            when = r->start();
            set_last_found(r, i);
            return r;
        }
        return nullptr;
    }

    void update_notice_order()
    {
        // All-day notices are at a local clock time: a new zone moves them.
        local_zone::sync();
        const unsigned zone = local_zone::generation();
        if (notice_version == list_.version() && notice_zone == zone)
            return;
        notice_zone = zone;
        const auto& v = list_.records();
        // Records without notice have no notice time.
        notice_order.clear();
        notice_order.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!v[i]->no_notice())
                notice_order.push_back(static_cast<std::uint32_t>(i));
        auto notice_of = [&v](std::uint32_t i) { return notice_time(*v[i]); };
        std::stable_sort(notice_order.begin(), notice_order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return notice_of(a) < notice_of(b); });
        notice_version = list_.version();
    }

    // Notice times are not in list order; a second order (notice time, then
    // list order) takes the place of the list.
    const appointment_c* find_notice(std::time_t t, std::time_t& when)
    {
        const auto& v = list_.records();
        update_notice_order();
        auto notice_of = [&v](std::uint32_t i) { return notice_time(*v[i]); };
        auto before = [&](std::uint32_t i, std::time_t at) { return notice_of(i) < at; };
        auto after = [&](std::time_t at, std::uint32_t i) { return at < notice_of(i); };
        const auto begin = notice_order.begin();
        const auto end = notice_order.end();
        auto at = begin;
        const bool noticed = !(last_.attached ? last_.record->no_notice() : last_.no_notice);
        if (last_.some() && noticed && last_.notice >= t) {
            if (last_.attached && last_.notice == t) {
                // The records of one notice time are in list order.
                const auto p = static_cast<std::uint32_t>(last_found_position());
                const auto from = std::lower_bound(begin, end, t, before);
                const auto to = std::upper_bound(from, end, t, after);
                at = std::upper_bound(from, to, p);
            } else {
                at = std::upper_bound(begin, end, t, after);
            }
        } else {
            at = std::lower_bound(begin, end, t, before);
        }
        if (at >= end)
            return nullptr;
        const appointment_c* c = v[*at].get();
        when = notice_of(*at);
        set_last_found(c, *at);
        return c;
    }

    // Positions of the records ordered by notice time, then list order.
    // The times are read from the records: a search looks at a few of them.
    std::vector<std::uint32_t> notice_order;
    std::uint64_t notice_version = 0;
    unsigned notice_zone = 0;
    // The moment find_start was last asked from, for the answer last found.
    std::time_t start_asked = 0;
    bool start_asked_valid = false;
};

// ---------------------------------------------------------------------------
// Recurring appointments

struct occurrence_query::repeat_search_t : list_search_c {
    using list_search_c::list_search_c;

    // First the records with an occurrence exactly at t, in list order
    // after the one returned last, then the earliest occurrence after t
    // (the first in list order on a tie).
    const appointment_c* next(std::time_t t, std::time_t& when, const std::string* text, bool notice)
    {
        follow_list();
        local_zone::sync();
        if (text)
            return find_text(t, when, *text, notice);
        const auto& v = list_.records();
        repeat_index_c& index = indexes[notice ? 1 : 0];
        index.seek(v, t, notice, list_.version());
        const long at = index.first_at_after(last_found_position());
        if (at >= 0) {
            const appointment_c* c = v[static_cast<std::size_t>(at)].get();
            when = t;
            set_last_found(c, static_cast<std::size_t>(at));
            return c;
        }
        std::size_t pos = 0;
        std::time_t w = 0;
        if (index.earliest_after(w, pos)) {
            const appointment_c* c = v[pos].get();
            when = w;
            set_last_found(c, pos);
            return c;
        }
        return nullptr;
    }

    // Text mode (one answer per keypress of Find) looks at every record.
    const appointment_c* find_text(std::time_t t, std::time_t& when, const std::string& text, bool notice)
    {
        const auto& v = list_.records();
        auto series = [&v](std::size_t i) { return static_cast<const recurring_appointment_c*>(v[i].get()); };
        const auto months_of = [this](const recurring_appointment_c* r) { return months.of(r); };
        long c = -1;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (is_last_found(v[i].get())) {
                c = -1;
                continue;
            }
            if (c >= 0)
                continue;
            if (series(i)->next_time_in_zone(t, notice, months_of(series(i))) != t)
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
            const std::time_t w = series(i)->next_time_in_zone(t1, notice, months_of(series(i)));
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

    month_caches_c months;
    // One index for each mode.
    repeat_index_c indexes[2] = {repeat_index_c(months), repeat_index_c(months)};
};

// ---------------------------------------------------------------------------
// Included books

// An included book's part of the search: its own query, and where it has
// got to.
struct occurrence_query::include_state_t {
    include_state_t(const included_calendar_t& e) : stamp(e.stamp), query(std::make_unique<occurrence_query>(*e.book))
    {
    }

    std::uint64_t stamp;
    std::unique_ptr<occurrence_query> query;
    std::time_t cache = 0;  // moment of the book's last answer, -1 when it had none

    // The book's last answer (at `cache`) while the including book has not
    // returned it. The book's query already counts it as returned, so asking
    // it again would pass over it; the answer is offered from here instead.
    struct held_t {
        const appointment_c* record = nullptr;  // none: nothing held
        std::time_t when = 0;                   // its moment
        std::time_t asked = 0;                  // the moment the including book was asked from
        bool notice = false;
        bool has_text = false;
        std::string text;
    };
    held_t held;

    // The held answer stands for what the book would answer now: the same
    // kind of search, and not asked from before the moment it was found
    // from (a caller that went back is answered by the book itself).
    bool held_answers(std::time_t t, const std::string* text, bool notice) const
    {
        return held.record != nullptr && held.when == cache && t >= held.asked && held.notice == notice &&
               held.has_text == (text != nullptr) && (text == nullptr || held.text == *text);
    }

    void hold(const appointment_c* answer, std::time_t when, std::time_t t, const std::string* text, bool notice)
    {
        held.record = answer;
        held.when = when;
        held.asked = t;
        held.notice = notice;
        held.has_text = text != nullptr;
        if (text)
            held.text = *text;
    }

    void reset()
    {
        cache = 0;
        held = {};
        query->reset();
    }
};

// ---------------------------------------------------------------------------
// The query

occurrence_query::occurrence_query(const calendar_c& book)
    : book_(book),
      onetime_(std::make_unique<onetime_search_t>(book.onetime)),
      repeating_(std::make_unique<repeat_search_t>(book.repeating))
{
}

occurrence_query::~occurrence_query() = default;

void occurrence_query::reset()
{
    onetime_->forget();
    repeating_->forget();
    chosen_ = 0;
    for (auto& e : includes_now())
        e.reset();
}

const appointment_c* occurrence_query::next(std::time_t t, std::time_t& when, bool notice)
{
    return search(t, when, nullptr, notice);
}

const appointment_c* occurrence_query::next_text(std::time_t t, std::time_t& when, const std::string& text)
{
    return search(t, when, &text, false);
}

// The states of the book's include entries as they are now: an entry the
// query has not seen (new, or its book replaced) starts from the beginning.
std::vector<occurrence_query::include_state_t>& occurrence_query::includes_now()
{
    const auto& entries = book_.includes.entries();
    bool same = includes_.size() == entries.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i)
        same = includes_[i].stamp == entries[i]->stamp;
    if (same)
        return includes_;
    std::vector<include_state_t> now;
    now.reserve(entries.size());
    for (const auto& e : entries) {
        const auto known = std::find_if(includes_.begin(), includes_.end(),
                                        [&e](const auto& s) { return s.stamp == e->stamp; });
        if (known != includes_.end())
            now.push_back(std::move(*known));
        else
            now.emplace_back(*e);
    }
    if (std::none_of(now.begin(), now.end(), [this](const auto& s) { return s.stamp == chosen_; }))
        chosen_ = 0;
    includes_ = std::move(now);
    return includes_;
}

// Every included book is asked from its own last answer (cache): from t
// when that answer was at t or earlier, from t + 1 when it was later (it
// lost to an earlier answer and is asked for again). A later answer still
// held is offered again instead: the book would not give it a second time.
// A book with nothing left (-1) is not asked until the next reset.
const appointment_c* occurrence_query::search_includes(std::time_t t, std::time_t& when, const std::string* text,
                                                       bool notice)
{
    const appointment_c* result = nullptr;
    std::time_t moment = 0;
    include_state_t* chosen = nullptr;
    auto& entries = includes_now();
    for (auto& e : entries) {
        if (e.cache == -1)
            continue;
        const appointment_c* a = nullptr;
        if (e.cache > t && e.held_answers(t, text, notice)) {
            a = e.held.record;
        } else {
            e.cache = e.cache > t ? t + 1 : t;
            std::time_t w = 0;
            a = text ? e.query->next_text(e.cache, w, *text) : e.query->next(e.cache, w, notice);
            e.cache = a ? w : -1;
            if (a)
                e.hold(a, w, t, text, notice);
            else
                e.held = {};
        }
        if (e.cache < t)
            continue;
        if (result && e.cache >= moment)
            continue;
        result = a;
        moment = e.cache;
        chosen = &e;
    }
    chosen_ = chosen ? chosen->stamp : 0;
    if (chosen) {
        // Books after the chosen one whose answer tied with it would count
        // their answer as returned: they start their search again, and
        // what they held goes with it.
        bool after = false;
        for (auto& e : entries) {
            if (after) {
                if (e.cache <= moment) {
                    e.query->reset();
                    e.held = {};
                }
            } else if (&e == chosen) {
                after = true;
            }
        }
        when = moment;
    }
    return result;
}

// The including book returned the last answer of search_includes as its
// own: the entry that gave it holds it no longer.
void occurrence_query::answer_returned()
{
    for (auto& e : includes_now()) {
        if (e.stamp == chosen_)
            e.held = {};
    }
    chosen_ = 0;
}

const appointment_c* occurrence_query::search(std::time_t t, std::time_t& when, const std::string* text, bool notice)
{
    std::time_t te = 0, tf = 0, tg = 0;
    const appointment_c* e = search_includes(t, te, text, notice);
    const appointment_c* f = onetime_->next(t, tf, text, notice);
    const appointment_c* g = repeating_->next(t, tg, text, notice);

    // The first that exists; a later one only when strictly earlier.
    enum { NONE, INCLUDED, ONETIME, REPEATING } from = NONE;
    std::time_t moment = 0;
    if (e) {
        from = INCLUDED;
        moment = te;
    }
    if (f && (from == NONE || tf < moment)) {
        from = ONETIME;
        moment = tf;
    }
    if (g && (from == NONE || tg < moment)) {
        from = REPEATING;
        moment = tg;
    }

    // A list whose candidate tied with the result but lost the tie offers
    // it again next time.
    if (from == ONETIME) {
        if (g && tg == tf)
            repeating_->forget();
    } else if (from == INCLUDED) {
        answer_returned();
        if (g && tg == te)
            repeating_->forget();
        if (f && tf == te)
            onetime_->forget();
    }

    switch (from) {
    case INCLUDED: when = moment; return e;
    case ONETIME: when = moment; return f;
    case REPEATING: when = moment; return g;
    default: return nullptr;
    }
}
