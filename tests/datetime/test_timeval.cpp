/*
 * Checks the calendar arithmetic on local time: steps by month and by day, month lengths, the
 * start of a day and the two weekday numberings. Texts become moments through parse_local and
 * results become texts again through local_text, both in the zone the test has set, so set_tz has
 * to run before the first conversion. The rows gather where fixed-length steps go wrong: short
 * months, leap years, clock changes and the ends of the range.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>

#include "datetime/test_env.h"
#include "datetime/timeval.h"

namespace {

struct month_step_case {
    const char* from;  // "YYYY/MM/DD HH:MM:SS" local
    int direction;     // -1 month_before, +1 month_after
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const month_step_case& c)
{
    return os << c.from << (c.direction < 0 ? " back" : " on");
}

// Uses EXPECT because the fatal ASSERT macros need a function that returns void. After a malformed
// text the test is marked as failed, and the moment is built from whatever fields were read.
std::time_t parse_local(const char* text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(std::sscanf(text, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << text;
    return local_moment(y, mo, d, h, mi, s);
}

class MonthStep : public ::testing::TestWithParam<std::tuple<std::string, month_step_case>> {
protected:
    void SetUp() override { set_tz(std::get<0>(GetParam()).c_str()); }
};

TEST_P(MonthStep, LandsOnTheSameDayAtNoonClampedToTheMonth)
{
    const auto& c = std::get<1>(GetParam());
    const std::time_t t = parse_local(c.from);
    const std::time_t r = c.direction < 0 ? month_before(t) : month_after(t);
    EXPECT_EQ(local_text(r), c.expected) << c.from;
}

// The day is cut to the length of the target month: from 31 March back is 29 February in 1996 and
// 28 February in 1995. A refused step returns its input untouched, which shows in the time of day:
// 10:00 remains instead of noon.
const month_step_case month_steps[] = {
    {"1996/03/31 09:15:00", -1, "1996/02/29 12:00:00"},
    {"1995/03/31 09:15:00", -1, "1995/02/28 12:00:00"},
    {"1995/01/31 23:59:59", +1, "1995/02/28 12:00:00"},
    {"1995/12/15 00:00:00", +1, "1996/01/15 12:00:00"},
    {"1996/01/10 08:00:00", -1, "1995/12/10 12:00:00"},
    {"2000/01/29 12:00:00", +1, "2000/02/29 12:00:00"},
    // Across a change of daylight saving time the clock time stays 12:00.
    {"2026/03/15 03:00:00", +1, "2026/04/15 12:00:00"},
    {"2026/11/01 03:00:00", -1, "2026/10/01 12:00:00"},
    // At the ends of the calendar range the step is refused.
    {"1970/01/15 10:00:00", -1, "1970/01/15 10:00:00"},
    {"2037/12/15 10:00:00", +1, "2037/12/15 10:00:00"},
    {"2037/11/30 10:00:00", +1, "2037/12/30 12:00:00"},
};

INSTANTIATE_TEST_SUITE_P(Zones, MonthStep,
                         ::testing::Combine(::testing::Values(std::string("UTC"), std::string("Europe/Berlin")),
                                            ::testing::ValuesIn(month_steps)));

struct month_length_case {
    const char* moment;
    int days;
};

std::ostream& operator<<(std::ostream& os, const month_length_case& c)
{
    return os << c.moment;
}

class MonthLength : public ::testing::TestWithParam<std::tuple<std::string, month_length_case>> {
protected:
    void SetUp() override { set_tz(std::get<0>(GetParam()).c_str()); }
};

TEST_P(MonthLength, FollowsTheGregorianRules)
{
    const auto& c = std::get<1>(GetParam());
    EXPECT_EQ(days_in_month(parse_local(c.moment)), c.days) << c.moment;
}

// 2000 is divisible by 400 and has a 29 February, 2100 only by 100 and has none. The midnight rows
// show that the local month counts: 1 February 1995 00:00 in Berlin is still 31 January in UTC,
// which would give 31 instead of 28.
const month_length_case month_lengths[] = {
    {"1995/02/10 12:00:00", 28}, {"1996/02/10 12:00:00", 29}, {"2000/02/01 00:00:00", 29},
    {"2100/02/01 00:00:00", 28}, {"1995/04/30 23:59:59", 30}, {"1996/04/01 00:00:00", 30},
    {"1995/01/31 23:59:59", 31}, {"1995/02/01 00:00:00", 28}, {"1995/12/31 23:59:59", 31},
};

INSTANTIATE_TEST_SUITE_P(Zones, MonthLength,
                         ::testing::Combine(::testing::Values(std::string("UTC"), std::string("Europe/Berlin"),
                                                              std::string("America/New_York")),
                                            ::testing::ValuesIn(month_lengths)));

TEST(LocalDays, StepByCalendarDaysAcrossDaylightSavingTime)
{
    set_tz("Europe/Berlin");
    // 29 March 2026 has 23 hours, 25 October 2026 has 25.
    EXPECT_EQ(local_text(add_local_days(local_moment(2026, 3, 28, 10, 30), 1)), "2026/03/29 10:30:00");
    // Going back a fixed 24 hours from here would end at 23:00 on the 28th, as the 29th is one
    // hour short.
    EXPECT_EQ(local_text(add_local_days(local_moment(2026, 3, 30, 0, 0), -1)), "2026/03/29 00:00:00");
    EXPECT_EQ(local_text(add_local_days(local_moment(2026, 10, 25, 0, 0), 1)), "2026/10/26 00:00:00");
    // This moment lies 24:59:59 after midnight. Subtracting only its clock time of 23:59:59 would
    // give 01:00, not the start of the day.
    EXPECT_EQ(local_text(local_day_start(local_moment(2026, 10, 25, 23, 59, 59))), "2026/10/25 00:00:00");
    EXPECT_EQ(local_text(local_day_start(local_moment(2026, 3, 29, 12, 0))), "2026/03/29 00:00:00");
}

// The Sunday-first number 0 becomes 6 and 1 becomes 0. The loop then checks that the two functions
// undo each other for all seven days.
TEST(Weekdays, MondayFirstIndexRoundTrips)
{
    EXPECT_EQ(monday_index(0), 6);
    EXPECT_EQ(monday_index(1), 0);
    for (int w = 0; w < 7; ++w)
        EXPECT_EQ(wday_of_monday_index(monday_index(w)), w);
}

}  // namespace
