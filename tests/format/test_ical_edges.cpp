// Odd and hostile shapes of the recurrence forms: rules a series cannot
// hold as written, overrides that name nothing or the same occurrence
// twice, dates with zones or ending before they start, counts of nothing
// or of billions, a fifth weekday most months lack. Each is read without
// harm into what the table says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "format/ical_env.h"

namespace {

struct edge_case_t {
    const char* name;
    std::vector<std::string> events;  // the lines inside VCALENDAR, from line 3 on
    std::string message;              // import_message, or the error of a refused file
    std::size_t series;
    std::vector<std::string> starts;  // the occurrences in 2024, the first six
};

void PrintTo(const edge_case_t& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> WEEKLY = {"BEGIN:VEVENT", "UID:s", "DTSTART;TZID=Europe/Berlin:20240304T100000",
                                         "RRULE:FREQ=WEEKLY;COUNT=4", "SUMMARY:Weekly"};
const char* const WEEKLY_STARTS[] = {"2024/03/04 10:00:00", "2024/03/11 10:00:00", "2024/03/18 10:00:00",
                                     "2024/03/25 10:00:00"};

std::vector<std::string> override_of(const std::string& id, const std::string& start, const std::string& summary,
                                     std::vector<std::string> more = {})
{
    return with(with({"BEGIN:VEVENT", "UID:s", id, "DTSTART;TZID=Europe/Berlin:" + start, "SUMMARY:" + summary}, more),
                {"END:VEVENT"});
}

const std::string HELD = "Ignored 0 appointments.\nExpanded 0 recurring events.";

const edge_case_t edge_cases[] = {
    {"WeekdayThatIsNone",
     {"BEGIN:VEVENT", "DTSTART:20240304T090000Z", "RRULE:FREQ=WEEKLY;BYDAY=XX,MO", "END:VEVENT"},
     "Error reading calendar at line 5\nThe value of RRULE cannot be read: FREQ=WEEKLY;BYDAY=XX,MO",
     0,
     {}},
    {"NinthMonday",
     {"BEGIN:VEVENT", "DTSTART:20240304T090000Z", "RRULE:FREQ=MONTHLY;BYDAY=9MO", "SUMMARY:x", "END:VEVENT"},
     "Added 0 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n"
     "Not imported: \"x\" at line 3: libical cannot expand its recurrence.",
     0,
     {}},
    {"CountOfNothing",
     {"BEGIN:VEVENT", "DTSTART:20240304T090000Z", "RRULE:FREQ=WEEKLY;COUNT=0", "END:VEVENT"},
     "Error reading calendar at line 5\nThe value of RRULE cannot be read: FREQ=WEEKLY;COUNT=0",
     0,
     {}},
    // More than the calendar's years hold: it ends with them.
    {"CountOfBillions",
     {"BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240304T100000", "RRULE:FREQ=WEEKLY;BYDAY=MO,TH;COUNT=2147483647",
      "SUMMARY:x", "END:VEVENT"},
     "Added 1 appointments.\n" + HELD,
     1,
     {"2024/03/04 10:00:00", "2024/03/07 10:00:00", "2024/03/11 10:00:00", "2024/03/14 10:00:00", "2024/03/18 10:00:00",
      "2024/03/21 10:00:00"}},
    // Five Wednesdays: January, May, July, October of 2024.
    {"FifthWednesday",
     {"BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240131T070000", "RRULE:FREQ=MONTHLY;BYDAY=5WE", "END:VEVENT"},
     "Added 1 appointments.\n" + HELD,
     1,
     {"2024/01/31 07:00:00", "2024/05/29 07:00:00", "2024/07/31 07:00:00", "2024/10/30 07:00:00"}},
    // Weeks from Sunday every other week put the Sunday and the Monday
    // after it together, which weeks from Monday do not: expanded.
    {"WeeksFromSunday",
     {"BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240303T100000",
      "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=SU,MO;WKST=SU", "END:VEVENT"},
     "Added 4 appointments.\nIgnored 0 appointments.\nExpanded 1 recurring events.",
     0,
     {"2024/03/03 10:00:00", "2024/03/04 10:00:00", "2024/03/17 10:00:00", "2024/03/18 10:00:00"}},
    // ... where days on one side of the week's start stay a series.
    {"WeeksFromSundayOnWeekdays",
     {"BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240304T100000",
      "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=MO,FR;WKST=SU", "END:VEVENT"},
     "Added 1 appointments.\n" + HELD,
     1,
     {"2024/03/04 10:00:00", "2024/03/08 10:00:00", "2024/03/18 10:00:00", "2024/03/22 10:00:00"}},
    // The nth weekday of the year, which no series holds.
    {"TwentiethMondayOfTheYear",
     {"BEGIN:VEVENT", "DTSTART;TZID=Europe/Berlin:20240513T070000", "RRULE:FREQ=YEARLY;BYDAY=20MO;COUNT=2",
      "END:VEVENT"},
     "Added 2 appointments.\nIgnored 0 appointments.\nExpanded 1 recurring events.",
     0,
     {"2024/05/13 07:00:00"}},
    {"RecurrenceIdWithoutSeries",
     {"BEGIN:VEVENT", "UID:o", "RECURRENCE-ID;TZID=Europe/Berlin:20240311T100000",
      "DTSTART;TZID=Europe/Berlin:20240311T150000", "END:VEVENT"},
     "Added 1 appointments.\n" + HELD,
     0,
     {"2024/03/11 15:00:00"}},
    {"OverrideOfAnExcludedOccurrence",
     with(with(WEEKLY, {"EXDATE;TZID=Europe/Berlin:20240311T100000", "END:VEVENT"}),
          override_of("RECURRENCE-ID;TZID=Europe/Berlin:20240311T100000", "20240311T150000", "Moved")),
     "Added 2 appointments.\n" + HELD,
     1,
     {"2024/03/04 10:00:00", "2024/03/11 15:00:00", "2024/03/18 10:00:00", "2024/03/25 10:00:00"}},
    {"TheSameOccurrenceOverriddenTwice",
     with(with(with(WEEKLY, {"END:VEVENT"}),
               override_of("RECURRENCE-ID;TZID=Europe/Berlin:20240311T100000", "20240311T150000", "Moved")),
          override_of("RECURRENCE-ID;TZID=Europe/Berlin:20240311T100000", "20240311T170000", "Again")),
     "Added 2 appointments.\n" + HELD +
         "\nNot imported: \"Again\" at line 15: another event already changes the occurrence it changes.",
     1,
     {"2024/03/04 10:00:00", "2024/03/11 15:00:00", "2024/03/18 10:00:00", "2024/03/25 10:00:00"}},
    // An override of no occurrence is an appointment of its own.
    {"OverrideOfNoOccurrence",
     with(with(WEEKLY, {"END:VEVENT"}),
          override_of("RECURRENCE-ID;TZID=Europe/Berlin:20240312T100000", "20240312T150000", "Nowhere")),
     "Added 2 appointments.\n" + HELD,
     1,
     {"2024/03/04 10:00:00", "2024/03/11 10:00:00", "2024/03/12 15:00:00", "2024/03/18 10:00:00",
      "2024/03/25 10:00:00"}},
    {"CancelledOccurrence",
     with(with(WEEKLY, {"END:VEVENT"}), override_of("RECURRENCE-ID;TZID=Europe/Berlin:20240318T100000",
                                                    "20240318T100000", "Off", {"STATUS:CANCELLED"})),
     "Added 1 appointments.\nIgnored 1 appointments.\nExpanded 0 recurring events.",
     1,
     {WEEKLY_STARTS[0], WEEKLY_STARTS[1], WEEKLY_STARTS[3]}},
    {"ThisAndEveryLaterOccurrence",
     with(with(WEEKLY, {"END:VEVENT"}),
          override_of("RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20240318T100000", "20240318T110000",
                      "Later")),
     "Added 2 appointments.\n" + HELD +
         "\nPartly imported: \"Later\" at line 9: its change of every later occurrence (RANGE=THISANDFUTURE) was "
         "made to this one alone.",
     1,
     {WEEKLY_STARTS[0], WEEKLY_STARTS[1], "2024/03/18 11:00:00", WEEKLY_STARTS[3]}},
    // A date has no zone: the TZID is passed over.
    {"DateWithAZone",
     {"BEGIN:VEVENT", "DTSTART;VALUE=DATE;TZID=America/New_York:20240315", "END:VEVENT"},
     "Added 1 appointments.\n" + HELD,
     0,
     {"2024/03/15 00:00:00"}},
    {"DatesThatEndBeforeTheyStart",
     {"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240315", "DTEND;VALUE=DATE:20240310", "END:VEVENT"},
     "Added 1 appointments.\n" + HELD,
     0,
     {"2024/03/15 00:00:00"}},
    // An all-day occurrence moved to the next day, by dates.
    {"AllDayOccurrenceMoved",
     {"BEGIN:VEVENT", "UID:d", "DTSTART;VALUE=DATE:20240322", "RRULE:FREQ=WEEKLY;COUNT=3", "END:VEVENT", "BEGIN:VEVENT",
      "UID:d", "RECURRENCE-ID;VALUE=DATE:20240329", "DTSTART;VALUE=DATE:20240330", "END:VEVENT"},
     "Added 2 appointments.\n" + HELD,
     1,
     {"2024/03/22 00:00:00", "2024/03/30 00:00:00", "2024/04/05 00:00:00"}},
};

class IcalEdge : public ical_test_c, public ::testing::WithParamInterface<edge_case_t> {};

TEST_P(IcalEdge, IsReadWithoutHarm)
{
    const edge_case_t& c = GetParam();
    calendar_c book;
    import_state_t state;
    const int failed =
        import_text(ical_lines(with(with({"BEGIN:VCALENDAR", "VERSION:2.0"}, c.events), {"END:VCALENDAR"})), book,
                    state);
    EXPECT_EQ(failed ? state.ascii_error : import_message(state), c.message);
    EXPECT_EQ(book.repeating.size(), c.series);
    EXPECT_EQ(occurrence_starts(book, local_moment(2024, 1, 1, 0), local_moment(2024, 12, 31, 23), 6), c.starts);
    // What was read is written and read again as it was.
    std::ostringstream out;
    ASSERT_EQ(write_ical(out, book), 0);
    calendar_c back;
    import_state_t again;
    ASSERT_EQ(import_text(out.str(), back, again), 0) << again.ascii_error;
    EXPECT_EQ(occurrence_starts(back, local_moment(2024, 1, 1, 0), local_moment(2024, 12, 31, 23), 6), c.starts);
}

INSTANTIATE_TEST_SUITE_P(Cases, IcalEdge, ::testing::ValuesIn(edge_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

using IcalAllDay = ical_test_c;

// The days of an event on a DATE: DTEND's date or a DURATION of days, at
// least one; an end of hours makes it a timed one.
TEST_F(IcalAllDay, Lengths)
{
    const struct {
        const char* end;
        bool all_day;
        std::int32_t duration;
    } cases[] = {
        {"DTEND;VALUE=DATE:20240318", true, 3 * 86400},
        {"DTEND;VALUE=DATE:20240310", true, 86400},
        {"DTEND;VALUE=DATE:20240315", true, 86400},
        {"DURATION:P2W", true, 14 * 86400},
        {"DURATION:P0D", true, 86400},
        {"X-NO-END:", true, 86400},
        {"DURATION:PT12H", false, 12 * 3600},
        {"DTEND:20240315T120000Z", false, 13 * 3600},
    };
    for (const auto& c : cases) {
        calendar_c book;
        import_state_t state;
        ASSERT_EQ(import_text(ical_lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240315", c.end,
                                          "END:VEVENT", "END:VCALENDAR"}),
                              book, state),
                  0)
            << c.end << state.ascii_error;
        ASSERT_EQ(book.onetime.size(), 1u) << c.end;
        const one_time_appointment_c& r = *book.onetime.front();
        EXPECT_EQ(local_text(r.start()), "2024/03/15 00:00:00") << c.end;
        EXPECT_EQ(r.all_day(), c.all_day) << c.end;
        EXPECT_EQ(r.duration(), c.duration) << c.end;
    }
}

}  // namespace

namespace {

using IcalBoundedExpansion = ical_test_c;

// A rule with an end is expanded to it, however far beyond the horizon
// (five years after the import) that lies.
TEST_F(IcalBoundedExpansion, GoesToTheRulesEnd)
{
    const std::string text = ical_lines(
        {"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240229", "RRULE:FREQ=YEARLY;COUNT=4",
         "SUMMARY:Leap day", "END:VEVENT", "BEGIN:VEVENT", "DTSTART:20240116T090000Z", "DURATION:PT30M",
         "RRULE:FREQ=DAILY;BYHOUR=9,15;UNTIL=20331231T235959Z", "SUMMARY:Twice a day", "END:VEVENT", "END:VCALENDAR"});
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    // 4 leap days; 2 a day from 16 January 2024 to the end of 2033.
    EXPECT_EQ(import_message(state), "Added 7280 appointments.\nIgnored 0 appointments.\nExpanded 2 recurring events.");
    std::vector<std::string> leap_days, last;
    for (const one_time_appointment_c* r : book.onetime) {
        if (r->summary() == "Leap day")
            leap_days.push_back(local_text(r->start()));
        else
            last = {local_text(r->start())};
    }
    EXPECT_EQ(leap_days, (std::vector<std::string>{"2024/02/29 00:00:00", "2028/02/29 00:00:00", "2032/02/29 00:00:00",
                                                   "2036/02/29 00:00:00"}));
    EXPECT_EQ(last, std::vector<std::string>{"2033/12/31 16:00:00"});
}

}  // namespace
