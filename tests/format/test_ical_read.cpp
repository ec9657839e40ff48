// Reading iCalendar files: the hand-written fixtures (shapes of RFC 5545's
// examples and of what calendar programs write) and what each becomes, the
// details of the mapping, and the command line's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "format/calfile.h"
#include "format/ical_env.h"

namespace {

// Short names keep the rows of the tables below narrow. The event cases show how an iCalendar
// PRIORITY maps onto them: 4 becomes H, 6 becomes L, and 0 becomes M, the same as no PRIORITY at
// all.
constexpr std::int16_t H = PRIORITY_HIGH, M = PRIORITY_MEDIUM, L = PRIORITY_LOW;
constexpr std::int16_t OPEN = STATUS_OPEN, PROGRESS = STATUS_IN_PROGRESS, CLOSED = STATUS_CLOSED,
                       CANCELLED = STATUS_CANCELLED;

// The whole expected result of reading one file. Every list is compared entry by entry with its
// order, so a row must give one-time appointments and series by rising start, and the notes in the
// order they are reported. In these rows `added` is the number of one-time appointments plus the
// number of series, and each occurrence of an expanded series counts as one appointment.
struct fixture_case_t {
    const char* file;
    int added;
    int ignored;
    int expanded;
    std::vector<std::string> notes;
    std::vector<app_view_t> onetime;
    std::vector<series_view_t> series;
    // Runs parallel to `series`: entry i describes the rule of series i, and a series with nothing
    // special to tell has an empty string. A new series in a row therefore needs an entry here
    // too.
    std::vector<std::string> forms;  // series_form of each series
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// the type. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const fixture_case_t& c, std::ostream* os)
{
    *os << c.file;
}

// Builds an expected appointment from its start in local time and its duration in seconds. The
// defaults are what an event gets that says nothing else: a notice lead of 1800 seconds, medium
// priority, open, no comments.
app_view_t at(const char* start, std::int32_t duration, const char* summary, std::int32_t lead = 1800,
              std::int16_t priority = M, std::int16_t status = OPEN, const char* comments = "")
{
    // The braces fill the view in its own field order, where the comments come before priority and
    // status. The parameters have another order so that the rarely given comments can stay last.
    return {start, duration, lead, summary, comments, priority, status};
}

template <class T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Durations are elapsed seconds for events with a time of day. "Across the change of clocks"
// starts at 01:30 and lasts 3600 seconds, which ends at 03:30 on the clock; "Long autumn night"
// lasts seven hours from midnight but ends at 06:00, as the clocks go back in between. The budget
// event's 56 days and two hours run from 2007/05/14 13:00 to 2007/07/09 15:00. Whole-day events
// count 86400 seconds for each day, whatever the clocks do.
const fixture_case_t fixture_cases[] = {
    {"rfc_examples.ics",
     5,
     0,
     0,
     {"Not imported: the VJOURNAL at line 50: it is no event or to-do."},
     {at("1997/09/03 18:30:00", 9000, "Annual Employee Review"),
      at("2007/05/01 00:00:00", 86400, "Submit Quebec Income Tax Return for 2006"),
      at("2007/05/14 13:00:00", 56 * 86400 + 7200, "Submit Revised Internal Budget", 1800, H),
      at("2007/06/28 00:00:00", 11 * 86400, "Festival International de Jazz de Montreal")},
     {{at("1997/11/02 00:00:00", 86400, "Our Blissful Anniversary"), UNIT_YEAR, 1, "FOREVER"}},
     {"all day"}},

    // New York is six hours behind, five in the weeks when only America
    // has changed its clocks.
    {"zones.ics",
     11,
     0,
     1,
     {"Not imported: \"Nowhere\" at line 106: its time zone \"Mars/Olympus_Mons\" is unknown."},
     {at("2024/03/04 15:00:00", 1800, "Weekly call from New York"),
      at("2024/03/11 14:00:00", 1800, "Weekly call from New York"),
      at("2024/03/18 14:00:00", 1800, "Weekly call from New York"),
      at("2024/03/25 14:00:00", 1800, "Weekly call from New York"),
      at("2024/03/31 01:30:00", 3600, "Across the change of clocks"),
      at("2024/04/01 15:00:00", 1800, "Weekly call from New York"), at("2024/06/12 08:00:00", 3600, "Berlin breakfast"),
      at("2024/06/12 15:00:00", 3600, "New York call"), at("2024/07/01 12:00:00", 3600, "Floating lunch"),
      at("2024/10/27 00:00:00", 7 * 3600, "Long autumn night")},
     // A zone of the file's own, under a name of its own, that agrees with
     // local time: the series stays one.
     {{at("2024/01/08 10:00:00", 3600, "Team meeting"), UNIT_WEEK, 1, "2024/07/01 00:00:00"}},
     {""}},

    // What a series holds stays one: weekday sets, the last Friday, an
    // EXDATE, a COUNT and a moved occurrence.
    {"recurrence.ics",
     12,
     1,
     1,
     {},
     // The 31st of every month is in a month of 31 days alone; its days
     // are whole days, 23 hours on the day the clocks go forward.
     {at("2024/01/31 00:00:00", 86400, "End of the month"), at("2024/03/31 00:00:00", 86400, "End of the month"),
      at("2024/05/07 14:00:00", 1800, "Standup (moved)"), at("2024/05/31 00:00:00", 86400, "End of the month")},
     {// From 1950: the series begins with its first year the calendar holds.
      {at("1970/06/15 00:00:00", 86400, "Birthday"), UNIT_YEAR, 1, "FOREVER"},
      {at("2024/01/01 07:30:00", 900, "Run"), UNIT_DAY, 2, "FOREVER"},
      // COUNT=3 ends with the third occurrence.
      {at("2024/01/15 12:00:00", 3600, "Monthly lunch"), UNIT_MONTH, 1, "2024/03/15 12:00:00"},
      {at("2024/01/26 16:00:00", 3600, "Last Friday"), UNIT_MONTH, 1, "2024/04/26 16:00:00"},
      {at("2024/03/04 09:00:00", 1800, "Monday Wednesday Friday"), UNIT_WEEK, 1, "2024/03/16 00:59:59"},
      {at("2024/04/02 18:00:00", 3600, "Choir"), UNIT_WEEK, 1, "2024/04/23 18:00:00"},
      {at("2024/05/06 10:00:00", 900, "Standup"), UNIT_DAY, 1, "2024/05/08 10:00:00"},
      {at("2028/12/05 09:00:00", 3600, "Tuesday and Thursday"), UNIT_WEEK, 1, "FOREVER"}},
     {"all day", "", "ends after 3", "monthly -1FR; ends after 4", "weekly MO,WE,FR",
      "ends after 4; except 2024/04/09 18:00:00", "ends after 3; except 2024/05/07 10:00:00", "weekly TU,TH"}},

    {"alarms_texts.ics",
     7,
     0,
     0,
     {},
     {at("2024/03/01 10:00:00", 2700, "Dentist", 900),
      // The absolute trigger and the one after the end pass; -P1D counts.
      at("2024/03/02 00:00:00", 86400, "Grandma's birthday", 86400),
      at("2024/03/03 16:00:00", 3600, "Review, part two; with notes", 1800, H, OPEN,
         "Bring: the plan, the budget; and a pen.\r\nSecond line with a fold\r\n"
         "Third line\\with a backslash and a tab fold"),
      at("2024/03/04 16:00:00", 3600, "Caf\u00e9 mit J\u00fcrgen \u2013 \u6771\u4eac", 1800, L),
      at("2024/03/05 18:00:00", 0, "Tax return", 1800, M, CLOSED),
      at("2024/03/06 09:00:00", 4 * 3600, "Painting", 1800, L, PROGRESS),
      at("2024/03/07 09:00:00", 0, "Cancelled but kept", 1800, M, CANCELLED)},
     {},
     {}},
};

// The first base brings the test environment and the helpers for finding fixture files, the second
// only adds GetParam. WithParamInterface is used instead of TestWithParam because the latter would
// bring in ::testing::Test a second time.
class IcalFixture : public ical_test_c, public ::testing::WithParamInterface<fixture_case_t> {};

TEST_P(IcalFixture, BecomesTheseAppointments)
{
    const fixture_case_t& c = GetParam();
    calendar_c book;
    import_state_t state;
    // A failed read ends the test here, with the reader's own error text, since the comparisons
    // below would only add noise about an empty book.
    ASSERT_EQ(read_ascii_file(ical_fixture(c.file), book, state), 0) << state.ascii_error;
    EXPECT_EQ(state.added_count, c.added);
    EXPECT_EQ(state.ignored_count, c.ignored);
    EXPECT_EQ(state.expanded_count, c.expanded);
    // Compares the complete list, so an unexpected extra note fails the case just as a missing one
    // does.
    EXPECT_EQ(state.not_imported, c.notes);
    EXPECT_EQ(one_time_views(book), c.onetime);
    EXPECT_EQ(series_views(book), c.series);
    EXPECT_EQ(series_forms(book), c.forms);

    // A second import finds everything there.
    import_state_t again;
    // The book is the one already filled, but the state is new, so that the counts describe the
    // second import alone.
    ASSERT_EQ(read_ascii_file(ical_fixture(c.file), book, again), 0) << again.ascii_error;
    EXPECT_EQ(again.added_count, 0);
    // What was added the first time is now a duplicate, and what was ignored then is ignored
    // again. For recurrence.ics that is 12 + 1 = 13. Occurrences of an expanded series must be
    // recognised one by one for this to hold.
    EXPECT_EQ(again.ignored_count, c.added + c.ignored);
}

// The name of each case is its file name up to the first dot, because GoogleTest allows only
// letters, digits and underscores there: "zones.ics" gives "zones". Two fixtures that differ only
// after the dot would clash, as test names must be unique.
INSTANTIATE_TEST_SUITE_P(Fixtures, IcalFixture, ::testing::ValuesIn(fixture_cases), [](const auto& p) {
    std::string n = p.param.file;
    return n.substr(0, n.find('.'));
});

using IcalRead = ical_test_c;

// Uses two neighbours in the same fixture: the first appointment takes its creation time from
// CREATED, the second has to fall back on DTSTAMP. Both are compared as local time.
TEST_F(IcalRead, CreatedComesFromCreatedElseFromDtstamp)
{
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(read_ascii_file(ical_fixture("alarms_texts.ics"), book, state), 0) << state.ascii_error;
    // Guards the two index accesses below. Positions follow the start time, so 0 is "Dentist" and
    // 1 is "Grandma's birthday", as in the fixture table.
    ASSERT_EQ(book.onetime.size(), 7u);
    EXPECT_EQ(local_text(book.onetime.at(0)->created()), "2024/01/15 11:15:00");
    EXPECT_EQ(local_text(book.onetime.at(1)->created()), "2024/02/01 09:00:00");
}

// One event in a calendar, and what it gives.
struct event_case_t {
    // Becomes part of the test's name unchanged, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    std::string bytes;  // the whole file
    // The one appointment the file must give; a case that yields none or two fails.
    app_view_t app;
};

void PrintTo(const event_case_t& c, std::ostream* os)
{
    *os << c.name;
}

// Wraps the given property lines in a calendar with a single event, so a case shows only what it
// is about. DTSTART is a parameter of its own because the zone cases replace the whole line. The
// default, 09:00 UTC on a winter day, is 10:00 in the local time of these tests.
std::string one_event(const std::vector<std::string>& lines, const std::string& start = "DTSTART:20240301T090000Z")
{
    std::vector<std::string> all = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//t//t//EN", "BEGIN:VEVENT", start};
    // The case's lines go straight after DTSTART and inside the VEVENT, in the order given, so a
    // folded line can be passed as two entries, the second beginning with a space.
    all.insert(all.end(), lines.begin(), lines.end());
    all.insert(all.end(), {"END:VEVENT", "END:VCALENDAR"});
    return ical_lines(all);
}

// An event with neither DTEND nor DURATION lasts 0 seconds. The fold case splits the two bytes of
// one character over two lines, so lines must be joined as bytes before they are taken as text.
// The cut case has 253 + 2 + 2 = 257 bytes; the first two-byte character would end at byte 255,
// and it is dropped whole rather than halved. P1D from noon on 30 March reaches noon the next day,
// 23 hours later. Some literals are split because a hex escape would swallow a following letter
// such as B or e.
const event_case_t event_cases[] = {
    {"ByteOrderMarkAndLf",
     "\xEF\xBB\xBF"
     "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nDTSTART:20240301T090000Z\n"
     "SUMMARY:Marked\nEND:VEVENT\nEND:VCALENDAR\n",
     at("2024/03/01 10:00:00", 0, "Marked")},
    {"FoldInsideACharacter",
     one_event({"SUMMARY:Gr\xC3",
                " \xBC\xC3\x9F"
                "e"}),
     at("2024/03/01 10:00:00", 0, "Gr\u00fc\u00dfe")},
    {"SummaryCutAtACharacter", one_event({"SUMMARY:" + std::string(253, 'a') + "\u00e4\u00e4"}),
     at("2024/03/01 10:00:00", 0, (std::string(253, 'a')).c_str())},
    {"SummaryOnOneLine", one_event({"SUMMARY:one\\ntwo"}), at("2024/03/01 10:00:00", 0, "one two")},
    {"EmptySummary", one_event({"SUMMARY:"}), at("2024/03/01 10:00:00", 0, "")},
    {"PriorityFour", one_event({"PRIORITY:4"}), at("2024/03/01 10:00:00", 0, "", 1800, H)},
    {"PriorityZero", one_event({"PRIORITY:0"}), at("2024/03/01 10:00:00", 0, "", 1800, M)},
    {"PrioritySix", one_event({"PRIORITY:6"}), at("2024/03/01 10:00:00", 0, "", 1800, L)},
    {"DurationOfDaysKeepsTheTimeOfDay", one_event({"DURATION:P1D"}, "DTSTART;TZID=Europe/Berlin:20240330T120000"),
     at("2024/03/30 12:00:00", 23 * 3600, "")},
    {"PropertiesNotReadMayBeBroken",
     one_event({"ATTENDEE;PARTSTAT=WHATEVER;X-ODD=\"a:b\":mailto:a@example.com", "FOO-BAR:unknown", "GEO:x;y",
                "SUMMARY:Still here"}),
     at("2024/03/01 10:00:00", 0, "Still here")},
    {"TodoWithStartOnly",
     ical_lines({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VTODO", "DTSTART:20240302T080000Z", "SUMMARY:Start",
                 "END:VTODO", "END:VCALENDAR"}),
     at("2024/03/02 09:00:00", 0, "Start")},
    {"ZoneFromTheSystemWithoutVtimezone", one_event({}, "DTSTART;TZID=America/New_York:20240612T090000"),
     at("2024/06/12 15:00:00", 0, "")},
    {"ZoneByLibicalsOwnName",
     one_event({}, "DTSTART;TZID=/freeassociation.sourceforge.net/America/New_York:20240612T090000"),
     at("2024/06/12 15:00:00", 0, "")},
};

// Same pairing of bases as IcalFixture, with single events as the parameter.
class IcalEvent : public ical_test_c, public ::testing::WithParamInterface<event_case_t> {};

TEST_P(IcalEvent, Becomes)
{
    const event_case_t& c = GetParam();
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(c.bytes, book, state), 0) << state.ascii_error;
    // Comparing with a vector of one element checks the number of appointments together with their
    // content.
    EXPECT_EQ(one_time_views(book), std::vector<app_view_t>{c.app});
    // front() is safe to write here although the list is normally empty: GoogleTest evaluates the
    // streamed message only when the expectation fails, and then there is a note.
    EXPECT_TRUE(state.not_imported.empty()) << state.not_imported.front();
}

INSTANTIATE_TEST_SUITE_P(Events, IcalEvent, ::testing::ValuesIn(event_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Notices and their moments from `from` on, as `dravix list --notice` gives
// them.
std::vector<std::string> notices_from(calendar_c& book, std::time_t from)
{
    // Walks the book's notices one search after the other and turns each into "moment summary",
    // ready to compare as text.
    std::vector<std::string> v;
    // The book keeps the state of a search between calls, so it is reset before a new walk begins.
    book.reset_search();
    std::time_t when = 0;
    // find_next returns the next appointment and writes the moment of its notice to `when`; the
    // following search starts from that moment. A null result ends the loop. The moment collected
    // is that of the notice, not the start of the appointment.
    for (std::time_t t = from; const appointment_c* r = book.find_next(t, when, true); t = when)
        v.push_back(local_text(when) + " " + std::string(r->summary()));
    return v;
}

// Only an event's own alarm raises a notice: a subscribed calendar's
// birthdays and dinners without one stay quiet. An alarm that gives no lead
// of its own keeps the default one.
TEST_F(IcalRead, OnlyAnEventWithAnAlarmRaisesANotice)
{
    calendar_c book;
    import_state_t state;
    // Three events that differ in their alarms: none at all, one ten minutes before the start, and
    // one at an absolute time, from which no lead is taken.
    const std::string bytes = ical_lines({"BEGIN:VCALENDAR",
                                          "VERSION:2.0",
                                          "PRODID:-//t//t//EN",
                                          "BEGIN:VEVENT",
                                          "UID:birthday",
                                          "DTSTART:20240301T090000Z",
                                          "SUMMARY:Birthday",
                                          "END:VEVENT",
                                          "BEGIN:VEVENT",
                                          "UID:dentist",
                                          "DTSTART:20240301T100000Z",
                                          "SUMMARY:Dentist",
                                          "BEGIN:VALARM",
                                          "ACTION:DISPLAY",
                                          "TRIGGER:-PT10M",
                                          "DESCRIPTION:Dentist",
                                          "END:VALARM",
                                          "END:VEVENT",
                                          "BEGIN:VEVENT",
                                          "UID:call",
                                          "DTSTART:20240301T120000Z",
                                          "SUMMARY:Call",
                                          "BEGIN:VALARM",
                                          "ACTION:AUDIO",
                                          "TRIGGER;VALUE=DATE-TIME:20240301T080000Z",
                                          "END:VALARM",
                                          "END:VEVENT",
                                          "END:VCALENDAR"});
    ASSERT_EQ(import_text(bytes, book, state), 0) << state.ascii_error;
    ASSERT_EQ(book.onetime.size(), 3u);
    // Dentist starts at 10:00 UTC, 11:00 local, and its own ten minutes give 10:50. Call starts at
    // 13:00 local and keeps the default 1800 seconds, which gives 12:30; its absolute 08:00 UTC
    // plays no part. Birthday must not appear, though its default lead would put it at 09:30.
    EXPECT_EQ(notices_from(book, local_moment(2024, 3, 1, 0, 0, 0)),
              (std::vector<std::string>{"2024/03/01 10:50:00 Dentist", "2024/03/01 12:30:00 Call"}));
    // The quiet one keeps the default lead for when its notice is turned on.
    const appointment_c* birthday = book.onetime.at(0);
    EXPECT_EQ(birthday->summary(), "Birthday");
    EXPECT_TRUE(birthday->no_notice());
    EXPECT_EQ(birthday->notice_lead(), 1800);
}

TEST_F(IcalRead, EqualEventsInOneFileAreAddedOnce)
{
    // The event has no UID, so the two copies can only be recognised as equal by what they hold.
    const std::string e = ical_lines({"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "SUMMARY:Twice", "END:VEVENT"});
    calendar_c book;
    import_state_t state;
    // Both copies stand in the same file, so the second must be compared with what this very
    // import has added, not only with what the book held before.
    ASSERT_EQ(import_text("BEGIN:VCALENDAR\r\n" + e + e + "END:VCALENDAR\r\n", book, state), 0);
    EXPECT_EQ(state.added_count, 1);
    EXPECT_EQ(state.ignored_count, 1);
}

// One file with a different obstacle in each component, and a good event at the end to show that
// none of them stops the import. Events that cannot be held are left out with a reason, while
// rules that cannot be followed to their end are imported in part.
TEST_F(IcalRead, EveryEventThatCannotBeHeldIsNamed)
{
    // Each event as the line its BEGIN is on.
    const std::vector<std::pair<int, std::vector<std::string>>> parts = {
        {3, {"BEGIN:VEVENT", "SUMMARY:No start", "END:VEVENT"}},
        {6, {"BEGIN:VEVENT", "DTSTART:19650301T090000Z", "SUMMARY:Too early", "END:VEVENT"}},
        {10, {"BEGIN:VEVENT", "DTSTART:20400301T090000Z", "RRULE:FREQ=YEARLY", "END:VEVENT"}},
        {14, {"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "DTEND:20990301T090000Z", "SUMMARY:Endless", "END:VEVENT"}},
        {19, {"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "RRULE:FREQ=SECONDLY", "SUMMARY:Every second", "END:VEVENT"}},
        {24,
         {"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", "SUMMARY:Never",
          "END:VEVENT"}},
        {29, {"BEGIN:VFREEBUSY", "DTSTART:20240301T090000Z", "END:VFREEBUSY"}},
        {32, {"BEGIN:VEVENT", "DTSTART:20240302T090000Z", "SUMMARY:Fine", "END:VEVENT"}},
    };
    std::vector<std::string> lines = {"BEGIN:VCALENDAR", "VERSION:2.0"};
    for (const auto& [first, part] : parts) {
        ASSERT_EQ(static_cast<int>(lines.size()) + 1, first);
        lines.insert(lines.end(), part.begin(), part.end());
    }
    lines.push_back("END:VCALENDAR");
    const std::string text = ical_lines(lines);
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    // "Every second" fills the limit of 10000 occurrences, "Never" gives its DTSTART alone and
    // "Fine" is one event: 10000 + 1 + 1.
    EXPECT_EQ(state.added_count, 2 + ICAL_MAX_OCCURRENCES);
    // Both partly imported rules count as expanded, even the one that gave a single occurrence.
    EXPECT_EQ(state.expanded_count, 2);
    // The notes follow the lines of the file. An event without a SUMMARY is called "the event".
    // 10000 occurrences a second apart, from 10:00:00, reach only 12:46:39, so the expansion still
    // ends on 2024/03/01.
    EXPECT_EQ(state.not_imported,
              (std::vector<std::string>{
                  "Not imported: \"No start\" at line 3: it has no DTSTART.",
                  "Not imported: \"Too early\" at line 6: it lies outside the years 1970 to 2037.",
                  "Not imported: the event at line 10: it lies outside the years 1970 to 2037.",
                  "Not imported: \"Endless\" at line 14: it lasts too long.",
                  "Partly imported: \"Every second\" at line 19: expanded to 2024/03/01, 10000 occurrences; the rest "
                  "was left out.",
                  // Stepped as far as an event's steps reach, its DTSTART alone.
                  "Partly imported: \"Never\" at line 24: expanded to 2024/03/01, 1 occurrence; the rest was left "
                  "out.",
                  "Not imported: the VFREEBUSY at line 29: it is no event or to-do."}));
    // Only the beginning is compared; it fixes the three count lines and that the notes follow
    // directly after them.
    EXPECT_TRUE(import_message(state).starts_with(
        "Added 10002 appointments.\nIgnored 0 appointments.\nExpanded 2 recurring events.\n"
        "Not imported: \"No start\" at line 3: it has no DTSTART.\n"));
}

TEST_F(IcalRead, TheMessageShowsTwentyNotesAndCountsTheRest)
{
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 25; ++i)
        text += "BEGIN:VJOURNAL\r\nEND:VJOURNAL\r\n";
    text += "END:VCALENDAR\r\n";
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    const std::string m = import_message(state);
    EXPECT_TRUE(
        m.starts_with("Added 0 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n"
                      "Not imported: the VJOURNAL at line 2: it is no event or to-do.\n"))
        << m;
    EXPECT_TRUE(
        m.ends_with("\nNot imported: the VJOURNAL at line 40: it is no event or to-do.\n"
                    "... and 5 more."))
        << m;
}

// Notes of the reader (no events) and of the events interleave: the
// first of all by their lines, and the count of all.
TEST_F(IcalRead, ThousandsOfNotesKeepTheirOrderAndCount)
{
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 1500; ++i)
        text += "BEGIN:VJOURNAL\r\nEND:VJOURNAL\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    // Two notes for each of the 1500 rounds. The count goes on after the list is full, so it must
    // not be taken from the size of the list.
    EXPECT_EQ(state.not_imported_count, 3000);
    // Only the first import_notes_kept notes are stored, which bounds the list for a file with
    // very many of them.
    ASSERT_EQ(state.not_imported.size(), import_notes_kept);
    EXPECT_EQ(state.not_imported[0], "Not imported: the VJOURNAL at line 2: it is no event or to-do.");
    EXPECT_EQ(state.not_imported[1], "Not imported: the event at line 4: it has no DTSTART.");
    EXPECT_EQ(state.not_imported.back(), "Not imported: the event at line 2000: it has no DTSTART.");
}

// Blank lines, a producer's stray lines and a misspelt END: each line that
// is no content line is skipped and named, the component it stands in is
// left out and named, and the rest of the file is read.
TEST_F(IcalRead, LinesThatAreNoContentLinesAreSkipped)
{
    // The numbers at the right are the line numbers the expected notes refer to; inserting a line
    // shifts every one after it. "Building B" lacks the leading space that would make it a
    // continuation of LOCATION, and "SUMMARY=Equals" has no colon.
    const std::string text = ical_lines({
        "BEGIN:VCALENDAR",           // 1
        "VERSION:2.0",               // 2
        "",                          // 3
        "a stray line",              // 4
        "BEGIN:VEVENT",              // 5
        "DTSTART:20240301T090000Z",  // 6
        "SUMMARY:Kept",              // 7
        "END:VEVENT",                // 8
        "BEGIN:VEVENT",              // 9
        "DTSTART:20240302T090000Z",  // 10
        "LOCATION:Room 4,",          // 11
        "Building B",                // 12
        "SUMMARY:Broken location",   // 13
        "END:VEVENT",                // 14
        "BEGIN:VEVENT",              // 15
        "DTSTART:20240303T090000Z",  // 16
        "SUMMARY=Equals",            // 17
        "END:VEVENT",                // 18
        "BEGIN:VEVENT",              // 19
        "DTSTART:20240304T090000Z",  // 20
        "SUMMARY:Misspelt end",      // 21
        "END:VEVNT",                 // 22
        "",                          // 23
        "BEGIN:VEVENT",              // 24
        "DTSTART:20240305T090000Z",  // 25
        "SUMMARY:Also kept",         // 26
        "END:VEVENT",                // 27
        "END:VCALENDAR",             // 28
    });
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    std::vector<std::string> summaries;
    for (const one_time_appointment_c* a : book.onetime)
        summaries.emplace_back(a->summary());
    // The event after the misspelt END is read as one of its own, so the unfinished component
    // before it does not swallow it.
    EXPECT_EQ(summaries, (std::vector<std::string>{"Kept", "Also kept"}));
    EXPECT_EQ(state.not_imported_count, 7);
    EXPECT_EQ(state.not_imported, (std::vector<std::string>{
                                      "1 line skipped at line 4: not an iCalendar content line.",
                                      "Not imported: \"Broken location\" at line 9: line 12 cannot be read.",
                                      "1 line skipped at line 12: not an iCalendar content line.",
                                      "Not imported: the event at line 15: line 17 cannot be read.",
                                      "1 line skipped at line 17: not an iCalendar content line.",
                                      "Not imported: \"Misspelt end\" at line 19: line 22 cannot be read.",
                                      "1 line skipped at line 22: not an iCalendar content line.",
                                  }));
}

// Calendars one after the other are all read; a line after a calendar that
// is no content line is skipped and named.
TEST_F(IcalRead, TextAfterTheCalendarIsSkippedAndCalendarsAfterItRead)
{
    const std::string text = ical_lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20240301T090000Z", "SUMMARY:One",
                                         "END:VEVENT", "END:VCALENDAR", "garbage", "BEGIN:VCALENDAR", "BEGIN:VEVENT",
                                         "DTSTART:20240302T090000Z", "SUMMARY:Two", "END:VEVENT", "END:VCALENDAR"});
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    EXPECT_EQ(state.added_count, 2);
    EXPECT_EQ(state.not_imported, std::vector<std::string>{"1 line skipped at line 7: not an iCalendar content line."});
}

// Text that is no iCalendar file goes through the same import, but its message ends after the
// ignored count, with neither a line about expanded events nor a closing line break. The day is
// relative, so only the counts are compared.
TEST_F(IcalRead, OtherFormatsKeepTheirMessage)
{
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text("tomorrow 10:00 Dentist\n", book, state), 0);
    EXPECT_EQ(import_message(state), "Added 1 appointments.\nIgnored 0 appointments.");
}

// The command line: the message, and a failure that names the line.
TEST_F(IcalRead, CommandLineSaysWhatWasExpandedAndWhatFailed)
{
    const std::string calendar = path("c.dvx");
    // The import below works on an existing calendar file, so one is created first.
    ASSERT_EQ(run({"new", calendar}).code, 0);
    auto r = run({"import", calendar, ical_fixture("recurrence.ics")});
    ASSERT_EQ(r.code, 0) << r.err;
    // The same counts as the recurrence.ics row of the fixture table, here through the command
    // line and its output.
    EXPECT_EQ(r.out, "Added 12 appointments.\nIgnored 1 appointments.\nExpanded 1 recurring events.\n");

    // Month 13 and day 45 make the value impossible. Unlike a missing DTSTART or a stray line,
    // which cost only the component, this fails the whole import.
    const std::string bad = write_file("bad.ics",
                                       ical_lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:20241345T000000Z",
                                                   "END:VEVENT", "END:VCALENDAR"}));
    r = run({"import", calendar, bad});
    EXPECT_EQ(r.code, 1);
    // A failed import prints no counts; everything it has to say goes to the error output, with
    // the file, the line and the value.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dravix: " + bad +
                         ": cannot read line 3\nError reading calendar at line 3\n"
                         "The value of DTSTART is no real date and time: 20241345T000000Z\n");
    calendar_c book;
    ASSERT_EQ(read_book_file(calendar, book), 0);
    // Reads the calendar back from disk: the 4 one-time appointments and 8 series of the first
    // import are there, so it was saved, and the failed import after it changed neither number.
    EXPECT_EQ(book.onetime.size() + book.repeating.size(), 12u);
}

}  // namespace
