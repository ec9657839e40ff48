#include "model/recurrence.h"

#include <algorithm>
#include <limits>

#include "datetime/calendar_days.h"
#include "model/local_zone.h"

namespace {

constexpr std::int64_t DAY = SECS_PER_DAY;

// Rounds up by negating twice around floor_div: 125 over 60 becomes floor(-125 / 60) = -3, hence
// 3.
std::int64_t ceil_div(std::int64_t a, std::int64_t b)
{
    return -floor_div(-a, b);
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    return a - floor_div(a, b) * b;
}

// set_unit stores its value unchecked, so code that indexes a table or divides by a unit's length
// must pass through here first.
bool valid_unit(int u)
{
    return u >= UNIT_MINUTE && u <= UNIT_YEAR;
}

// The month (year * 12 + month) of local seconds.
std::int64_t month_of(std::int64_t local)
{
    std::int64_t year = 0;
    int month0 = 0, day = 0;
    civil_from_days(floor_div(local, DAY), year, month0, day);
    return year * 12 + month0;
}

// 0 for Monday ... 6 for Sunday of a day number (1970-01-01, day 0, was a
// Thursday).
int weekday_of(std::int64_t day)
{
    return static_cast<int>(floor_mod(day + 3, 7));
}

// The day of the month of the nth weekday of month (year * 12 + month), or
// 0 when the month has none.
int nth_day(std::int64_t month, int nth, int weekday)
{
    const std::int64_t year = floor_div(month, 12);
    const auto month0 = static_cast<int>(month - year * 12);
    const int days = days_in_month(year, month0);
    if (nth < 0) {
        const int last = weekday_of(days_from_civil(year, month0, days));
        return days - static_cast<int>(floor_mod(last - weekday, 7));
    }
    const int first = weekday_of(days_from_civil(year, month0, 1));
    const int day = 1 + static_cast<int>(floor_mod(weekday - first, 7)) + 7 * (nth - 1);
    return day <= days ? day : 0;
}

// Room for the gaps of one search, one for each thread as the zone's
// table.
std::vector<local_zone::gap_t>& gap_scratch()
{
    thread_local std::vector<local_zone::gap_t> gaps;
    return gaps;
}

// Local seconds the series' occurrences are counted from: start's, or for
// an all-day series the midnight of start's date, so that every later
// occurrence falls on a midnight even where the first day had none (its
// start is then that day's first moment).
std::int64_t local_origin(const recurring_appointment_c& r)
{
    const std::int64_t local = local_zone::to_local(r.start());
    return r.all_day() ? floor_div(local, DAY) * DAY : local;
}

// The moment n calendar days after t at t's local time of day.
std::time_t local_days_after(std::time_t t, std::int64_t n)
{
    // Returning t itself avoids the trip through local time, which could turn the later of two
    // equal local times into the earlier one.
    if (n == 0)
        return t;
    return local_zone::from_local(local_zone::to_local(t) + n * DAY);
}

}  // namespace

recurring_appointment_c::recurring_appointment_c(bool readonly) : appointment_c(readonly, true) {}

recurring_appointment_c::recurring_appointment_c(const series_fields_t& f, bool readonly)
    : appointment_c(f, readonly, true), unit_(f.unit), count_(f.count), until_(f.until)
{
}

std::unique_ptr<recurring_appointment_c> recurring_appointment_c::make(const series_fields_t& f, bool readonly)
{
    return std::unique_ptr<recurring_appointment_c>(new recurring_appointment_c(f, readonly));
}

recurring_appointment_c::recurring_appointment_c(const recurring_appointment_c& other)
    : appointment_c(other),
      unit_(other.unit_),
      count_(other.count_),
      until_(other.until_),
      weekdays_(other.weekdays_),
      nth_(other.nth_),
      nth_weekday_(other.nth_weekday_),
      exclusions_(other.exclusions_),
      ends_after_(other.ends_after_)
{
}

void recurring_appointment_c::set_ends_after(std::int32_t n)
{
    ends_after_ = std::max<std::int32_t>(0, n);
    keep_count_end();
    mark_changed();
    key_changed(false);
}

