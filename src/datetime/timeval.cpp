#include "datetime/timeval.h"

#include "datetime/check.h"

std::tm local_fields(std::time_t t)
{
    std::tm fields{};
    localtime_r(&t, &fields);
    return fields;
}

int days_in_month(int year, int month)
{
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 1) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return lengths[month];
}

int days_in_month(std::time_t t)
{
    const std::tm f = local_fields(t);
    return days_in_month(f.tm_year + 1900, f.tm_mon);
}

namespace {

std::time_t step_month(std::time_t t, int direction)
{
    std::tm f = local_fields(t);
    const int day = f.tm_mday;
    f.tm_hour = 12;
    f.tm_min = 0;
    f.tm_sec = 0;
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
    f.tm_isdst = -1;
    const std::time_t first = std::mktime(&f);
    // Navigation stops at the ends of what a calendar file can hold.
    if (first < 0 || f.tm_year + 1900 > LAST_YEAR)
        return t;
    const int length = days_in_month(first);
    f.tm_mday = day > length ? length : day;
    f.tm_isdst = -1;
    const std::time_t result = std::mktime(&f);
    DVX_ASSERT(result >= 0);
    return result;
}

}  // namespace

std::time_t month_before(std::time_t t) { return step_month(t, -1); }
std::time_t month_after(std::time_t t) { return step_month(t, +1); }

std::time_t add_local_days(std::time_t t, long n)
{
    std::tm f = local_fields(t);
    f.tm_mday += static_cast<int>(n);
    f.tm_isdst = -1;
    return std::mktime(&f);
}

std::time_t local_day_start(std::time_t t)
{
    std::tm f = local_fields(t);
    f.tm_hour = 0;
    f.tm_min = 0;
    f.tm_sec = 0;
    f.tm_isdst = -1;
    return std::mktime(&f);
}
