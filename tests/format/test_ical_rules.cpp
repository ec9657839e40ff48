// Rules of hours and minutes whose BY parts limit them, against the
// occurrences RFC 5545 gives, written out (UTC; the clock at 2024/01/15).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/ical_env.h"

namespace {

// One event to import and its whole result. name becomes part of the test's name, so it may hold
// letters and digits only.
struct rule_case_t {
    const char* name;
    const char* dtstart;
    const char* rule;
    // Compared as a list, so order and number count as well as the moments. The texts are local
    // time, which equals DTSTART's clock only under UTC.
    std::vector<std::string> starts;
};

void PrintTo(const rule_case_t& c, std::ostream* os)
{
    *os << c.name;
}

// Rows are traced from DTSTART. Every 7 minutes from 09:00 meets minute 0 or 30 again only after
// 210 minutes (30 steps), at 12:30, and after 420, at 16:00. In the last row 09:40 on 1 June is
// past UNTIL, so 09:20 ends it. A DTSTART that the BY parts would leave out still stands first and
// uses up one of COUNT.
const rule_case_t rule_cases[] = {
    {"HoursOfTheDay",
     "20240531T123000Z",
     "FREQ=HOURLY;COUNT=7;BYHOUR=9,12,17",
     {"2024/05/31 12:30:00", "2024/05/31 17:30:00", "2024/06/01 09:30:00", "2024/06/01 12:30:00", "2024/06/01 17:30:00",
      "2024/06/02 09:30:00", "2024/06/02 12:30:00"}},
    // Every four hours meets the hours listed at 12:30 only.
    {"HoursOfTheDayKeepTheInterval",
     "20240531T123000Z",
     "FREQ=HOURLY;INTERVAL=4;COUNT=4;BYHOUR=9,12,17",
     {"2024/05/31 12:30:00", "2024/06/01 12:30:00", "2024/06/02 12:30:00", "2024/06/03 12:30:00"}},
    {"MinutesOfTheHourKeepTheInterval",
     "20240531T090000Z",
     "FREQ=MINUTELY;INTERVAL=7;COUNT=3;BYMINUTE=0,30",
     {"2024/05/31 09:00:00", "2024/05/31 12:30:00", "2024/05/31 16:00:00"}},
    // DTSTART, a Friday, counts as the first.
    {"Weekday",
     "20240531T220000Z",
     "FREQ=HOURLY;COUNT=3;BYDAY=SA",
     {"2024/05/31 22:00:00", "2024/06/01 00:00:00", "2024/06/01 01:00:00"}},
    {"HourAndMinutes",
     "20240531T101500Z",
     "FREQ=MINUTELY;COUNT=4;BYHOUR=10;BYMINUTE=15,45",
     {"2024/05/31 10:15:00", "2024/05/31 10:45:00", "2024/06/01 10:15:00", "2024/06/01 10:45:00"}},
    {"LastDayOfTheMonth",
     "20240630T220000Z",
     "FREQ=HOURLY;COUNT=3;BYMONTHDAY=-1",
     {"2024/06/30 22:00:00", "2024/06/30 23:00:00", "2024/07/31 00:00:00"}},
    // BYMINUTE makes more of each hour, BYMONTH limits them.
    {"MonthWithMinutesOfTheHour",
     "20240630T230000Z",
     "FREQ=HOURLY;COUNT=3;BYMONTH=7;BYMINUTE=0,30",
     {"2024/06/30 23:00:00", "2024/07/01 00:00:00", "2024/07/01 00:30:00"}},
    {"DayOfTheYearUntil",
     "20241231T230000Z",
     "FREQ=HOURLY;BYYEARDAY=1;UNTIL=20250101T020000Z",
     {"2024/12/31 23:00:00", "2025/01/01 00:00:00", "2025/01/01 01:00:00", "2025/01/01 02:00:00"}},
    {"HourOfMinutesUntil",
     "20240531T084000Z",
     "FREQ=MINUTELY;INTERVAL=20;BYHOUR=9;UNTIL=20240601T093000Z",
     {"2024/05/31 08:40:00", "2024/05/31 09:00:00", "2024/05/31 09:20:00", "2024/05/31 09:40:00", "2024/06/01 09:00:00",
      "2024/06/01 09:20:00"}},
};

// ical_test_c is already a gtest fixture, so the parameter comes from WithParamInterface:
// TestWithParam would bring in a second ::testing::Test base.
class IcalRule : public ical_test_c, public ::testing::WithParamInterface<rule_case_t> {
protected:
    void SetUp() override
    {
        // The base goes first, so that nothing it sets can replace the zone chosen below.
        ical_test_c::SetUp();
        set_tz("UTC");
    }
};

TEST_P(IcalRule, GivesTheseOccurrences)
{
    const rule_case_t& c = GetParam();
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(ical_lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", std::string("DTSTART:") + c.dtstart,
                                      std::string("RRULE:") + c.rule, "SUMMARY:r", "END:VEVENT", "END:VCALENDAR"}),
                          book, state),
              0)
        << state.ascii_error;
    std::vector<std::string> starts;
    for (const one_time_appointment_c* a : book.onetime)
        starts.push_back(local_text(a->start()));
    EXPECT_EQ(starts, c.starts);
    // Rules limited in this way arrive as separate one-time appointments, with no series left
    // beside them.
    EXPECT_EQ(book.repeating.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IcalRule, ::testing::ValuesIn(rule_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
