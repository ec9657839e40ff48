// Calendar-day arithmetic on the Gregorian calendar, extended backwards,
// with no time zone involved: day numbers counted from 1970-01-01, months
// numbered across years as year * 12 + month (0-11), and civil seconds,
// the day number * 86400 plus the second of the day.
//
// Fields out of range are normalised arithmetically, the way mktime
// normalises them: day 0 is the last day of the month before, month 12 is
// January of the next year, hour 25 is 01:00 of the next day. Division
// rounds towards minus infinity throughout, so moments before 1970 (and
// years before 0) need no case of their own.
//
// Which moment a civil time names depends on the zone; model/local_zone
// maps civil seconds of local time to moments, timeval.h goes through
// localtime_r and mktime.
#pragma once

#include <cstdint>
#include <ctime>

constexpr long SECS_PER_MINUTE = 60;
constexpr long SECS_PER_HOUR = 3600;
constexpr long SECS_PER_DAY = 86400;

// a / b rounded towards minus infinity.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

constexpr bool is_leap_year(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of each month of a year that is not a leap year.
inline constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days of month `month` (0-11) of `year`.
constexpr int days_in_month(std::int64_t year, int month)
{
    return month == 1 && is_leap_year(year) ? 29 : MONTH_DAYS[month];
}

// Days of a month given as year * 12 + month (0-11).
constexpr int days_of_month(std::int64_t month_index)
{
    const std::int64_t year = floor_div(month_index, 12);
    return days_in_month(year, static_cast<int>(month_index - year * 12));
}

// Day number of a date; month counts from 0 and may lie outside 0-11, the
// day may lie outside the month.
constexpr std::int64_t days_from_civil(std::int64_t year, std::int64_t month0, std::int64_t day)
{
    // Years are counted from March, so that the leap day ends a year, in
    // eras of 400 years (146097 days).
    std::int64_t y = year + floor_div(month0, 12);
    const std::int64_t m = month0 - floor_div(month0, 12) * 12 + 1;  // 1-12
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    const std::int64_t doy = (153 * mp + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (day - 1);
}

// The date of a day number: year, month 0-11, day 1-31.
constexpr void civil_from_days(std::int64_t days, std::int64_t& year, int& month0, int& day)
{
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (m <= 2 ? 1 : 0);
    month0 = static_cast<int>(m - 1);
}

// Civil seconds of fields that may be out of range.
inline std::int64_t civil_seconds(const std::tm& f)
{
    return days_from_civil(std::int64_t{f.tm_year} + 1900, f.tm_mon, f.tm_mday) * SECS_PER_DAY +
           std::int64_t{f.tm_hour} * SECS_PER_HOUR + std::int64_t{f.tm_min} * SECS_PER_MINUTE + f.tm_sec;
}

// Fields of civil seconds, with tm_isdst -1 (tm_wday and tm_yday left 0).
inline std::tm civil_fields(std::int64_t seconds)
{
    const std::int64_t days = floor_div(seconds, SECS_PER_DAY);
    const std::int64_t of_day = seconds - days * SECS_PER_DAY;
    std::int64_t year = 0;
    std::tm f{};
    civil_from_days(days, year, f.tm_mon, f.tm_mday);
    f.tm_year = static_cast<int>(year - 1900);
    f.tm_hour = static_cast<int>(of_day / SECS_PER_HOUR);
    f.tm_min = static_cast<int>(of_day / SECS_PER_MINUTE % 60);
    f.tm_sec = static_cast<int>(of_day % 60);
    f.tm_isdst = -1;
    return f;
}
