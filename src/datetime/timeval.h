// Time values and calendar arithmetic. A point in time is a std::time_t,
// converted to local calendar fields with localtime_r and back with mktime.
#pragma once

#include <ctime>

constexpr long SECS_PER_MINUTE = 60;
constexpr long SECS_PER_HOUR = 3600;
constexpr long SECS_PER_DAY = 86400;

// The range a calendar file can hold (32-bit seconds): 1970 to 2037.
constexpr int FIRST_YEAR = 1970;
constexpr int LAST_YEAR = 2037;

// Monday-first index (0 = Monday ... 6 = Sunday) of a tm_wday (0 = Sunday).
constexpr int monday_index(int wday) { return wday == 0 ? 6 : wday - 1; }
// tm_wday of a Monday-first index.
constexpr int wday_of_monday_index(int index) { return index == 6 ? 0 : index + 1; }

// Local calendar fields of t.
std::tm local_fields(std::time_t t);

// Number of days (28-31) of the local month that contains t.
int days_in_month(std::time_t t);
// Days of a month (0-11) of a calendar year, by the Gregorian rules.
int days_in_month(int year, int month);

// The same day of the month one month earlier / later, at 12:00:00 local
// time, the day clamped to the length of that month; t itself when the
// month cannot be represented.
std::time_t month_before(std::time_t t);
std::time_t month_after(std::time_t t);

// t moved by n local calendar days, keeping the local time of day (a time
// that does not exist on the target day is normalised by mktime). Across a
// change of daylight saving time this differs from adding n * 86400.
std::time_t add_local_days(std::time_t t, long n);

// 00:00:00 local time of the day that contains t.
std::time_t local_day_start(std::time_t t);
