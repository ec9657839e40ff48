#include "format/ical_recur.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "format/ical.h"
#include "datetime/timeval.h"

namespace {

// What libical's iterator may step through for one rule with BY parts; at
// some microseconds a step, a rule that finds nothing in years of minutes
// would otherwise hold the import for minutes.
constexpr long MAX_RULE_STEPS = 100'000;

// libical ends a BY list with this value, so it can never count as an element.
constexpr short ARRAY_END = ICAL_RECURRENCE_ARRAY_MAX;

// The size bound matters for a list filled to its last element, which has no end mark to stop at.
std::vector<short> values_of(const short* list, std::size_t size)
{
    std::vector<short> v;
    for (std::size_t i = 0; i < size && list[i] != ARRAY_END; ++i)
        v.push_back(list[i]);
    return v;
}

template <std::size_t N>
std::vector<short> values_of(const short (&list)[N])
{
    return values_of(list, N);
}

// Empty, or the one value that DTSTART gives anyway when `implied` holds.
template <std::size_t N>
bool none_or_implied(const short (&list)[N], bool implied, int value)
{
    const auto v = values_of(list);
    return v.empty() || (implied && v.size() == 1 && v[0] == value);
}

bool has_by_parts(const icalrecurrencetype& r)
{
    return !values_of(r.by_second).empty() || !values_of(r.by_minute).empty() || !values_of(r.by_hour).empty() ||
           !values_of(r.by_day).empty() || !values_of(r.by_month_day).empty() || !values_of(r.by_year_day).empty() ||
           !values_of(r.by_week_no).empty() || !values_of(r.by_month).empty() || !values_of(r.by_set_pos).empty();
}

// The weekdays of libical (1 Sunday ... 7 Saturday) and of a series (0
// Monday ... 6 Sunday).
int series_weekday(int ical_day)
{
    return (ical_day + 5) % 7;
}

// The weekday form a rule gives a series: a weekday set, or an nth weekday.
struct weekday_form_t {
    std::uint8_t weekdays = 0;
    std::int8_t nth = 0;
    std::uint8_t nth_weekday = 0;
};

// Whether the weekly BYDAY days keep the weeks a series counts from
// Monday: with an INTERVAL above 1 a week that starts on another day puts
// the days around it into other weeks, unless all of them lie on one side
// of that day.
bool weeks_agree(std::uint8_t mask, const icalrecurrencetype& r)
{
    if (r.interval <= 1 || r.week_start == ICAL_NO_WEEKDAY)
        return true;
    const int first = series_weekday(r.week_start);
    const std::uint8_t before = static_cast<std::uint8_t>((1u << first) - 1);
    return (mask & before) == 0 || (mask & ~before) == 0;
}

// The BYDAY of a rule as a series holds it: weekly on a set of plain
// weekdays that holds DTSTART's; monthly, or yearly in DTSTART's month, on
// the nth (1-5) or last weekday, which DTSTART is. False for any other.
bool weekday_form_of(const icalrecurrencetype& r, const icaltimetype& s, int unit, weekday_form_t& form)
{
    const auto days = values_of(r.by_day);
    if (days.empty())
        return true;
    const int start_day = series_weekday(icaltime_day_of_week(s));
    if (unit == UNIT_WEEK) {
        std::uint8_t mask = 0;
        for (const short d : days) {
            if (icalrecurrencetype_day_position(d) != 0)
                return false;
            mask |= static_cast<std::uint8_t>(1u << series_weekday(icalrecurrencetype_day_day_of_week(d)));
        }
        if (!(mask & (1u << start_day)) || !weeks_agree(mask, r))
            return false;
        form.weekdays = mask == (1u << start_day) ? 0 : mask;
        return true;
    }
    if ((unit != UNIT_MONTH && unit != UNIT_YEAR) || days.size() != 1 || !values_of(r.by_month_day).empty())
        return false;
    // A yearly rule without BYMONTH counts the weekdays of the year.
    if (unit == UNIT_YEAR && values_of(r.by_month).empty())
        return false;
    const int nth = icalrecurrencetype_day_position(days[0]);
    const int weekday = series_weekday(icalrecurrencetype_day_day_of_week(days[0]));
    if (weekday != start_day || nth == 0 || nth < -1 || nth > 5)
        return false;
    const bool start_is_it = nth > 0 ? (s.day - 1) / 7 + 1 == nth : s.day + 7 > icaltime_days_in_month(s.month, s.year);
    if (!start_is_it)
        return false;
    form.nth = static_cast<std::int8_t>(nth);
    form.nth_weekday = static_cast<std::uint8_t>(weekday);
    return true;
}

// A rule whose BY parts a series holds: those that repeat what DTSTART
// says already (the seconds, minutes and hours of DTSTART below the unit,
// its weekday for weeks, its day of the month for months and years, its
// month for years) and the weekday forms.
bool held_parts(const icalrecurrencetype& r, const icaltimetype& s, int unit, weekday_form_t& form)
{
    if (!none_or_implied(r.by_second, true, s.second) || !none_or_implied(r.by_minute, unit >= UNIT_HOUR, s.minute) ||
        !none_or_implied(r.by_hour, unit >= UNIT_DAY, s.hour) ||
        !none_or_implied(r.by_month_day, unit >= UNIT_MONTH, s.day) || !values_of(r.by_year_day).empty() ||
        !values_of(r.by_week_no).empty() || !values_of(r.by_set_pos).empty())
        return false;
    const auto months = values_of(r.by_month);
    if (!months.empty() && !(unit == UNIT_YEAR && months.size() == 1 && !icalrecurrencetype_month_is_leap(months[0]) &&
                             icalrecurrencetype_month_month(months[0]) == s.month))
        return false;
    return weekday_form_of(r, s, unit, form);
}

// The shortest length of each period, so that a number of steps worked out from it is not too low:
// 28 days for a month, 365 for a year. 0 marks a frequency that cannot be run.
long frequency_seconds(icalrecurrencetype_frequency f)
{
    switch (f) {
    case ICAL_SECONDLY_RECURRENCE: return 1;
    case ICAL_MINUTELY_RECURRENCE: return 60;
    case ICAL_HOURLY_RECURRENCE: return 3600;
    case ICAL_DAILY_RECURRENCE: return 86400;
    case ICAL_WEEKLY_RECURRENCE: return 604800;
    case ICAL_MONTHLY_RECURRENCE: return 28 * 86400L;
    case ICAL_YEARLY_RECURRENCE: return 365 * 86400L;
    default: return 0;
    }
}

// DTSTART's fields with the zone that libical's iterator keeps on them.
icaltimetype zoned(const ical_time_t& t, const ical_times_c& times)
{
    icaltimetype v = t.value;
    v.zone = times.zone_of(t);
    return v;
}

// The end of a rule's UNTIL, as libical's iterator compares it: a UTC
// UNTIL is a moment for a DTSTART in UTC or a TZID, and local fields for a
// floating one; a floating UNTIL counts in the zone of DTSTART (RFC 5545
// wants UNTIL in UTC with a zoned DTSTART and floating with a floating one,
// but files mix them). A date ends with its last second.
std::optional<std::time_t> until_of(const icalrecurrencetype& r, const ical_time_t& start, const ical_times_c& times)
{
    ical_time_t u = start;
    u.value = r.until;
    u.value.zone = start.value.zone;
    if (icaltime_is_utc(r.until) && times.zone_of(start)) {
        u.value.zone = icaltimezone_get_utc_timezone();
        u.zone = -1;
    }
    if (!r.until.is_date)
        return times.moment_of(u);
    // The day is added to the fields, not as 86400 seconds, so that a day with a change of clocks
    // ends right. UNTIL=20240310 gives 11 March 00:00 less one second, and an occurrence at 18:00
    // on the 10th still counts.
    icaltimetype next = r.until;
    icaltime_adjust(&next, 1, 0, 0, 0);
    const auto m = times.moment_of(u, next);
    return m ? std::optional<std::time_t>(*m - 1) : std::nullopt;
}

// The first occurrence of an exact rule whose DTSTART lies before 1970
// that the calendar can hold.
std::optional<std::time_t> first_held(const icalrecurrencetype& r, const ical_time_t& start, ical_times_c& times)
{
    const ical_iterator_ptr it(icalrecur_iterator_new(r, zoned(start, times)));
    // Starting the iterator at 1970 spares it the years before. This suits only a rule without
    // COUNT, which would have to be counted from DTSTART; exact_series calls here for no other.
    if (!it || !icalrecur_iterator_set_start(it.get(), times.fields_of(start, 0)))
        return std::nullopt;
    for (int i = 0; i < 1000; ++i) {
        const icaltimetype next = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(next))
            return std::nullopt;
        const auto m = times.moment_of(start, next);
        if (m && in_calendar_years(*m))
            return m;
        if (m && *m > 0 && local_fields(*m).tm_year + 1900 > LAST_YEAR)
            return std::nullopt;
    }
    return std::nullopt;
}

