// Time values and local calendar days. A point in time is a std::time_t,
// converted to local calendar fields with localtime_r and back with mktime.
//
// Days are local calendar days: a shown day is named by its 12:00:00 and
// runs from its local 00:00:00 to 23:59:59, so the days on which the clocks
// change (23 or 25 hours long) lose or repeat no hour.
#pragma once

#include <ctime>

#include "datetime/calendar_days.h"

// The range a calendar file can hold (32-bit seconds): 1970 to 2037.
constexpr int FIRST_YEAR = 1970;
constexpr int LAST_YEAR = 2037;

// Monday-first index (0 = Monday ... 6 = Sunday) of a tm_wday (0 = Sunday).
constexpr int monday_index(int wday)
{
    return wday == 0 ? 6 : wday - 1;
}
// tm_wday of a Monday-first index.
constexpr int wday_of_monday_index(int index)
{
    return index == 6 ? 0 : index + 1;
}

// Local calendar fields of t.
std::tm local_fields(std::time_t t);

// Number of days (28-31) of the local month that contains t.
int days_in_month(std::time_t t);

// The same day of the month one month earlier / later, at 12:00:00 local
// time, the day clamped to the length of that month; t itself when the
// month cannot be represented.
std::time_t month_before(std::time_t t);
std::time_t month_after(std::time_t t);

// t moved by n local calendar days, keeping the local time of day (a time
// that does not exist on the target day is normalised by mktime). Across a
// change of daylight saving time this differs from adding n * 86400.
std::time_t add_local_days(std::time_t t, long n);

// `date` moved by n local calendar days at the same local time of day;
// `date` itself when the result would leave 1970 to 2037.
std::time_t step_days(std::time_t date, long n);

// The local time hour:minute:second `days` calendar days after the day that
// contains t (out-of-range fields normalised by mktime).
std::time_t local_time_on(std::time_t t, int days, int hour, int minute, int second);

// 00:00:00 local time of the day that contains t.
std::time_t local_day_start(std::time_t t);

// 12:00:00 local time of the day that contains t.
std::time_t day_noon(std::time_t t);

// The first and the last second of the local day that contains t.
struct day_range_t {
    std::time_t first;
    std::time_t last;
};
day_range_t day_range(std::time_t t);

// 12:00:00 of the day at Monday-first position `index` (0 = Monday ...
// 6 = Sunday) of the Monday-to-Sunday week that contains `date`.
std::time_t pane_noon(std::time_t date, int index);

// 12:00:00 of day `mday` of the month of t.
std::time_t month_day_noon(std::time_t t, int mday);

// Whether the local date of t lies in the years a calendar file can hold.
bool in_calendar_range(std::time_t t);

// Whether t falls on the local date of the present moment.
bool is_today(std::time_t t);

// The Monday-first index of t's weekday.
int monday_index_of(std::time_t t);
