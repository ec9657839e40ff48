/*
 * Finds the next appointment at or after a moment by stepping each series forward from its start.
 * stepped_next_time() answers for one record, using weekday_form_steps for series with a weekday
 * form. search() takes one candidate each from the included calendars, the one-time list and the
 * repeating list, and returns the earliest. The members last_, cache_ and held_ carry over between
 * calls, so asking again with the same t moves on through records that share a moment. Starting
 * over, or going back in time, needs reset() first.
 */
#include "model/search_oracle.h"

#include <algorithm>
#include <vector>

#include "model/local_zone.h"

namespace {

bool matches(const appointment_c& r, const std::string* text)
{
    return text == nullptr || r.summary().find(*text) != std::string::npos ||
           r.comments().find(*text) != std::string::npos;
}

std::tm local(std::time_t t)
{
    std::tm f{};
    localtime_r(&t, &f);
    return f;
}

}  // namespace

namespace {

// The occurrences of a series of a weekday form, one after another from its
// start, told day by day or month by month from the calendar's own fields.
class weekday_form_steps {
public:
    explicit weekday_form_steps(const recurring_appointment_c& a) : a_(a), f_(local(a.start())) {}

    // The next occurrence, or -1 past 200 years.
    std::time_t next()
    {
        // step_ counts days for UNIT_WEEK and periods of count() months or years otherwise; 0 from
        // either helper means that this step has no occurrence. The limit ends the loop for a rule
        // that never matches.
        while (step_ < 200 * 366) {
            const std::time_t c = a_.unit() == UNIT_WEEK ? next_day() : next_month();
            if (c == 0)
                continue;
            // In the month form the first match can lie before the start: a series starting on the
            // 20th for the first Monday skips that month's Monday.
            if (c >= a_.start())
                return c;
        }
        return -1;
    }

private:
    // The date n months (on the 1st) and days after start's date,
    // normalised as the calendar has it, with its weekday.
    std::tm date(int months, int days) const
    {
        // Working at noon through timegm() keeps daylight saving out of the date arithmetic; it
        // also carries overflowing days and months and fills in tm_wday.
        std::tm d{};
        d.tm_year = f_.tm_year;
        d.tm_mon = f_.tm_mon + months;
        d.tm_mday = (a_.unit() == UNIT_WEEK ? f_.tm_mday : 1) + days;
        d.tm_hour = 12;
        timegm(&d);
        return d;
    }
    std::time_t at_start_time(const std::tm& d) const
    {
        std::tm g = f_;
        g.tm_year = d.tm_year;
        g.tm_mon = d.tm_mon;
        g.tm_mday = d.tm_mday;
        // f_ carries the daylight saving flag of the start, which may not hold on the new date; -1
        // leaves it open.
        g.tm_isdst = -1;
        return local_zone::make_time(g);
    }
    static int monday_based(const std::tm& d) { return (d.tm_wday + 6) % 7; }

    std::time_t next_day()
    {
        const long i = step_++;
        const std::tm d = date(0, static_cast<int>(i));
        // Weeks run from the Monday of the start's week, not from the start itself. For a Thursday
        // start (3) and a count of 2, the Monday at i = 4 is in week 7 / 7 = 1 and is skipped; the
        // one at i = 11 is in week 2 and is kept.
        const long week = (i + monday_based(date(0, 0))) / 7;
        if (week % a_.count() != 0 || !((a_.weekdays() >> monday_based(d)) & 1))
            return 0;
        return at_start_time(d);
    }
    std::time_t next_month()
    {
        const long k = step_++;
        const int months = static_cast<int>(k * a_.count() * (a_.unit() == UNIT_YEAR ? 12 : 1));
        std::vector<std::tm> matching;
        for (int day = 0; day < 31; ++day) {
            const std::tm d = date(months, day);
            // Compared with the normalised month, since months may run past December; this ends
            // the loop at 28 to 31 days.
            if (d.tm_mon != date(months, 0).tm_mon)
                break;
            if (monday_based(d) == a_.nth_weekday())
                matching.push_back(d);
        }
        // A negative n takes the last matching weekday. A fifth one in a month that has four gives
        // no occurrence, and the month is passed over.
        const int n = a_.nth();
        if (matching.empty() || n > static_cast<int>(matching.size()))
            return 0;
        return at_start_time(n < 0 ? matching.back() : matching[static_cast<std::size_t>(n - 1)]);
    }