// A date and time of an EXDATE or RDATE as one of the start's kind, where
// one of them is floating and the other is not: files write a UTC EXDATE
// for the wall-clock time of a floating series, and a floating one for a
// zoned series; both mean the occurrence at those fields.
ical_time_t as_kind_of(const ical_time_t& t, const ical_time_t& start)
{
    const auto floating = [](const ical_time_t& x) {
        return !x.value.is_date && x.zone < 0 && x.value.zone != icaltimezone_get_utc_timezone();
    };
    if (t.value.is_date || start.value.is_date || floating(t) == floating(start))
        return t;
    ical_time_t same = t;
    same.value.zone = start.value.zone;
    same.zone = start.zone;
    return same;
}

// The moments of one rule from the event's start up to horizon, in
// ascending order, a step at a time.
class rule_steps_c {
public:
    rule_steps_c(const std::string& text, const ical_event_t& e, std::time_t start, std::time_t horizon,
                 ical_times_c& times, ical_budget_t& budget)
        : rule_(text), e_(e), start_(start), horizon_(horizon), times_(times), budget_(budget)
    {
        if (!rule_.ok()) {
            state_ = ical_expansion::unexpandable;
            return;
        }
        const icalrecurrencetype& r = rule_.rule();
        const long seconds = frequency_seconds(r.freq);
        if (seconds == 0) {
            state_ = ical_expansion::unexpandable;
            return;
        }
        // A rule with an end is expanded to it, as far as the calendar
        // reaches; only one without an end stops at the horizon.
        if (r.count > 0 || !icaltime_is_null_time(r.until))
            horizon_ = std::max<std::time_t>(horizon_, FOREVER);
        std::time_t end = horizon_;
        if (!icaltime_is_null_time(r.until))
            if (const auto u = until_of(r, *e.start, times))
                end = std::min(end, *u);
        const long long steps = std::max<long long>(0, end - start) / (seconds * std::max<short>(r.interval, 1)) + 1;
        const bool filtered = take_limits(r);
        // A filtered rule with a COUNT ends where its count is reached,
        // which no estimate tells: its steps are counted as they are taken.
        counted_steps_ = filtered && r.count > 0;
        if (has_by_parts(r) && !counted_steps_) {
            // A rule is stepped as far as its steps reach, those of one
            // event and those the import has left: an expansion cut short.
            const long allowed = std::min(MAX_RULE_STEPS, budget.steps);
            if (steps > allowed) {
                short_ = allowed < MAX_RULE_STEPS ? ical_expansion::over_budget : ical_expansion::cut;
                const long long reach = static_cast<long long>(allowed) * seconds * std::max<short>(r.interval, 1);
                horizon_ = reach < horizon_ - start ? start + static_cast<std::time_t>(reach) : horizon_;
            }
            budget.steps -= static_cast<long>(std::min<long long>(steps, allowed));
        }
        icalrecurrencetype stepped = r;
        if (filtered) {
            // Stepped without the limits and without COUNT, which counts
            // the occurrences that pass them.
            for (short* list :
                 {stepped.by_month, stepped.by_year_day, stepped.by_month_day, stepped.by_day, stepped.by_hour})
                list[0] = ARRAY_END;
            if (r.freq == ICAL_MINUTELY_RECURRENCE)
                stepped.by_minute[0] = ARRAY_END;
            stepped.count = 0;
            count_ = r.count;
            // Every step up to the end may be passed over.
            long expansion = 1;
            if (r.freq == ICAL_HOURLY_RECURRENCE)
                expansion = std::max<long>(1, static_cast<long>(values_of(r.by_minute).size()));
            expansion *= std::max<long>(1, static_cast<long>(values_of(r.by_second).size()));
            guard_ = counted_steps_
                         ? std::min(MAX_RULE_STEPS, budget.steps)
                         : std::max(guard_,
                                    static_cast<long>(std::min<long long>(steps * expansion, 4 * MAX_RULE_STEPS)));
        }
        it_.reset(icalrecur_iterator_new(stepped, zoned(*e.start, times)));
        if (!it_) {
            state_ = ical_expansion::unexpandable;
            return;
        }
        if (r.count == 0 && start < 0)
            icalrecur_iterator_set_start(it_.get(), times.fields_of(*e.start, 0));
    }

