// Exclusions of a recurring event (EXDATE, EXRULE) through `dravix import`:
// what the import says and what the calendar holds afterwards, also where
// the exclusions remove every occurrence the expansion reaches, and where
// they are written in another kind of time than the start. A series held
// whole keeps its EXDATEs as its exclusions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "format/calfile.h"
#include "format/ical_env.h"

namespace {

struct exclusion_case_t {
    const char* name;
    std::vector<std::string> event;   // the lines between BEGIN:VEVENT and END:VEVENT
    std::string out;                  // what the import prints
    std::vector<std::string> starts;  // of the calendar's occurrences, the first and the last when more than 4
    std::size_t held;                 // occurrences
    std::size_t series;               // recurring appointments among the appointments
};

void PrintTo(const exclusion_case_t& c, std::ostream* os)
{
    *os << c.name;
}

// EXDATE lines for the first n minutes from 2024/01/01 00:00 UTC, 100 to a
// line.
std::vector<std::string> excluded_minutes(int n)
{
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        const std::time_t t = 1704067200 + i * 60L;
        std::tm f{};
        gmtime_r(&t, &f);
        char buf[20];
        std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &f);
        if (i % 100 == 0)
            lines.push_back("EXDATE:");
        else
            lines.back() += ",";
        lines.back() += buf;
    }
    return lines;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> EVERY_MINUTE = {"DTSTART:20240101T000000Z", "RRULE:FREQ=MINUTELY", "SUMMARY:x"};

const exclusion_case_t exclusion_cases[] = {
    {"ExruleRemovesAll",
     with(EVERY_MINUTE, {"EXRULE:FREQ=MINUTELY"}),
     "Added 0 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n"
     "Not imported: \"x\" at line 2: its exclusions remove every occurrence that was expanded.\n",
     {},
     0,
     0},
    // An RDATE that no series holds: the rule is expanded.
    {"ExdatesRemoveTheFirstTenThousand",
     with(with(EVERY_MINUTE, {"RDATE:20300101T000000Z"}), excluded_minutes(ICAL_MAX_OCCURRENCES)),
     "Added 10000 appointments.\nIgnored 0 appointments.\nExpanded 1 recurring events.\n"
     "Partly imported: \"x\" at line 2: expanded to 2024/01/14, 10000 occurrences; the rest was left out.\n",
     // Minutes 10000 to 19999, in Berlin.
     {"2024/01/07 23:40:00", "2024/01/14 22:19:00"},
     10000,
     0},
    {"ExdatesRemoveAllButDtstart",
     with({"DTSTART:20231231T235900Z", "RRULE:FREQ=MINUTELY;UNTIL=20240101T010000Z", "SUMMARY:x"},
          excluded_minutes(61)),
     "Added 1 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n",
     {"2024/01/01 00:59:00"},
     1,
     1},
    {"ExruleOfEveryOtherMinute",
     {"DTSTART:20240101T000000Z", "RRULE:FREQ=MINUTELY;COUNT=5", "EXRULE:FREQ=MINUTELY;INTERVAL=2", "SUMMARY:x"},
     "Added 2 appointments.\nIgnored 0 appointments.\nExpanded 1 recurring events.\n",
     {"2024/01/01 01:01:00", "2024/01/01 01:03:00"},
     2,
     0},
    {"ExruleOfSecondsCannotReachTheHours",
     {"DTSTART:20240101T000000Z", "RRULE:FREQ=HOURLY;COUNT=10", "EXRULE:FREQ=SECONDLY", "SUMMARY:x"},
     "Added 0 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n"
     "Not imported: \"x\" at line 2: its recurrence takes too many steps to expand.\n",
     {},
     0,
     0},
    // Exclusions and dates of another kind than the start count as its
    // kind: the same wall-clock time.
    {"UtcExdatesOfAFloatingSeries",
     {"DTSTART:20240401T010000", "RRULE:FREQ=DAILY;COUNT=5", "EXDATE:20240402T010000Z,20240404T010000Z", "SUMMARY:x"},
     "Added 1 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n",
     {"2024/04/01 01:00:00", "2024/04/03 01:00:00", "2024/04/05 01:00:00"},
     3,
     1},
    {"FloatingExdateOfAZonedSeries",
     {"DTSTART;TZID=America/New_York:20240401T090000", "RRULE:FREQ=DAILY;COUNT=3", "EXDATE:20240402T090000",
      "SUMMARY:x"},
     "Added 1 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n",
     {"2024/04/01 15:00:00", "2024/04/03 15:00:00"},
     2,
     1},
    {"UtcRdateOfAFloatingSeries",
     {"DTSTART:20240401T010000", "RRULE:FREQ=DAILY;COUNT=2", "RDATE:20240410T010000Z", "SUMMARY:x"},
     "Added 3 appointments.\nIgnored 0 appointments.\nExpanded 1 recurring events.\n",
     {"2024/04/01 01:00:00", "2024/04/02 01:00:00", "2024/04/10 01:00:00"},
     3,
     0},
    // A UTC start with an EXDATE in a zone: both are moments.
    {"ZonedExdateOfAUtcSeries",
     {"DTSTART:20240401T070000Z", "RRULE:FREQ=DAILY;COUNT=3", "EXDATE;TZID=Europe/Berlin:20240402T090000", "SUMMARY:x"},
     "Added 1 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n",
     {"2024/04/01 09:00:00", "2024/04/03 09:00:00"},
     2,
     1},
};

class IcalExclusion : public ical_test_c, public ::testing::WithParamInterface<exclusion_case_t> {};

TEST_P(IcalExclusion, ImportSaysAndHolds)
{
    const exclusion_case_t& c = GetParam();
    const std::string calendar = path("c.dvx");
    ASSERT_EQ(run({"new", calendar}).code, 0);
    const std::string file = write_file("in.ics", ical_lines(with(with({"BEGIN:VCALENDAR", "BEGIN:VEVENT"}, c.event),
                                                                  {"END:VEVENT", "END:VCALENDAR"})));
    const run_result r = run({"import", calendar, file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);

    calendar_c book;
    ASSERT_EQ(read_book_file(calendar, book), 0);
    EXPECT_EQ(book.repeating.size(), c.series);
    std::vector<std::string> starts = occurrence_starts(book, 1, FOREVER);
    EXPECT_EQ(starts.size(), c.held);
    if (starts.size() > 4)
        starts = {starts.front(), starts.back()};
    EXPECT_EQ(starts, c.starts);
}

INSTANTIATE_TEST_SUITE_P(Cases, IcalExclusion, ::testing::ValuesIn(exclusion_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