// Minutes, hours and plain days and weeks are counted by arithmetic; the
// other forms step from occurrence to occurrence, at most as many as lie
// before FOREVER (some tens of thousands for a weekday set).
void recurring_appointment_c::keep_count_end()
{
    if (ends_after_ <= 0 || !valid_unit(unit_) || count_ < 1)
        return;
    local_zone::sync();
    const std::int64_t k = ends_after_ - 1;  // the last occurrence's number
    std::int64_t last = 0;
    if (unit_ == UNIT_MINUTE || unit_ == UNIT_HOUR) {
        last = start() + k * count_ * unit_seconds(unit_);
    } else if ((unit_ == UNIT_DAY || unit_ == UNIT_WEEK) && !has_weekday_form()) {
        const std::int64_t days = k * count_ * (unit_ == UNIT_WEEK ? 7 : 1);
        // Past FOREVER in any zone; nothing to convert.
        last = days > (std::int64_t{FOREVER} - start()) / DAY + 2 ? std::int64_t{FOREVER} + 1
                                                                  : local_days_after(start(), days);
    } else {
        until_ = FOREVER;  // every occurrence up to FOREVER is found
        month_cache_t months;
        std::time_t c = plain_next(start(), false, &months);
        for (std::int64_t i = 0; i < k && c != 0; ++i)
            c = plain_next(c + 1, false, &months);
        last = c == 0 ? std::int64_t{FOREVER} + 1 : c;
    }
    until_ = static_cast<std::time_t>(std::min<std::int64_t>(last, FOREVER));
}

void recurring_appointment_c::set_weekdays(std::uint8_t mask)
{
    weekdays_ = mask & 0x7F;
    keep_count_end();
    mark_changed();
    key_changed(false);
}

void recurring_appointment_c::set_nth_weekday(std::int8_t nth, std::uint8_t weekday)
{
    const bool valid = (nth >= 1 && nth <= 5) || nth == -1;
    nth_ = valid && weekday <= 6 ? nth : 0;
    nth_weekday_ = nth_ != 0 ? weekday : 0;
    keep_count_end();
    mark_changed();
    key_changed(false);
}

bool recurring_appointment_c::is_excluded(std::time_t occurrence) const
{
    return std::binary_search(exclusions_.begin(), exclusions_.end(), occurrence);
}

void recurring_appointment_c::set_exclusions(std::vector<std::time_t> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    exclusions_ = std::move(v);
    mark_changed();
    key_changed(false);
}

void recurring_appointment_c::exclude(std::time_t occurrence)
{
    const auto at = std::lower_bound(exclusions_.begin(), exclusions_.end(), occurrence);
    if (at == exclusions_.end() || *at != occurrence)
        exclusions_.insert(at, occurrence);
    mark_changed();
    key_changed(false);
}

void recurring_appointment_c::start_moved(std::time_t from, std::time_t to)
{
    if (from == to)
        return;
    keep_count_end();
    if (exclusions_.empty())
        return;
    const local_zone::hold_t once;  // one look at the zone for all of them
    for (std::time_t& x : exclusions_)
        x = moved_with_start(x, from, to);
    // Two moments of a gap may land on one.
    std::sort(exclusions_.begin(), exclusions_.end());
    exclusions_.erase(std::unique(exclusions_.begin(), exclusions_.end()), exclusions_.end());
}

std::time_t recurring_appointment_c::moved_with_start(std::time_t x, std::time_t from, std::time_t to) const
{
    if (unit_ == UNIT_MINUTE || unit_ == UNIT_HOUR)
        return x + (to - from);
    // By dates, at the new start's time of day: an occurrence the clocks
    // pushed out of a gap (02:30 shown at 03:30) is still that day's, and
    // lands where the moved series has it.
    local_zone::sync();
    const std::int64_t to_local = local_zone::to_local(to);
    const std::int64_t to_day = floor_div(to_local, 86400);
    const std::int64_t days = to_day - floor_div(local_zone::to_local(from), 86400);
    return local_zone::from_local((floor_div(local_zone::to_local(x), 86400) + days) * 86400 +
                                  (to_local - to_day * 86400));
}

recurring_appointment_c::~recurring_appointment_c() = default;

const char* recurring_appointment_c::unit_name(int u)
{
    static const char* const names[] = {"minute", "hour", "day", "week", "month", "year"};
    return valid_unit(u) ? names[u] : "";
}

long recurring_appointment_c::unit_seconds(int u)
{
    static constexpr long seconds[] = {60, 3600, 86400, 604800, 2592000, 31536000};
    return valid_unit(u) ? seconds[u] : 0;
}