    // done: every moment up to horizon was given; cut: the rule has more
    // than its steps reached; too_costly: the rule takes more steps than
    // one event may; over_budget: the import's steps are spent;
    // unexpandable: libical refuses the rule.
    ical_expansion state() const { return state_; }

    // The next moment, none once state() is no longer running.
    std::optional<std::time_t> next()
    {
        while (state_ == ical_expansion::done && it_) {
            if (guard_ <= 0) {
                stop(!counted_steps_      ? ical_expansion::cut
                     : budget_.steps <= 0 ? ical_expansion::over_budget
                                          : ical_expansion::too_costly);
                break;
            }
            if (counted_steps_)
                --budget_.steps;
            if (budget_.visits <= 0) {
                stop(ical_expansion::over_budget);
                break;
            }
            --guard_;
            --budget_.visits;
            const icaltimetype v = icalrecur_iterator_next(it_.get());
            if (icaltime_is_null_time(v)) {
                it_.reset();
                break;
            }
            const auto m = times_.moment_of(*e_.start, v);
            if (!m)
                continue;
            if (*m > horizon_) {
                stop(short_);
                break;
            }
            if (limits_) {
                // DTSTART is the first occurrence whatever the limits say.
                if (!limits_->hold(v) && !(taken_ == 0 && *m == start_))
                    continue;
                if (count_ > 0 && taken_ >= count_) {
                    it_.reset();
                    break;
                }
            }
            ++taken_;
            return m;
        }
        return std::nullopt;
    }

private:
    // The BY parts that limit a rule of hours or minutes, where they are
    // all of that kind: libical's iterator gives wrong occurrences for
    // them (BYHOUR=9,12,17 of an hourly rule loses some, an INTERVAL is
    // not kept), so the rule is stepped without them and filtered here.
    struct limits_t {
        std::vector<short> months, year_days, month_days, week_days, hours, minutes;

