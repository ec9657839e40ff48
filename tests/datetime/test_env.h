// Time zone, clock and language settings for tests of code that reads dates.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "datetime/clock.h"

inline void set_tz(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

inline void set_nls_lang(const std::optional<std::string>& value)
{
    if (value)
        setenv("NLS_LANG", value->c_str(), 1);
    else
        unsetenv("NLS_LANG");
}

// The moment of a local date and time in the current time zone; fields past
// their range carry over (61 seconds, 32 March).
inline std::time_t local_moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    f.tm_isdst = -1;
    return std::mktime(&f);
}

// A moment in local time, in strftime's `format`.
inline std::string local_format(std::time_t t, const char* format)
{
    std::tm f{};
    localtime_r(&t, &f);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &f);
    return buf;
}

// "YYYY/MM/DD HH:MM:SS" of a moment in local time.
inline std::string local_text(std::time_t t)
{
    return local_format(t, "%Y/%m/%d %H:%M:%S");
}

// Fixes the clock at a moment and restores the system clock afterwards.
struct fixed_clock_t {
    explicit fixed_clock_t(std::time_t t)
    {
        set_now_function([t] { return t; });
    }
    ~fixed_clock_t() { set_now_function({}); }
    fixed_clock_t(const fixed_clock_t&) = delete;
    fixed_clock_t& operator=(const fixed_clock_t&) = delete;
};