void recurring_appointment_c::set_unit(std::int16_t v)
{
    unit_ = v;
    keep_count_end();
    mark_changed();
    key_changed(false);
}

void recurring_appointment_c::set_count(std::int16_t v)
{
    count_ = v;
    keep_count_end();
    mark_changed();
    key_changed(false);
}

void recurring_appointment_c::set_until_value(std::time_t v)
{
    until_ = v;
    ends_after_ = 0;
    mark_changed();
    key_changed(false);
}

void recurring_appointment_c::set_until(std::time_t v)
{
    if (v != 0) {
        set_until_value(v);
        return;
    }
    switch (unit_) {
    case UNIT_MINUTE: set_for(60, UNIT_MINUTE); break;
    case UNIT_HOUR: set_for(24, UNIT_HOUR); break;
    case UNIT_DAY: set_for(7, UNIT_DAY); break;
    case UNIT_WEEK: set_for(1, UNIT_MONTH); break;
    case UNIT_MONTH: set_for(1, UNIT_YEAR); break;
    case UNIT_YEAR: set_until_value(FOREVER); break;
    default: mark_changed(); break;  // a damaged unit has no default end
    }
}

void recurring_appointment_c::set_for(int n, int u)
{
    if (!valid_unit(u)) {
        mark_changed();
        return;
    }
    local_zone::sync();
    std::int64_t end = 0;
    if (u == UNIT_DAY || u == UNIT_WEEK)
        end = local_days_after(start(), std::int64_t{n} * (u == UNIT_WEEK ? 7 : 1)) - 1;
    else
        end = start() + std::int64_t{n} * unit_seconds(u) - 1;
    set_until_value(end > FOREVER ? FOREVER : static_cast<std::time_t>(end));
}

void recurring_appointment_c::get_for(int& n, int& u) const
{
    u = unit_;
    if (until_ == FOREVER) {
        n = FOR_EVER_COUNT;
        return;
    }
    if (!valid_unit(unit_)) {
        n = 0;
        return;
    }
    const std::int64_t span = std::int64_t{until_} - start() + 1;
    std::int64_t count = 0;
    if (unit_ == UNIT_DAY || unit_ == UNIT_WEEK) {
        // Whole calendar days from start, toward zero.
        local_zone::sync();
        const std::int64_t sign = span < 0 ? -1 : 1;
        const std::int64_t length = span < 0 ? -span : span;
        auto covered = [&](std::int64_t d) {
            const std::time_t e = local_days_after(start(), sign * d);
            return (sign > 0 ? e - start() : start() - e) <= length;
        };
        std::int64_t d = length / DAY;
        while (d > 0 && !covered(d))
            --d;
        while (covered(d + 1))
            ++d;
        count = sign * d;
        if (unit_ == UNIT_WEEK)
            count /= 7;
    } else {
        count = span / unit_seconds(unit_);
    }
    int unit = unit_;
    for (bool reduced = true; reduced;) {
        reduced = false;
        switch (unit) {
        case UNIT_MINUTE:
            if (count % 60 == 0) {
                count /= 60;
                unit = UNIT_HOUR;
                reduced = true;
            }
            break;
        case UNIT_HOUR:
            if (count % 24 == 0) {
                count /= 24;
                unit = UNIT_DAY;
                reduced = true;
            }
            break;
        case UNIT_DAY:
            if (count % 365 == 0) {
                count /= 365;
                unit = UNIT_YEAR;
                reduced = true;
            } else if (count % 7 == 0) {
                count /= 7;
                unit = UNIT_WEEK;
                reduced = true;
            }
            break;
        case UNIT_WEEK:
            if (count % 52 == 0) {
                count /= 52;
                unit = UNIT_YEAR;
                reduced = true;
            }
            break;
        case UNIT_MONTH:
            if (count % 12 == 0) {
                count /= 12;
                unit = UNIT_YEAR;
                reduced = true;
            }
            break;
        default: break;
        }
    }
    // A count that the editor cannot show (ends set_for does not make) is
    // held within 16 bits and never taken for "no end".
    n = static_cast<int>(std::clamp<std::int64_t>(count, -32768, FOR_EVER_COUNT - 1));
    u = unit;
}

std::time_t recurring_appointment_c::next_time(std::time_t t, bool notice) const
{
    local_zone::sync();
    return next_time_in_zone(t, notice);
}