        static bool has(const std::vector<short>& list, int v)
        {
            return std::find(list.begin(), list.end(), v) != list.end();
        }
        // Whether the fields of an occurrence, in the zone of DTSTART, pass.
        bool hold(const icaltimetype& f) const
        {
            const int month_length = icaltime_days_in_month(f.month, f.year);
            const int year_length = icaltime_days_in_year(f.year);
            const int year_day = icaltime_day_of_year(f);
            const auto any = [](const std::vector<short>& list, auto&& match) {
                return list.empty() || std::any_of(list.begin(), list.end(), match);
            };
            return (months.empty() || has(months, f.month)) &&
                   any(month_days, [&](short d) { return d == f.day || d == f.day - month_length - 1; }) &&
                   any(year_days, [&](short d) { return d == year_day || d == year_day - year_length - 1; }) &&
                   (week_days.empty() || has(week_days, icaltime_day_of_week(f))) &&
                   (hours.empty() || has(hours, f.hour)) && (minutes.empty() || has(minutes, f.minute));
        }
    };

    // Sets limits_ for an hourly or minutely rule with limiting parts that
    // can be filtered (no BYSETPOS, no week numbers, no positions of
    // weekdays, no leap months of another calendar).
    bool take_limits(const icalrecurrencetype& r)
    {
        if ((r.freq != ICAL_HOURLY_RECURRENCE && r.freq != ICAL_MINUTELY_RECURRENCE) || r.rscale ||
            !values_of(r.by_set_pos).empty() || !values_of(r.by_week_no).empty())
            return false;
        limits_t l{values_of(r.by_month),     values_of(r.by_year_day),
                   values_of(r.by_month_day), {},
                   values_of(r.by_hour),      {}};
        if (r.freq == ICAL_MINUTELY_RECURRENCE)
            l.minutes = values_of(r.by_minute);
        for (const short m : l.months)
            if (icalrecurrencetype_month_is_leap(m))
                return false;
        for (const short d : values_of(r.by_day)) {
            if (icalrecurrencetype_day_position(d) != 0)
                return false;
            l.week_days.push_back(static_cast<short>(icalrecurrencetype_day_day_of_week(d)));
        }
        if (l.months.empty() && l.year_days.empty() && l.month_days.empty() && l.week_days.empty() && l.hours.empty() &&
            l.minutes.empty())
            return false;
        limits_ = std::move(l);
        return true;
    }