    const recurring_appointment_c& a_;
    const std::tm f_;
    long step_ = 0;
};

}  // namespace

// With notice set, t is compared with the moment of the notice, and that moment is returned: a
// 10:00 start with a lead of 600 seconds gives 9:50. The result is 0 when nothing is left.
std::time_t stepped_next_time(const appointment_c& r, std::time_t t, bool notice)
{
    if (notice && r.no_notice())
        return 0;
    if (!r.is_recurring()) {
        const std::time_t v = notice ? r.start() - r.notice_lead() : r.start();
        return v >= t ? v : 0;
    }
    const auto& a = static_cast<const recurring_appointment_c&>(r);
    // A count below 1 would never move the loops below forward.
    if (a.unit() < UNIT_MINUTE || a.unit() > UNIT_YEAR || a.count() < 1)
        return 0;
    const auto& left_out = a.exclusions();
    // Exclusions name the occurrence's start, so this is asked before the lead is subtracted.
    const auto excluded = [&](std::time_t c) {
        return std::find(left_out.begin(), left_out.end(), c) != left_out.end();
    };
    // A series that ends after a number of occurrences is counted to its
    // end; its until is not looked at.
    const auto past_end = [&](std::time_t c, long index) {
        // The index starts at 0 and excluded occurrences count too: with ends_after() of 3, index
        // 3 is past the end. For notices, until is held against the notice moment, not the start.
        return a.ends_after() > 0 ? index >= a.ends_after() : c - (notice ? a.notice_lead() : 0) > a.until();
    };
    if (a.has_weekday_form()) {
        const std::int32_t lead = notice ? a.notice_lead() : 0;
        weekday_form_steps steps(a);
        long index = 0;
        for (std::time_t c = steps.next(); c >= 0 && !past_end(c, index); c = steps.next(), ++index)
            if (c - lead >= t && !excluded(c))
                return c - lead;
        return 0;
    }
    std::time_t c = a.start();
    for (long k = 1;; ++k) {
        // Every later one is past the end too (all of them may be excluded).
        if (past_end(c, k - 1))
            return 0;
        if (notice) {
            if (c - a.notice_lead() >= t && !excluded(c)) {
                c -= a.notice_lead();
                break;
            }
        } else if (c >= t && !excluded(c)) {
            break;
        }
        std::tm f{};
        switch (a.unit()) {
        // Minutes and hours are elapsed time, so continue goes straight to the next k without the
        // calendar conversion below.
        case UNIT_MINUTE: c += a.count() * 60L; continue;
        case UNIT_HOUR: c += a.count() * 3600L; continue;
        case UNIT_DAY:
        case UNIT_WEEK:
            // Calendar days at start's local time of day.
            f = local(a.start());
            // Counted from the start rather than from c, so an hour shifted by a clock change on
            // one day does not carry into later ones. With k = 3 and a count of 2 weeks this adds
            // 42 days.
            f.tm_mday += static_cast<int>(k * a.count() * (a.unit() == UNIT_WEEK ? 7 : 1));
            break;
        case UNIT_MONTH:
            // Months and years step from the previous occurrence, so a date that make_time() had
            // to move becomes the base of the next step.
            f = local(c);
            f.tm_mon += a.count();
            while (f.tm_mon >= 12) {
                f.tm_mon -= 12;
                f.tm_year += 1;
            }
            break;
        default:
            f = local(c);
            f.tm_year += a.count();
            break;
        }
        c = local_zone::make_time(f);
        if (c < 0)
            return 0;
    }
    return c;
}