std::time_t recurring_appointment_c::next_time_in_zone(std::time_t t, bool notice, month_cache_t* months) const
{
    if (notice && all_day())
        return all_day_notice(t, months);
    std::time_t r = plain_next(t, notice, months);
    if (exclusions_.empty())
        return r;
    const std::time_t lead = notice ? notice_lead() : 0;
    // Each turn passes one exclusion.
    while (r != 0 && is_excluded(r + lead))
        r = plain_next(r + 1, notice, months);
    return r;
}

// An all-day occurrence's notice is at a clock time of its date
// (notice_moment), not a fixed lead before it; it is 09:00 of the date, at
// most two days after the occurrence even where a zone skips a day, so the
// occurrences from two days before the lead are taken in turn until one's
// notice is not before t. Notices rise with the dates.
std::time_t recurring_appointment_c::all_day_notice(std::time_t t, month_cache_t* months) const
{
    if (no_notice())
        return 0;
    const std::int64_t from = std::int64_t{t} + notice_lead() - 2 * DAY;
    std::time_t c = next_time_in_zone(static_cast<std::time_t>(from), false, months);
    while (c != 0 && notice_moment(*this, c) < t)
        c = next_time_in_zone(c + 1, false, months);
    return c != 0 ? notice_moment(*this, c) : 0;
}

std::time_t recurring_appointment_c::plain_next(std::time_t t, bool notice, month_cache_t* months) const
{
    if (!valid_unit(unit_) || count_ < 1 || (notice && no_notice()))
        return 0;
    if (t > until_)
        return 0;
    // Moments tens of thousands of years away (only damaged or made-up
    // values) have no occurrence, so no arithmetic below can run away.
    constexpr std::time_t LIMIT = std::time_t{1} << 40;
    if (t > LIMIT || start() > LIMIT || start() < -LIMIT)
        return 0;
    const std::int64_t lead = notice ? notice_lead() : 0;
    // The first occurrence c with c - lead >= t.
    const std::time_t target = static_cast<std::time_t>(t + lead);
    std::time_t c = 0;
    if (has_weekday_form()) {
        const std::time_t from = std::max<std::time_t>(target, start());
        c = unit_ == UNIT_WEEK ? first_of_weekdays(from) : first_of_nth(from);
        if (c == NONE)
            return 0;
    } else if (start() >= target) {
        c = start();
    } else {
        switch (unit_) {
        case UNIT_MINUTE:
        case UNIT_HOUR: {
            const std::int64_t step = std::int64_t{count_} * unit_seconds(unit_);
            c = static_cast<std::time_t>(start() + ceil_div(target - start(), step) * step);
            break;
        }
        case UNIT_DAY:
        case UNIT_WEEK: c = first_of_days(target); break;
        default: {
            month_cache_t own;
            c = first_of_months(target, months ? *months : own);
            break;
        }
        }
        if (c == NONE)
            return 0;
    }
    const std::time_t r = static_cast<std::time_t>(c - lead);
    return r <= until_ ? r : 0;
}

// Occurrences are days at start's local time of day; a day's moment is at
// most a day from its local midnight, so the search begins the day before
// target's. The moments of successive days rise, so the first at or after
// target is the answer.
std::time_t recurring_appointment_c::first_of_weekdays(std::time_t target) const
{
    const std::int64_t local0 = local_origin(*this);
    const std::int64_t day0 = floor_div(local0, DAY);
    const std::int64_t time_of_day = local0 - day0 * DAY;
    const std::int64_t monday0 = day0 - weekday_of(day0);
    const std::int64_t cycle = std::int64_t{count_} * 7;
    std::int64_t day = std::max(day0, floor_div(local_zone::to_local(target), DAY) - 1);
    // Each turn takes a day of a week of the series or passes to the next
    // such week; the weekdays are not empty, so one comes within a week.
    for (;;) {
        const std::int64_t in_cycle = floor_mod(day - monday0, cycle);
        if (in_cycle >= 7) {
            day += cycle - in_cycle;
            continue;
        }
        if ((weekdays_ >> weekday_of(day)) & 1) {
            const std::time_t c = local_zone::from_local(day * DAY + time_of_day);
            if (c < 0 && start() >= 0)
                return NONE;  // past what the zone can tell
            if (c >= target)
                return c;
        }
        ++day;
        if (day - day0 > std::int64_t{200} * 366)
            return NONE;
    }
}