    void stop(ical_expansion why)
    {
        state_ = why;
        it_.reset();
    }

    ical_rule_c rule_;
    const ical_event_t& e_;
    std::time_t start_;
    std::time_t horizon_;
    ical_times_c& times_;
    ical_budget_t& budget_;
    ical_iterator_ptr it_;
    ical_expansion state_ = ical_expansion::done;
    ical_expansion short_ = ical_expansion::done;  // what reaching horizon_ means
    // Occurrences before 1970 of a rule with a COUNT, and those that
    // exclusions remove, are passed, boundedly.
    long guard_ = 2L * ICAL_MAX_OCCURRENCES + 1000;
    std::optional<limits_t> limits_;
    long count_ = 0;  // COUNT of a filtered rule
    bool counted_steps_ = false;
    long taken_ = 0;  // moments given
};

// Whether a moment is one of an EXRULE's: the rule is stepped only as far
// as the moments asked about, which may come in any order.
class excluding_rule_c {
public:
    excluding_rule_c(const std::string& text, const ical_event_t& e, std::time_t start, std::time_t horizon,
                     ical_times_c& times, ical_budget_t& budget)
        : steps_(text, e, start, horizon, times, budget)
    {
    }

    ical_expansion state() const { return steps_.state(); }

    // False also when the rule stopped short of m (state() says why).
    bool holds(std::time_t m)
    {
        while (!reached_ || *reached_ < m) {
            const auto next = steps_.next();
            if (!next)
                break;
            moments_.insert(*next);
            reached_ = next;
        }
        return moments_.count(m) > 0;
    }

    // Whether the rule stopped before it could answer for m.
    bool short_of(std::time_t m) const
    {
        return steps_.state() != ical_expansion::done && (!reached_ || *reached_ < m);
    }

private:
    rule_steps_c steps_;
    std::set<std::time_t> moments_;
    std::optional<std::time_t> reached_;
};

}  // namespace

ical_rule_c::ical_rule_c(const std::string& text) : rule_(icalrecurrencetype_from_string(text.c_str())) {}

ical_rule_c::~ical_rule_c()
{
    // rscale is a buffer from libical's own allocator and must go back to it. Copies are deleted
    // in the class so that it is freed once.
    if (rule_.rscale)
        icalmemory_free_buffer(rule_.rscale);
}

// A secondly rule gives -1 as well: no series has that unit, so exact_series refuses it, while
// run_rule can still expand it.
int unit_of_frequency(icalrecurrencetype_frequency f)
{
    switch (f) {
    case ICAL_MINUTELY_RECURRENCE: return UNIT_MINUTE;
    case ICAL_HOURLY_RECURRENCE: return UNIT_HOUR;
    case ICAL_DAILY_RECURRENCE: return UNIT_DAY;
    case ICAL_WEEKLY_RECURRENCE: return UNIT_WEEK;
    case ICAL_MONTHLY_RECURRENCE: return UNIT_MONTH;
    case ICAL_YEARLY_RECURRENCE: return UNIT_YEAR;
    default: return -1;
    }
}

icalrecurrencetype_frequency frequency_of_unit(int unit)
{
    switch (unit) {
    case UNIT_MINUTE: return ICAL_MINUTELY_RECURRENCE;
    case UNIT_HOUR: return ICAL_HOURLY_RECURRENCE;
    case UNIT_DAY: return ICAL_DAILY_RECURRENCE;
    case UNIT_WEEK: return ICAL_WEEKLY_RECURRENCE;
    case UNIT_MONTH: return ICAL_MONTHLY_RECURRENCE;
    case UNIT_YEAR: return ICAL_YEARLY_RECURRENCE;
    default: return ICAL_NO_RECURRENCE;
    }
}

