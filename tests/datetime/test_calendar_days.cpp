// Calendar-day arithmetic: day numbers of dates and back, checked against a
// plain walk from day to day over eight centuries, a table of dates where
// the formulas are easy to get wrong, the normalisation of fields out of
// range, and civil seconds before and after 1970.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "datetime/calendar_days.h"

namespace {

// The walk's own calendar, written from the rules rather than from the code.
bool walk_leap(std::int64_t y)
{
    // The order matters: 2000 divides by 100 as well and would be refused if that rule came first.
    // 1900 falls to the second rule, 1996 to the last.
    if (y % 400 == 0)
        return true;
    if (y % 100 == 0)
        return false;
    return y % 4 == 0;
}

// Months count from 0, so 1 is February. The month is not checked and must be 0 to 11.
int walk_month_days(std::int64_t y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 1 && walk_leap(y) ? 29 : days[m];
}

TEST(CalendarDays, AgreeWithAWalkFromDayToDay)
{
    // 1600-01-01 is day -135140 (370 years of 365 days plus 90 leap days
    // before 1970).
    std::int64_t number = -135140;
    // The number goes up by one a day and is never set again, so a month of the wrong length would
    // shift every date after it. The checks are assertions because one such error would otherwise
    // be reported for nearly 300,000 days.
    for (std::int64_t y = 1600; y <= 2400; ++y) {
        for (int m = 0; m < 12; ++m) {
            // days_of_month takes one running index of months from year 0: February 1600 is 1600 *
            // 12 + 1 = 19201.
            ASSERT_EQ(days_of_month(y * 12 + m), walk_month_days(y, m)) << y << "-" << m + 1;
            for (int d = 1; d <= walk_month_days(y, m); ++d, ++number) {
                ASSERT_EQ(days_from_civil(y, m, d), number) << y << "-" << m + 1 << "-" << d;
                std::int64_t year = 0;
                // No month or day has the value -1, so an output that was never written shows up.
                int month0 = -1, day = -1;
                civil_from_days(number, year, month0, day);
                ASSERT_EQ(year, y) << number;
                ASSERT_EQ(month0, m) << number;
                ASSERT_EQ(day, d) << number;
            }
        }
    }
}

// A date as given, its day number, and the date that number stands for. The two dates differ only
// where the given fields are out of range.
struct date_case {
    const char* name;
    std::int64_t year, month0, day;  // as passed, maybe out of range
    std::int64_t number;
    std::int64_t norm_year;  // the date the number names
    int norm_month0, norm_day;
};

// Lets the test framework print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const date_case& c)
{
    return os << c.name;
}

class DayNumbers : public ::testing::TestWithParam<date_case> {};

TEST_P(DayNumbers, OfADateAndBack)
{
    const date_case& c = GetParam();
    EXPECT_EQ(days_from_civil(c.year, c.month0, c.day), c.number);
    std::int64_t year = 0;
    int month0 = -1, day = -1;
    // Starts from the number in the table, not from the result above, so errors in the two
    // directions cannot cancel out.
    civil_from_days(c.number, year, month0, day);
    EXPECT_EQ(year, c.norm_year);
    EXPECT_EQ(month0, c.norm_month0);
    EXPECT_EQ(day, c.norm_day);
}

// The number is linear in the day: day 1 of January 1970 is 0, so day -365 is -366, the last day
// of 1968. Months carry into years: 13 before January 1996 is December 1994. The names become test
// names, which allow no minus sign, so it is spelled out.
INSTANTIATE_TEST_SUITE_P(Cases, DayNumbers,
                         ::testing::Values(date_case{"epoch", 1970, 0, 1, 0, 1970, 0, 1},
                                           date_case{"last_day_of_1969", 1969, 11, 31, -1, 1969, 11, 31},
                                           date_case{"leap_day_2000", 2000, 1, 29, 11016, 2000, 1, 29},
                                           date_case{"after_leap_day_2000", 2000, 2, 1, 11017, 2000, 2, 1},
                                           date_case{"end_of_time_values", 2038, 0, 19, 24855, 2038, 0, 19},
                                           date_case{"no_leap_day_2100", 2100, 1, 29, 47541, 2100, 2, 1},
                                           date_case{"march_of_year_0", 0, 2, 1, -719468, 0, 2, 1},
                                           date_case{"leap_day_of_year_0", 0, 1, 29, -719469, 0, 1, 29},
                                           date_case{"before_year_0", -1, 11, 31, -719529, -1, 11, 31},
                                           // Out of range, normalised like mktime.
                                           date_case{"month_12", 1995, 12, 1, 9496, 1996, 0, 1},
                                           date_case{"month_minus_1", 1996, -1, 31, 9495, 1995, 11, 31},
                                           date_case{"month_minus_13", 1996, -13, 1, 9100, 1994, 11, 1},
                                           date_case{"day_0", 1996, 2, 0, 9555, 1996, 1, 29},
                                           date_case{"day_32", 1995, 0, 32, 9162, 1995, 1, 1},
                                           date_case{"day_minus_365", 1970, 0, -365, -366, 1968, 11, 31}),
                         [](const ::testing::TestParamInfo<date_case>& p) { return std::string(p.param.name); });

// Plain C++ division cuts towards zero and gives -3 for -7 / 2, where days before 1970 need -4.
// With -1 / 86400 the second before 1970 falls in day -1 and not in day 0. Exact quotients such as
// -8 / 2 must not go down by one more.
TEST(CalendarDays, FloorDivisionRoundsDown)
{
    struct {
        std::int64_t a, b, q;
    } const cases[] = {{7, 2, 3}, {-7, 2, -4}, {-8, 2, -4}, {7, -2, -4}, {-7, -2, 3}, {0, 5, 0}, {-1, 86400, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(floor_div(c.a, c.b), c.q) << c.a << " / " << c.b;
}

TEST(CalendarDays, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(is_leap_year(1996));
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(0));
    // The rule goes on unchanged below zero: -4 divides by 4 and is a leap year, -1 is not.
    EXPECT_TRUE(is_leap_year(-4));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(2100));
    EXPECT_FALSE(is_leap_year(1995));
    EXPECT_FALSE(is_leap_year(-1));
    // Months count from 0 here too: 1 is February, 10 November and 11 December.
    EXPECT_EQ(days_in_month(1996, 1), 29);
    EXPECT_EQ(days_in_month(1900, 1), 28);
    EXPECT_EQ(days_in_month(1995, 11), 31);
    EXPECT_EQ(days_in_month(1995, 10), 30);
    // Month indexes before year 0 count down through the years.
    EXPECT_EQ(days_of_month(-1), 31);   // December of year -1
    // The year is the index divided by 12 and rounded down, the month what remains: -11 is -1 * 12
    // + 1, and -47 is -4 * 12 + 1. Both are February; cutting towards zero would put -11 in year
    // 0.
    EXPECT_EQ(days_of_month(-11), 28);  // February of year -1
    EXPECT_EQ(days_of_month(-47), 29);  // February of year -4, a leap year
    // Checked while compiling, so days_from_civil has to stay usable in constant expressions.
    static_assert(days_from_civil(1970, 0, 1) == 0);
}

// Fields as given, possibly out of range, the seconds they make, and the text of the same moment
// with its fields in range.
struct seconds_case {
    const char* name;
    int year, month0, day, hour, minute, second;  // fields as given
    std::int64_t seconds;
    const char* text;  // the fields the seconds name
};

std::ostream& operator<<(std::ostream& os, const seconds_case& c)
{
    return os << c.name;
}

// The years of a tm count from 1900 and its months from 0, so both are shifted to read as a usual
// date.
std::string text_of(const std::tm& f)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                  f.tm_hour, f.tm_min, f.tm_sec);
    return buf;
}