// Month by month of the series from target's month (the month before, for
// the offset), passing months without the nth weekday.
std::time_t recurring_appointment_c::first_of_nth(std::time_t target) const
{
    const std::int64_t local0 = local_origin(*this);
    const std::int64_t day0 = floor_div(local0, DAY);
    const std::int64_t time_of_day = local0 - day0 * DAY;
    const std::int64_t month0 = month_of(local0);
    const std::int64_t step = std::int64_t{count_} * (unit_ == UNIT_YEAR ? 12 : 1);
    const std::int64_t from = month_of(local_zone::to_local(target)) - 1;
    std::int64_t k = std::max<std::int64_t>(0, floor_div(from - month0, step));
    // 200 years hold every pattern of weekdays and months many times over.
    for (const std::int64_t last = k + 200 * 12 / step + 2; k <= last; ++k) {
        const std::int64_t month = month0 + k * step;
        const int day = nth_day(month, nth_, nth_weekday_);
        if (day == 0)
            continue;
        const std::int64_t year = floor_div(month, 12);
        const std::int64_t local = days_from_civil(year, month - year * 12, day) * DAY + time_of_day;
        const std::time_t c = local_zone::from_local(local);
        if (c < 0 && start() >= 0)
            return NONE;
        if (c >= target)
            return c;
    }
    return NONE;
}

std::time_t recurring_appointment_c::occurrence_of_days(std::int64_t local0, std::int64_t k) const
{
    const std::int64_t step = std::int64_t{count_} * (unit_ == UNIT_WEEK ? 7 : 1);
    return local_zone::from_local(local0 + k * step * DAY);
}

std::time_t recurring_appointment_c::first_of_days(std::time_t target) const
{
    const std::int64_t local0 = local_origin(*this);
    // A step before 1970 ends the series, as for months.
    if (start() < 0 && occurrence_of_days(local0, 1) < 0)
        return NONE;
    const std::int64_t step = std::int64_t{count_} * (unit_ == UNIT_WEEK ? 7 : 1) * DAY;
    std::int64_t k = std::max<std::int64_t>(1, floor_div(local_zone::to_local(target) - local0, step));
    // Each occurrence is converted once: the one found is the one returned.
    std::time_t c = occurrence_of_days(local0, k);
    while (c < target)
        c = occurrence_of_days(local0, ++k);
    while (k > 1) {
        const std::time_t before = occurrence_of_days(local0, k - 1);
        if (before < target)
            break;
        --k;
        c = before;
    }
    return c;
}

std::int64_t recurring_appointment_c::month_step() const
{
    return unit_ == UNIT_YEAR ? std::int64_t{count_} * 12 : count_;
}

std::int64_t recurring_appointment_c::pattern_local(const pattern_t& p, std::int64_t k) const
{
    const std::int64_t month = p.month + (k - p.k) * month_step();
    return days_from_civil(0, month, p.day) * DAY + p.second;
}

std::time_t recurring_appointment_c::month_occurrence(const pattern_t& p, std::int64_t k) const
{
    return local_zone::from_local(pattern_local(p, k));
}

std::int64_t recurring_appointment_c::last_plain(const pattern_t& p, std::int64_t from, std::int64_t to) const
{
    // Before this make_time may give a negative value, which ends the series.
    if (pattern_local(p, from) < 2 * DAY)
        return from - 1;
    // The later patterns need the gaps up to `to` too. Beyond the zone's
    // table every occurrence is stepped to.
    std::vector<local_zone::gap_t>& gaps = gap_scratch();
    if (!local_zone::gaps_within(pattern_local(p, from), pattern_local(p, to) + 1, gaps))
        return from - 1;
    const std::int64_t step = month_step();
    std::int64_t last = to;
    // Days up to the 28th never run over a month's end.
    if (p.day > 28) {
        for (std::int64_t k = from; k <= to; ++k) {
            if (days_of_month(p.month + (k - p.k) * step) < p.day) {
                last = k - 1;
                break;
            }
        }
        if (last < from)
            return last;
    }
    for (const local_zone::gap_t& g : gaps) {
        // Most gaps are shorter than a day and miss the pattern's time of
        // day.
        if (g.end - g.begin < DAY && floor_mod(p.second - g.begin, DAY) >= g.end - g.begin)
            continue;
        // The occurrences in the months the gap meets (a gap may span days).
        std::int64_t k = std::max(from, p.k + ceil_div(month_of(g.begin) - p.month, step));
        const std::int64_t last_month = month_of(g.end - 1);
        for (; k <= last && p.month + (k - p.k) * step <= last_month; ++k) {
            const std::int64_t local = pattern_local(p, k);
            if (local >= g.begin && local < g.end) {
                last = k - 1;
                break;
            }
        }
    }
    return last;
}