bool steps_like_rule(const recurring_appointment_c& series, const zone_offsets_c& zone, const zone_offsets_c& local,
                     long difference)
{
    const std::time_t start = series.start();
    const std::time_t end = std::min(series.until(), FOREVER);
    if (end < start || series.unit() < UNIT_DAY || series.unit() > UNIT_YEAR || series.count() < 1)
        return false;
    if (series.unit() <= UNIT_WEEK) {
        for (const auto& [from, to] : zone.stretches_apart(local, difference, start, end)) {
            const std::time_t o = series.next_time(from, false);
            if (o != 0 && o < to)
                return false;
        }
        return true;
    }
    const std::tm first = local_fields(start);
    for (std::time_t t = start;;) {
        const std::time_t o = series.next_time(t, false);
        if (o == 0)
            return true;
        const std::tm f = local_fields(o);
        const bool day_kept = series.nth() != 0 || f.tm_mday == first.tm_mday;
        if (!day_kept || f.tm_hour != first.tm_hour || f.tm_min != first.tm_min || f.tm_sec != first.tm_sec ||
            zone.offset_at(o) - local.offset_at(o) != difference)
            return false;
        if (o >= end)
            return true;
        t = o + 1;
    }
}

std::optional<std::time_t> occurrence_named(const ical_time_t& x, const ical_event_t& e, const ical_times_c& times)
{
    if (!x.value.is_date || e.start->value.is_date)
        return times.moment_of(as_kind_of(x, *e.start));
    // A date names the occurrence of that day, at DTSTART's time of day.
    icaltimetype v = e.start->value;
    v.year = x.value.year;
    v.month = x.value.month;
    v.day = x.value.day;
    return times.moment_of(*e.start, v);
}

bool exact_series(const ical_event_t& e, std::time_t start, ical_times_c& times, recurring_appointment_c& series)
{
    if (!e.start || e.rules.size() != 1 || !e.exrules.empty() || !e.rdates.empty())
        return false;
    const ical_rule_c rule(e.rules.front());
    if (!rule.ok())
        return false;
    const icalrecurrencetype& r = rule.rule();
    const int unit = unit_of_frequency(r.freq);
    const icaltimetype& s = e.start->value;
    weekday_form_t form;
    if (unit < 0 || r.interval < 1 || r.rscale || (s.is_date && unit <= UNIT_HOUR) || !held_parts(r, s, unit, form))
        return false;

    std::time_t first = start;
    if (!in_calendar_years(start)) {
        // Moving the start of a weekday form would move what it counts from.
        const auto held = r.count > 0 || form.weekdays || form.nth ? std::nullopt : first_held(r, *e.start, times);
        if (!held)
            return false;
        first = *held;
    }
    series.set_start(first);
    series.set_unit(static_cast<std::int16_t>(unit));
    series.set_count(r.interval);
    series.set_weekdays(form.weekdays);
    series.set_nth_weekday(form.nth, form.nth_weekday);
    series.set_until_value(FOREVER);
    if (r.count > 0) {
        // The series puts its until on the last of them.
        series.set_ends_after(r.count);
    } else if (!icaltime_is_null_time(r.until)) {
        const auto u = until_of(r, *e.start, times);
        if (!u)
            return false;
        series.set_until_value(std::min(*u, FOREVER));
    }
    const std::time_t until = series.until();

    const zone_offsets_c& zone = times.offsets_of(*e.start);
    const zone_offsets_c& local = times.local_offsets();
    if (unit <= UNIT_HOUR) {
        if (!zone.constant(first, std::max(first, std::min(until, FOREVER))))
            return false;
    } else {
        if (unit >= UNIT_MONTH || series.has_weekday_form()) {
            // The rule keeps the day (or weekday) in its zone, the series
            // in local time: both days must be one.
            const icaltimetype there = times.fields_of(*e.start, first);
            const std::tm here = local_fields(first);
            if (there.day != here.tm_mday || there.month != here.tm_mon + 1)
                return false;
        }
        if (!steps_like_rule(series, zone, local, zone.offset_at(first) - local.offset_at(first)))
            return false;
    }

    // Exclusions on no occurrence change nothing and are not kept.
    std::vector<std::time_t> excluded;
    for (const ical_time_t& x : e.exdates)
        if (const auto m = occurrence_named(x, e, times); m && series.next_time(*m, false) == *m)
            excluded.push_back(*m);
    series.set_exclusions(std::move(excluded));
    return true;
}