class CivilSeconds : public ::testing::TestWithParam<seconds_case> {};

TEST_P(CivilSeconds, OfFieldsAndBack)
{
    const seconds_case& c = GetParam();
    // Clears the fields not set below, among them tm_isdst.
    std::tm f{};
    f.tm_year = c.year - 1900;
    f.tm_mon = c.month0;
    f.tm_mday = c.day;
    f.tm_hour = c.hour;
    f.tm_min = c.minute;
    f.tm_sec = c.second;
    EXPECT_EQ(civil_seconds(f), c.seconds);
    const std::tm back = civil_fields(c.seconds);
    EXPECT_EQ(text_of(back), c.text);
    // A negative value means that summer time is not known; mktime then works it out for itself
    // when given these fields.
    EXPECT_EQ(back.tm_isdst, -1);
}

// Hour 25 of 21 March carries into 01:00 on the 22nd: 9211 days of 86400 seconds plus 3600 make
// 795834000. The last two cases are the limits of a signed 32-bit count of seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, CivilSeconds,
    ::testing::Values(seconds_case{"epoch", 1970, 0, 1, 0, 0, 0, 0, "1970/01/01 00:00:00"},
                      seconds_case{"second_before_1970", 1969, 11, 31, 23, 59, 59, -1, "1969/12/31 23:59:59"},
                      seconds_case{"hour_25", 1995, 2, 21, 25, 0, 0, 795834000, "1995/03/22 01:00:00"},
                      seconds_case{"minute_minus_1", 1970, 0, 1, 0, -1, 0, -60, "1969/12/31 23:59:00"},
                      seconds_case{"last_of_time_values", 2038, 0, 19, 3, 14, 7, 2147483647, "2038/01/19 03:14:07"},
                      seconds_case{"first_of_time_values", 1901, 11, 13, 20, 45, 52, -2147483648LL,
                                   "1901/12/13 20:45:52"}),
    [](const ::testing::TestParamInfo<seconds_case>& p) { return std::string(p.param.name); });

}  // namespace