void recurring_appointment_c::extend_months(std::time_t target, std::int64_t target_month, month_cache_t& m) const
{
    const std::int64_t step = month_step();
    while (!m.ended && m.last_time < target) {
        const pattern_t& p = m.patterns.back();
        // Occurrences that keep the pattern need no conversion: go on from
        // the last of them up to target's month.
        const std::int64_t in_target_month = p.k + floor_div(target_month - p.month, step);
        if (in_target_month > m.last_k + 1)
            m.last_k = std::max(m.last_k, last_plain(p, m.last_k + 1, in_target_month) - 1);
        const std::int64_t k = m.last_k + 1;
        std::int64_t month = p.month + (m.last_k - p.k) * step + step;
        int day = p.day;
        const int second = p.second;
        // The step of the previous occurrence, normalised: a day beyond the
        // month's end runs into the next month.
        const int length = days_of_month(month);
        if (day > length) {
            day -= length;
            ++month;
        }
        const std::int64_t local = days_from_civil(0, month, day) * DAY + second;
        std::time_t c = 0;
        pattern_t state{k, month, day, second};
        if (!local_zone::regular(local, c)) {
            c = local_zone::make_time(civil_fields(local));
            // An all-day series steps on from the date itself: its next
            // occurrence is at midnight again.
            if (c >= 0 && !all_day()) {
                // The next step starts from the occurrence's own local fields,
                // which differ from the step's when its time did not exist.
                const std::int64_t actual = local_zone::to_local(c);
                const std::int64_t days = floor_div(actual, DAY);
                std::int64_t year = 0;
                int month0 = 0;
                civil_from_days(days, year, month0, state.day);
                state.month = year * 12 + month0;
                state.second = static_cast<int>(actual - days * DAY);
            }
        }
        if (c < 0) {
            m.ended = true;
            break;
        }
        const std::int64_t expected = p.month + (k - p.k) * step;
        if (state.month != expected || state.day != p.day || state.second != p.second)
            m.patterns.push_back(state);
        m.last_k = k;
        m.last_time = c;
    }
}

std::time_t recurring_appointment_c::first_of_months(std::time_t target, month_cache_t& m) const
{
    const unsigned zone = local_zone::generation();
    if (!m.valid || m.zone != zone || m.start != start() || m.unit != unit_ || m.count != count_ ||
        m.all_day != all_day()) {
        m = month_cache_t{};
        m.valid = true;
        m.zone = zone;
        m.start = start();
        m.unit = unit_;
        m.count = count_;
        m.all_day = all_day();
        const std::int64_t local = local_origin(*this);
        const std::int64_t days = floor_div(local, DAY);
        std::int64_t year = 0;
        int month0 = 0;
        pattern_t first{0, 0, 0, static_cast<int>(local - days * DAY)};
        civil_from_days(days, year, month0, first.day);
        first.month = year * 12 + month0;
        m.patterns.push_back(first);
        m.last_k = 0;
        m.last_time = start();
    }
    const std::int64_t target_month = month_of(local_zone::to_local(target));
    extend_months(target, target_month, m);
    if (m.last_time < target)
        return NONE;  // the series ended before target

    // Occurrences ascend with k; find the pattern that holds the first one
    // at or after target, then k near target's month.
    const std::int64_t step = month_step();
    for (std::size_t i = 0; i < m.patterns.size(); ++i) {
        const pattern_t& p = m.patterns[i];
        const std::int64_t lo = std::max<std::int64_t>(p.k, 1);
        const std::int64_t hi = i + 1 < m.patterns.size() ? m.patterns[i + 1].k - 1 : m.last_k;
        if (lo > hi)
            continue;
        const std::time_t last = month_occurrence(p, hi);
        if (last < target)
            continue;
        std::int64_t k = std::clamp(p.k + floor_div(target_month - p.month, step), lo, hi);
        std::time_t c = k == hi ? last : month_occurrence(p, k);
        while (k < hi && c < target)
            c = ++k == hi ? last : month_occurrence(p, k);
        while (k > lo) {
            const std::time_t before = month_occurrence(p, k - 1);
            if (before < target)
                break;
            --k;
            c = before;
        }
        return c;
    }
    return NONE;
}