ical_expansion expand_event(const ical_event_t& e, std::time_t start, std::int32_t duration, std::optional<int> days,
                            std::time_t horizon, const std::vector<std::time_t>& replaced, ical_times_c& times,
                            ical_budget_t& budget, std::vector<ical_occurrence_t>& out)
{
    // What the event cancels is known before its occurrences are made, so
    // that the bound on occurrences counts only those that stay.
    std::set<std::time_t> excluded(replaced.begin(), replaced.end());
    std::set<long> excluded_days;  // year * 10000 + month * 100 + day in the zone of DTSTART
    for (const ical_time_t& x : e.exdates) {
        if (x.value.is_date)
            excluded_days.insert(x.value.year * 10000L + x.value.month * 100 + x.value.day);
        else if (const auto m = times.moment_of(as_kind_of(x, *e.start)))
            excluded.insert(*m);
    }
    std::vector<std::unique_ptr<excluding_rule_c>> exrules;
    for (const std::string& text : e.exrules) {
        exrules.push_back(std::make_unique<excluding_rule_c>(text, e, start, horizon, times, budget));
        const ical_expansion s = exrules.back()->state();
        if (s == ical_expansion::unexpandable)
            return s;
        if (s == ical_expansion::too_costly || s == ical_expansion::over_budget)
            return ical_expansion::too_costly;
    }
    bool exrule_short = false;
    const auto is_excluded = [&](std::time_t m) {
        if (excluded.count(m) > 0)
            return true;
        if (!excluded_days.empty()) {
            const icaltimetype f = times.fields_of(*e.start, m);
            if (excluded_days.count(f.year * 10000L + f.month * 100 + f.day) > 0)
                return true;
        }
        for (const auto& x : exrules) {
            if (x->holds(m))
                return true;
            exrule_short = exrule_short || x->short_of(m);
        }
        return false;
    };

    std::map<std::time_t, std::int32_t> found;
    bool cut = false;
    // Once the import's occurrences are spent, an event keeps its first.
    bool file_cut = budget.occurrences <= 0;
    // An all-day occurrence lasts its own days: 23 hours on the day the
    // clocks go forward.
    const auto length_at = [&](std::time_t m) {
        if (!days)
            return duration;
        icaltimetype end = times.fields_of(*e.start, m);
        icaltime_adjust(&end, *days, 0, 0, 0);
        const auto until = times.moment_of(*e.start, end);
        return until ? static_cast<std::int32_t>(std::clamp<std::time_t>(*until - m, INT32_MIN, INT32_MAX)) : duration;
    };
    const auto add = [&](std::time_t m, std::int32_t d) {
        if (!in_calendar_years(m) || found.count(m) > 0 || is_excluded(m))
            return true;
        found.emplace(m, d);
        if (found.size() <= static_cast<std::size_t>(ICAL_MAX_OCCURRENCES))
            return true;
        found.erase(std::prev(found.end()));
        cut = true;
        return false;
    };
    add(start, duration);
    for (const ical_rdate_t& rd : e.rdates) {
        const auto m = times.moment_of(as_kind_of(rd.start, *e.start));
        if (!m)
            return ical_expansion::unexpandable;
        long long d = length_at(*m);
        if (rd.end) {
            const auto end = times.moment_of(as_kind_of(*rd.end, *e.start));
            if (end)
                d = *end - *m;
        } else if (rd.seconds) {
            d = *rd.seconds;
        }
        add(*m, static_cast<std::int32_t>(std::clamp<long long>(d, INT32_MIN, INT32_MAX)));
    }
    for (const std::string& text : e.rules) {
        if (cut || file_cut)
            break;
        rule_steps_c steps(text, e, start, horizon, times, budget);
        while (const auto m = steps.next())
            if (!add(*m, length_at(*m)))
                break;
        const ical_expansion s = steps.state();
        if (s == ical_expansion::unexpandable || s == ical_expansion::too_costly)
            return s;
        cut = cut || s == ical_expansion::cut;
        file_cut = file_cut || s == ical_expansion::over_budget;
    }
    // An EXRULE that could not be stepped as far as an occurrence might
    // keep what the file cancels.
    if (exrule_short)
        return ical_expansion::too_costly;

    const long room = std::max(budget.occurrences, 1L);
    if (static_cast<long>(found.size()) > room) {
        found.erase(std::next(found.begin(), room), found.end());
        file_cut = true;
    }
    budget.occurrences = std::max(0L, budget.occurrences - static_cast<long>(found.size()));
    out.clear();
    out.reserve(found.size());
    for (const auto& [m, d] : found)
        out.push_back({m, d});
    return file_cut ? ical_expansion::over_budget : cut ? ical_expansion::cut : ical_expansion::done;
}
