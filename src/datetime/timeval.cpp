/*
 * Turns points in time into local calendar fields and back. The functions that shift or set a time
 * share one path: local_fields breaks the moment up, the fields are changed with no care for
 * overflow, and mktime carries them into a valid date. No state is kept between calls, but results
 * depend on the process's time zone, and is_today also on now().
 */
#include "datetime/timeval.h"

#include "datetime/check.h"
#include "datetime/clock.h"

namespace {

// mktime of local fields, which it normalises in place to name the moment
// it found.
std::time_t make_local(std::tm& f)
{
    // The flag copied from the old moment may be wrong for the new date; -1 lets mktime decide, so
    // 12:00 stays 12:00 across a clock change.
    f.tm_isdst = -1;
    return std::mktime(&f);
}

std::time_t step_month(std::time_t t, int direction)
{
    std::tm f = local_fields(t);
    const int day = f.tm_mday;
    f.tm_hour = 12;
    f.tm_min = 0;
    f.tm_sec = 0;
    // Going by day 1 keeps mktime from overshooting: 31 March with only the month lowered would be
    // 31 February, which becomes 2 or 3 March.
    f.tm_mday = 1;
    if (direction < 0) {
        if (f.tm_mon > 0) {
            --f.tm_mon;
        } else if (f.tm_year > 0) {
            f.tm_mon = 11;
            --f.tm_year;
        }
    } else if (f.tm_mon == 11) {
        f.tm_mon = 0;
        ++f.tm_year;
    } else {
        ++f.tm_mon;
    }
    const std::time_t first = make_local(f);
    // Navigation stops at the ends of what a calendar file can hold.
    if (first < 0 || f.tm_year + 1900 > LAST_YEAR)
        return t;
    // 31 January moved forward finds a length of 28 or 29 and lands on that day.
    const int length = days_in_month(first);
    f.tm_mday = day > length ? length : day;
    const std::time_t result = make_local(f);
    DVX_ASSERT(result >= 0);
    return result;
}

}  // namespace

std::tm local_fields(std::time_t t)
{
    std::tm fields{};
    localtime_r(&t, &fields);
    return fields;
}

int days_in_month(std::time_t t)
{
    const std::tm f = local_fields(t);
    return days_in_month(f.tm_year + 1900, f.tm_mon);
}

std::time_t month_before(std::time_t t)
{
    return step_month(t, -1);
}
std::time_t month_after(std::time_t t)
{
    return step_month(t, +1);
}

std::time_t add_local_days(std::time_t t, long n)
{
    std::tm f = local_fields(t);
    f.tm_mday += static_cast<int>(n);
    return make_local(f);
}

std::time_t step_days(std::time_t date, long n)
{
    std::tm f = local_fields(date);
    f.tm_mday += static_cast<int>(n);
    const std::time_t result = make_local(f);
    // mktime has normalised the fields: they name the day reached. (-1 is
    // a failure, or the last second of 1969, outside the range as well.)
    const int year = f.tm_year + 1900;
    if (result == static_cast<std::time_t>(-1) || year < FIRST_YEAR || year > LAST_YEAR)
        return date;
    return result;
}

std::time_t local_time_on(std::time_t t, int days, int hour, int minute, int second)
{
    std::tm f = local_fields(t);
    f.tm_mday += days;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    return make_local(f);
}

std::time_t local_day_start(std::time_t t)
{
    return local_time_on(t, 0, 0, 0, 0);
}

std::time_t day_noon(std::time_t t)
{
    return local_time_on(t, 0, 12, 0, 0);
}

day_range_t day_range(std::time_t t)
{
    // The end is taken from the next midnight, not from 86400 seconds, so it also fits days of 23
    // or 25 hours.
    return {local_time_on(t, 0, 0, 0, 0), local_time_on(t, 1, 0, 0, 0) - 1};
}

std::time_t pane_noon(std::time_t date, int index)
{
    // tm_wday counts from Sunday, index from Monday: on a Wednesday (3), index 0 gives -2, back to
    // Monday; on a Sunday, index 6 gives 0.
    const int w = local_fields(date).tm_wday;
    // Sunday belongs to the week that began six days earlier.
    const int days = w != 0 ? index - w + 1 : index - 6;
    return local_time_on(date, days, 12, 0, 0);
}

std::time_t month_day_noon(std::time_t t, int mday)
{
    std::tm f = local_fields(t);
    f.tm_mday = mday;
    f.tm_hour = 12;
    f.tm_min = 0;
    f.tm_sec = 0;
    return make_local(f);
}

bool in_calendar_range(std::time_t t)
{
    const int year = local_fields(t).tm_year + 1900;
    return year >= FIRST_YEAR && year <= LAST_YEAR;
}

bool is_today(std::time_t t)
{
    const std::tm a = local_fields(t);
    const std::tm b = local_fields(now());
    return a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

int monday_index_of(std::time_t t)
{
    return monday_index(local_fields(t).tm_wday);
}