namespace {

// Moments tens of thousands of years away (only damaged or made-up values)
// have no occurrence: next_time_in_zone answers none beyond it.
constexpr std::time_t FAR = std::time_t{1} << 40;

// Sets cursor for stepping on from r's occurrence `when`; false (cursor
// cleared) when it cannot.
bool set_cursor(const recurring_appointment_c& r, std::time_t when, bool notice, repeat_cursor_t& cursor)
{
    cursor = repeat_cursor_t{};
    if (!valid_unit(r.unit()) || r.count() < 1 || r.start() < 0 || r.start() > FAR || r.has_weekday_form())
        return false;
    cursor.until = r.until();
    cursor.lead = notice ? r.notice_lead() : 0;
    const std::int64_t c = std::int64_t{when} + cursor.lead;
    if (r.unit() == UNIT_MINUTE || r.unit() == UNIT_HOUR) {
        const std::int64_t step = std::int64_t{r.count()} * recurring_appointment_c::unit_seconds(r.unit());
        if (c < r.start() || (c - r.start()) % step != 0)
            return false;
        cursor.step = step;
        cursor.kind = repeat_cursor_t::SECONDS;
        return true;
    }
    if (r.unit() != UNIT_DAY && r.unit() != UNIT_WEEK)
        return false;
    const std::int64_t step = std::int64_t{r.count()} * (r.unit() == UNIT_WEEK ? 7 : 1) * DAY;
    const std::int64_t mine = local_zone::to_local(static_cast<std::time_t>(c));
    const std::int64_t from = mine - local_origin(r);
    if (from < 0 || from % step != 0)
        return false;
    cursor.local = mine;
    cursor.step = step;
    cursor.kind = repeat_cursor_t::LOCAL;
    return true;
}

}  // namespace

// An occurrence's successor is one step on: start + k * step for minutes and
// hours; for days and weeks the local seconds one step on, when the zone has
// no change of offset near them, so that they name one moment and the
// search from when + 1 lands on the same k.
bool repeat_cursor_t::next(std::time_t when, std::time_t& next)
{
    if (kind == NONE || when >= FAR)
        return false;
    const std::int64_t c = std::int64_t{when} + lead;  // the occurrence itself
    std::int64_t following = c + step;
    if (kind == LOCAL) {
        std::time_t u = 0;
        if (!local_zone::regular(local + step, u) || u <= c)
            return false;
        local += step;
        following = u;
    }
    const std::int64_t r = following - lead;
    next = r <= until ? static_cast<std::time_t>(r) : 0;
    return true;
}

// A new cursor is set from the occurrence `when` itself, when it lies a
// whole number of steps from start (a day or week series' occurrence moved
// by a gap in the local time does not); where it cannot step on, the long
// way answers and the cursor is set from its answer.
std::time_t recurring_appointment_c::next_after(std::time_t when, bool notice, repeat_cursor_t& cursor,
                                                month_cache_t* months) const
{
    if (notice && all_day()) {
        cursor = repeat_cursor_t{};
        return all_day_notice(when + 1, months);
    }
    std::time_t r = plain_after(when, notice, cursor, months);
    if (exclusions_.empty())
        return r;
    const std::time_t lead = notice ? notice_lead() : 0;
    while (r != 0 && is_excluded(r + lead))
        r = plain_after(r, notice, cursor, months);
    // Stepping on by itself the cursor would not see the exclusions.
    cursor = repeat_cursor_t{};
    return r;
}

std::time_t recurring_appointment_c::plain_after(std::time_t when, bool notice, repeat_cursor_t& cursor,
                                                 month_cache_t* months) const
{
    std::time_t r = 0;
    const bool fresh = cursor.kind == repeat_cursor_t::NONE;
    if (cursor.next(when, r))
        return r;
    if (fresh && set_cursor(*this, when, notice, cursor) && cursor.next(when, r))
        return r;
    r = next_time_in_zone(when + 1, notice, months);
    cursor = repeat_cursor_t{};
    if (r != 0)
        set_cursor(*this, r, notice, cursor);
    return r;
}