void search_oracle_c::reset(const calendar_c& book)
{
    last_.erase(&book.onetime);
    last_.erase(&book.repeating);
    for (const auto& e : book.includes.entries()) {
        // 0 makes included() search this calendar again, even if it was marked exhausted with -1.
        // The recursion relies on no calendar including itself, directly or through others.
        cache_[e.get()] = 0;
        held_.erase(e.get());
        reset(*e->book);
    }
}

const appointment_c* search_oracle_c::find_next(const calendar_c& book, std::time_t t, std::time_t& when, bool notice)
{
    return search(book, t, when, nullptr, notice);
}

const appointment_c* search_oracle_c::find_text(const calendar_c& book, std::time_t t, std::time_t& when,
                                                const std::string& text)
{
    return search(book, t, when, &text, false);
}

const appointment_c* search_oracle_c::search(const calendar_c& book, std::time_t t, std::time_t& when,
                                             const std::string* text, bool notice)
{
    std::time_t te = 0, tf = 0, tg = 0;
    const included_calendar_t* chosen = nullptr;
    const appointment_c* e = included(book.includes, t, te, text, notice, chosen);
    const appointment_c* f = onetime(book.onetime, t, tf, text, notice);
    const appointment_c* g = repeating(book.repeating, t, tg, text, notice);
    const appointment_c* r = nullptr;
    std::time_t m = 0;
    // The strict comparison settles ties by this order: included, one-time, repeating.
    for (auto [c, tc] : {std::pair{e, te}, std::pair{f, tf}, std::pair{g, tg}}) {
        if (c && (!r || tc < m)) {
            r = c;
            m = tc;
        }
    }
    if (r && r == f) {
        // repeating() has already noted its candidate in last_, though another record is returned.
        // Left there, the next call at this moment would pass over it.
        if (g && tg == tf)
            forget(book.repeating);
    } else if (r && r == e) {
        held_.erase(chosen);  // returned
        if (g && tg == te)
            forget(book.repeating);
        if (f && tf == te)
            forget(book.onetime);
    }
    if (r)
        when = m;
    return r;
}

const appointment_c* search_oracle_c::onetime(const one_time_list_c& list, std::time_t t, std::time_t& when,
                                              const std::string* text, bool notice)
{
    const appointment_c* const last = last_.count(&list) ? last_[&list] : nullptr;
    // l stays set until the walk meets the last answer. Until then, records at t count as already
    // given, unless last lies before t. With A, B and C all at 9:00 and B last, A is skipped, B
    // clears l and C is returned.
    const appointment_c* l = last;
    const appointment_c* c = nullptr;
    if (!notice) {
        for (const appointment_c* r : list) {
            const std::time_t v = stepped_next_time(*r, t, false);
            if (v < t)
                continue;
            if (v > t) {
                if (!matches(*r, text))
                    continue;
                // Stopping at the first later match relies on the list being in order of start.
                c = r;
                break;
            }
            if (r == l) {
                l = nullptr;
                continue;
            }
            if (l && stepped_next_time(*l, t, false) >= t)
                continue;
            if (!matches(*r, text))
                continue;
            c = r;
            break;
        }
    } else {
        // Leads differ, so notices need not follow the list's order and the whole list is walked:
        // a is the first record at t after the last answer, b the earliest one later than t. The
        // text plays no part, as find_text() never asks for notices.
        const appointment_c* a = nullptr;
        const appointment_c* b = nullptr;
        for (const appointment_c* r : list) {
            const std::time_t v = stepped_next_time(*r, t, true);
            if (v < t)
                continue;
            if (v > t) {
                if (!b || stepped_next_time(*b, t, true) > v)
                    b = r;
                continue;
            }
            if (!a)
                a = r;
            if (r == l) {
                a = nullptr;
                l = nullptr;
            } else if (l && last && stepped_next_time(*last, t, true) >= t) {
                a = nullptr;
            }
        }
        c = a ? a : b;
    }
    if (!c)
        return nullptr;
    when = stepped_next_time(*c, t, notice);
    last_[&list] = c;
    return c;
}

const appointment_c* search_oracle_c::repeating(const recurring_list_c& list, std::time_t t, std::time_t& when,
                                                const std::string* text, bool notice)
{
    const appointment_c* const last = last_.count(&list) ? last_[&list] : nullptr;
    const appointment_c* c = nullptr;
    for (const appointment_c* r : list) {
        if (r == last) {
            // Candidates at t that stand before the last answer in the list were already given, so
            // they are dropped.
            c = nullptr;
            continue;
        }
        if (stepped_next_time(*r, t, notice) != t)
            continue;
        // No break here: the last answer may still follow and discard c.
        if (c)
            continue;
        if (!matches(*r, text))
            continue;
        c = r;
    }
    if (c) {
        when = t;
        last_[&list] = c;
        return c;
    }
    // Nothing is left at t, so look strictly later. The last answer may be chosen again here, with
    // a new occurrence.
    const std::time_t t1 = t + 1;
    std::time_t cm = 0;
    for (const appointment_c* r : list) {
        const std::time_t v = stepped_next_time(*r, t1, notice);
        if (v < t1)
            continue;
        if (c && v >= cm)
            continue;
        if (!matches(*r, text))
            continue;
        c = r;
        cm = v;
    }
    if (c) {
        when = cm;
        last_[&list] = c;
        return c;
    }
    return nullptr;
}

const appointment_c* search_oracle_c::included(const included_calendars_c& list, std::time_t t, std::time_t& when,
                                               const std::string* text, bool notice, const included_calendar_t*& chosen)
{
    const appointment_c* r = nullptr;
    std::time_t m = 0;
    chosen = nullptr;
    for (const auto& e : list.entries()) {
        // The moment of this calendar's latest answer; -1 means it has none left and is skipped
        // until reset.
        std::time_t& cache = cache_[e.get()];
        if (cache == -1)
            continue;
        const appointment_c* a = nullptr;
        const auto h = held_.find(e.get());
        // A held answer serves only the same kind of search and text, and only for t no earlier
        // than when it was asked; an earlier t could have an earlier answer.
        const bool same_search = h != held_.end() && h->second.when == cache && t >= h->second.asked &&
                                 h->second.notice == notice && h->second.has_text == (text != nullptr) &&
                                 (text == nullptr || h->second.text == *text);
        if (cache > t && same_search) {
            // Asked again, the book would pass over the answer it gave.
            a = h->second.record;
        } else {
            // An answer already found later than t means that t itself is done, so the search
            // starts one second on. With t = 100, a cache of 160 searches from 101 and a cache of
            // 100 from 100.
            cache = cache > t ? t + 1 : t;
            std::time_t w = 0;
            a = text ? find_text(*e->book, cache, w, *text) : find_next(*e->book, cache, w, notice);
            cache = a ? w : -1;
            if (a)
                held_[e.get()] = {a, w, t, notice, text != nullptr, text ? *text : std::string()};
            else
                held_.erase(e.get());
        }
        if (cache < t)
            continue;
        if (r && cache >= m)
            continue;
        r = a;
        m = cache;
        chosen = e.get();
    }
    if (chosen) {
        // A later calendar tied with the chosen one has already moved past its own answer.
        // Resetting its book lets the next call at m find that answer again. An earlier calendar
        // cannot tie, as it would have been chosen.
        bool after = false;
        for (const auto& e : list.entries()) {
            if (after) {
                if (cache_[e.get()] <= m) {
                    reset(*e->book);
                    held_.erase(e.get());
                }
            } else if (e.get() == chosen) {
                after = true;
            }
        }
    }
    if (r)
        when = m;
    return r;
}
