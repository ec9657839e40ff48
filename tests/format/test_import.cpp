/*
 * Checks the import of text files end to end: a test writes a small file or takes a fixture, runs
 * read_ascii_file into a calendar_c and an import_state_t, then compares the return value, error
 * text, counts and resulting appointments. Four parameterised suites share one check routine and
 * differ in the header they put before the tested line. The remaining tests cover whole files, the
 * program's own text, length limits, refused inputs and include loops. Expected values for words
 * such as "tomorrow" hold when the current day is Wednesday 22 March 1995, so those tests need
 * that date in force.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "format/calfile.h"
#include "format/import.h"
#include "format/import_env.h"
#include "format/textfmt.h"

namespace {

const std::string timed_header = "Date\tTime\tText\tNote\tComplete\tAlarm\tUnconfirm\tDuration\n";
const std::string todo_header = "Date\tText\tNote\tComplete\tPriority\tAssign\tCategory\tDueday\tEnterday\n";

// One line of a file and what it gives: an appointment, or a stop at it.
struct line_case_t {
    // Becomes the last part of the test's name, so it must be unique within its suite and use just
    // letters, digits and underscores.
    const char* name;
    // Holds no line end; check() appends CR LF.
    std::string line;
    std::optional<app_view_t> app;  // none: the reader stops at the line
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in place of its
// default dump of the struct.
void PrintTo(const line_case_t& c, std::ostream* os)
{
    *os << c.name;
}

// Replaces the numeric suffix GoogleTest gives parameterised tests, so a failing case can be
// picked by name in a test filter.
std::string case_name(const ::testing::TestParamInfo<line_case_t>& p)
{
    return p.param.name;
}

// Joins the temporary-file helpers of import_test_c with GetParam(). The suites below are aliases
// of this class, but GoogleTest registers tests and values under the alias name, so each set of
// values runs with its own body.
class LineCase : public import_test_c, public ::testing::WithParamInterface<line_case_t> {
protected:
    // Imports a file of the header (if any) and the case's line.
    void check(const std::string& header)
    {
        const line_case_t& c = GetParam();
        // The stop is reported with a line number counted from the start of the file, so a header
        // moves the tested line from 1 to 2.
        const int line_no = header.empty() ? 1 : 2;
        calendar_c book;
        import_state_t state;
        // With CR LF after the line, a last field such as the duration "45" reads correctly just
        // when the CR is stripped first.
        const int result = read_ascii_file(write_file("in.txt", header + c.line + "\r\n"), book, state);
        if (c.app) {
            // A failed ASSERT returns from check() at once, which is why check() is void; the
            // error text shows where the reader stopped.
            ASSERT_EQ(result, 0) << state.ascii_error;
            EXPECT_EQ(state.added_count, 1);
            EXPECT_EQ(state.ignored_count, 0);
            // Comparing whole vectors also proves that nothing besides the one expected
            // appointment was added.
            EXPECT_EQ(one_time_views(book), std::vector<app_view_t>{*c.app});
        } else {
            // A stop must leave its mark in three places: result 1, a message naming the line, and
            // a book still without the half-read appointment.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(state.ascii_error, "Error reading calendar at line " + std::to_string(line_no));
            EXPECT_EQ(book.onetime.size(), 0u);
        }
    }
};

using TimedLine = LineCase;
TEST_P(TimedLine, Reads)
{
    check(timed_header);
}

// Traced for NoteAlarm: "2:30p" gives 14:30, 45 minutes become 2700 seconds, Alarm "Y" gives
// PRIORITY_HIGH and Complete "N" gives STATUS_OPEN. Notes may be absent or span several fields:
// those between the text and the first Y or N are notes, each stored with a trailing CR LF. Noon
// keeps its hour, so "12:15p" is 12:15 and not 24:15. NoComplete stops because no Y or N ends its
// notes.
INSTANTIATE_TEST_SUITE_P(
    Import, TimedLine,
    ::testing::Values(line_case_t{"NoteAlarm", "3/22/95\t2:30p\tDentist\tbring card\tN\tY\tx\t45",
                                  app_view_t{"1995/03/22 14:30:00", 2700, 1800, "Dentist", "bring card\r\n",
                                             PRIORITY_HIGH, STATUS_OPEN}},
                      line_case_t{"NoNoteNoon", "3/22/95\t12:15p\tLunch\tN\tN\tx\t60",
                                  app_view_t{"1995/03/22 12:15:00", 3600, 1800, "Lunch", "", PRIORITY_LOW,
                                             STATUS_OPEN}},
                      line_case_t{"NoDuration", "3/22/95\t9:00a\tCall\tN\tY\tx", std::nullopt},
                      line_case_t{"NoCharAfterMinutes", "3/22/95\t9:00\tCall\tN\tY\tx\t10", std::nullopt},
                      // Two note lines, runs of tabs as one separator, Complete "Y".
                      line_case_t{"TwoNotesDone", "3/23/95\t\t8:05a\tBoard\tagenda\t\tslides\tY\tN\tx\t90",
                                  app_view_t{"1995/03/23 08:05:00", 5400, 1800, "Board", "agenda\r\nslides\r\n",
                                             PRIORITY_LOW, STATUS_CLOSED}},
                      // 12 in the morning stays 12: "a" changes no hour.
                      line_case_t{"TwelveA", "3/22/95\t12:15a\tLate\tN\tN\tx\t5",
                                  app_view_t{"1995/03/22 12:15:00", 300, 1800, "Late", "", PRIORITY_LOW, STATUS_OPEN}},
                      // The conversion normalises: 2/30 is 2 March.
                      line_case_t{"Normalised", "2/30/95\t1:00p\tX\tN\tN\tx\t1",
                                  app_view_t{"1995/03/02 13:00:00", 60, 1800, "X", "", PRIORITY_LOW, STATUS_OPEN}},
                      line_case_t{"FourDigitYear", "3/22/1995\t2:30p\tDentist\tN\tY\tx\t45", std::nullopt},
                      line_case_t{"BeyondTheFileRange", "1/1/138\t2:30p\tLate\tN\tY\tx\t45", std::nullopt},
                      line_case_t{"NoComplete", "3/22/95\t2:30p\tDentist\tbring card\tlater", std::nullopt},
                      line_case_t{"NoText", "3/22/95\t2:30p", std::nullopt},
                      line_case_t{"BadDate", "3-22-95\t2:30p\tDentist\tN\tY\tx\t45", std::nullopt},
                      line_case_t{"DurationNotANumber", "3/22/95\t2:30p\tDentist\tN\tY\tx\tlong", std::nullopt},
                      // Numbers too large for any field stop the reader instead of wrapping.
                      line_case_t{"HugeHour", "3/22/95\t99999999999:00p\tX\tN\tN\tx\t1", std::nullopt},
                      line_case_t{"HugeMonth", "99999999999/22/95\t1:00p\tX\tN\tN\tx\t1", std::nullopt},
                      line_case_t{"HugeDuration", "3/22/95\t1:00p\tX\tN\tN\tx\t99999999999", std::nullopt}),
    case_name);

using TodoLine = LineCase;
TEST_P(TodoLine, Reads)
{
    check(todo_header);
}

// A to-do line has no time or duration, so the expected start is 09:00 with 3600 seconds. The
// field after Complete sets the priority: A is high, B is medium and another letter, here "c", is
// low; leaving it out stops the reader. In NoteA the fields behind the priority change nothing in
// the result: the day comes from the first field, and 3/20/95 at the end leaves no trace.
INSTANTIATE_TEST_SUITE_P(
    Import, TodoLine,
    ::testing::Values(line_case_t{"DoneB", "3/22/95\tReport\tY\tB",
                                  app_view_t{"1995/03/22 09:00:00", 3600, 1800, "Report", "", PRIORITY_MEDIUM,
                                             STATUS_CLOSED}},
                      line_case_t{"NoteA", "3/24/95\tPlan\tfirst\tsecond\tN\tA\tme\twork\t3/24/95\t3/20/95",
                                  app_view_t{"1995/03/24 09:00:00", 3600, 1800, "Plan", "first\r\nsecond\r\n",
                                             PRIORITY_HIGH, STATUS_OPEN}},
                      line_case_t{"OtherPriority", "3/25/95\tTidy\tN\tc",
                                  app_view_t{"1995/03/25 09:00:00", 3600, 1800, "Tidy", "", PRIORITY_LOW, STATUS_OPEN}},
                      line_case_t{"NoPriority", "3/22/95\tReport\tY", std::nullopt},
                      line_case_t{"FourDigitYear", "3/22/1995\tReport\tY\tB", std::nullopt}),
    case_name);

using QuotedLine = LineCase;
TEST_P(QuotedLine, Reads)
{
    check("");
}

// The third field is a duration in seconds, so "1800" stays 1800, unlike the minutes of the timed
// format. A CR inside the quotes splits the text: what stands before the first one is the summary,
// and the later pieces become the comments, joined by CR LF without one at the end. So
// "Lunch\rbring\rcoupons" gives "Lunch" and "bring\r\ncoupons". An empty duration is a stop, not
// zero.
INSTANTIATE_TEST_SUITE_P(
    Import, QuotedLine,
    ::testing::Values(
        line_case_t{"CarriageReturnInside", "\"3/22/95\",\"2:30 PM\",\"1800\",\"Review\rnotes\"",
                    app_view_t{"1995/03/22 14:30:00", 1800, 1800, "Review", "notes", PRIORITY_MEDIUM, STATUS_OPEN}},
        line_case_t{"SeveralPieces", "\"3/22/95\",\"12:05 PM\",\"60\",\"Lunch\rbring\rcoupons\"",
                    app_view_t{"1995/03/22 12:05:00", 60, 1800, "Lunch", "bring\r\ncoupons", PRIORITY_MEDIUM,
                               STATUS_OPEN}},
        // Only "PM" exactly moves the hour.
        line_case_t{"LowerCasePm", "\"3/22/95\",\"2:30 pm\",\"60\",\"Call\"",
                    app_view_t{"1995/03/22 02:30:00", 60, 1800, "Call", "", PRIORITY_MEDIUM, STATUS_OPEN}},
        line_case_t{"NoClosingQuote", "\"3/22/95\",\"2:30 PM\",\"60\",\"Call", std::nullopt},
        line_case_t{"NoDuration", "\"3/22/95\",\"2:30 PM\",\"\",\"Call\"", std::nullopt},
        line_case_t{"NoTime", "\"3/22/95\",\"soon\",\"60\",\"Call\"", std::nullopt},
        line_case_t{"OnlyADate", "\"3/22/95\"", std::nullopt},
        line_case_t{"FourDigitYear", "\"3/22/1995\",\"2:30 PM\",\"60\",\"Call\"", std::nullopt}),
    case_name);

using FreeLine = LineCase;
TEST_P(FreeLine, Reads)
{
    check("");
}

// Text after the date and time becomes the summary, and the duration is 3600 seconds as none is
// given. Counting from Wednesday 22 March 1995, "tomorrow" is the 23rd and "next Monday" the 27th.
INSTANTIATE_TEST_SUITE_P(Import, FreeLine,
                         ::testing::Values(line_case_t{"TomorrowDentist", "tomorrow 10:00 Dentist",
                                                       app_view_t{"1995/03/23 10:00:00", 3600, 1800, "Dentist", "",
                                                                  PRIORITY_MEDIUM, STATUS_OPEN}},
                                           // Words before the date are dropped.
                                           line_case_t{"DateInside", "Call Ann next Monday 9:00 about the report",
                                                       app_view_t{"1995/03/27 09:00:00", 3600, 1800, "about the report",
                                                                  "", PRIORITY_MEDIUM, STATUS_OPEN}}),
                         case_name);

// Free text holds other lines than appointments: a line without a date is
// skipped and counted as ignored, wherever it stands.
TEST_F(import_test_c, FreeTextSkipsLinesWithoutADate)
{
    struct file_case_t {
        const char* name;
        const char* text;
        std::int32_t added;
        // Counts lines with text but no date; empty lines are left out. The first case has "Things
        // to do" and "bring the card", so 2, although a blank line follows them.
        std::int32_t ignored;
    };
    const file_case_t cases[] = {
        {"first and between", "Things to do\ntomorrow 10:00 Dentist\nbring the card\n\n3/30/95 14:00 Review\n", 2, 2},
        {"last", "tomorrow 10:00 Dentist\nthat is all\n", 1, 1},
        {"none dated", "Shopping list\nmilk\r\nbread\n", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new book for each case is needed: the second case repeats the Dentist line of the
        // first, and in a shared book it would count as ignored instead of added.
        calendar_c book;
        import_state_t state;
        // Finding no date in the whole file is still a success, as the third case shows with 0
        // added and 3 ignored.
        ASSERT_EQ(read_ascii_file(write_file("in.txt", c.text), book, state), 0) << state.ascii_error;
        EXPECT_EQ(state.added_count, c.added);
        EXPECT_EQ(state.ignored_count, c.ignored);
        EXPECT_EQ(book.onetime.size(), static_cast<std::size_t>(c.added));
    }
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(read_ascii_file(write_file("in.txt", cases[0].text), book, state), 0);
    EXPECT_EQ(one_time_views(book),
              (std::vector<app_view_t>{{"1995/03/23 10:00:00", 3600, 1800, "Dentist", "", PRIORITY_MEDIUM, STATUS_OPEN},
                                       {"1995/03/30 14:00:00", 3600, 1800, "Review", "", PRIORITY_MEDIUM,
                                        STATUS_OPEN}}));
    // The message takes its numbers straight from the two counters, so the two skipped lines
    // appear in it as ignored appointments.
    EXPECT_EQ(import_message(state), "Added 2 appointments.\nIgnored 2 appointments.");
}

// The fixture files of each foreign kind, read whole.
TEST_F(import_test_c, ReadsEachKindOfFile)
{
    struct file_case_t {
        const char* file;
        std::vector<app_view_t> apps;
    };
    const file_case_t cases[] = {
        {"timed.txt",
         {{"1995/03/22 12:15:00", 3600, 1800, "Lunch", "", PRIORITY_LOW, STATUS_OPEN},
          {"1995/03/22 14:30:00", 2700, 1800, "Dentist", "bring card\r\n", PRIORITY_HIGH, STATUS_OPEN},
          {"1995/03/23 08:05:00", 5400, 1800, "Board meeting", "agenda\r\nslides\r\n", PRIORITY_LOW, STATUS_CLOSED}}},
        {"todo.txt",
         {{"1995/03/22 09:00:00", 3600, 1800, "Report", "", PRIORITY_MEDIUM, STATUS_CLOSED},
          {"1995/03/24 09:00:00", 3600, 1800, "Plan", "first step\r\nsecond step\r\n", PRIORITY_HIGH, STATUS_OPEN},
          {"1995/03/25 09:00:00", 3600, 1800, "Tidy up", "", PRIORITY_LOW, STATUS_OPEN}}},
        {"quoted.txt",
         {{"1995/03/22 14:30:00", 1800, 1800, "Review", "notes", PRIORITY_MEDIUM, STATUS_OPEN},
          {"1995/03/23 09:15:00", 3600, 1800, "Standup", "", PRIORITY_MEDIUM, STATUS_OPEN},
          {"1995/03/24 12:00:00", 600, 1800, "Lunch", "bring\r\ncoupons", PRIORITY_MEDIUM, STATUS_OPEN}}},
        {"free.txt",
         {{"1995/03/23 10:00:00", 3600, 1800, "Dentist", "", PRIORITY_MEDIUM, STATUS_OPEN},
          {"1995/03/27 09:00:00", 3600, 1800, "about the report", "", PRIORITY_MEDIUM, STATUS_OPEN},
          {"1995/03/30 14:00:00", 3600, 1800, "Review", "", PRIORITY_MEDIUM, STATUS_OPEN}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        calendar_c book;
        import_state_t state;
        ASSERT_EQ(read_ascii_file(fixture_path(c.file), book, state), 0) << state.ascii_error;
        EXPECT_EQ(state.added_count, static_cast<std::int32_t>(c.apps.size()));
        EXPECT_EQ(state.ignored_count, 0);
        EXPECT_EQ(one_time_views(book), c.apps);
        // Adding appointments must mark the book as changed.
        EXPECT_TRUE(book.is_changed());

        // A second import of the same file finds every appointment there.
        ASSERT_EQ(read_ascii_file(fixture_path(c.file), book, state), 0) << state.ascii_error;
        // The same state is passed in again on purpose: a count of 0 here shows that each call
        // starts its counters afresh instead of adding to the earlier ones.
        EXPECT_EQ(state.added_count, 0);
        EXPECT_EQ(state.ignored_count, static_cast<std::int32_t>(c.apps.size()));
        EXPECT_EQ(book.onetime.size(), c.apps.size());
    }
}

// The program's own text: both sections are read back, and the counts come
// from the text reader.
TEST_F(import_test_c, ReadsOwnText)
{
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(read_ascii_file(fixture_path("own.txt"), book, state), 0) << state.ascii_error;
    // Three one-time appointments and one repeating one, counted together.
    EXPECT_EQ(state.added_count, 4);
    EXPECT_EQ(state.ignored_count, 0);
    EXPECT_EQ(book.title, "Work");
    const std::vector<app_view_t> expected = {
        {"1995/03/23 09:05:00", 3600, 1800, "Dentist", "", PRIORITY_MEDIUM, STATUS_OPEN},
        {"1995/03/24 00:30:00", 1800, 0, "Review", "first line\r\nsecond line", PRIORITY_HIGH, STATUS_CLOSED},
        {"1995/03/25 14:00:00", 5400, 900, "Call", "about the report", PRIORITY_LOW, STATUS_CANCELLED},
    };
    EXPECT_EQ(one_time_views(book), expected);
    // one_time_views() leaves out the repeating list, so that list is checked by itself. The size
    // must be asserted first, as front() on an empty list is undefined.
    ASSERT_EQ(book.repeating.size(), 1u);
    EXPECT_EQ(view_of(*book.repeating.front()),
              (app_view_t{"1995/03/27 10:00:00", 3600, 1800, "Team meeting", "", PRIORITY_MEDIUM, STATUS_OPEN}));

    ASSERT_EQ(read_ascii_file(fixture_path("own.txt"), book, state), 0) << state.ascii_error;
    EXPECT_EQ(state.added_count, 0);
    // Repeating appointments are recognised as already present too, otherwise this would be 3.
    EXPECT_EQ(state.ignored_count, 4);
}

// More appointments than the text reader's own counters hold.
TEST_F(import_test_c, OwnTextCountsManyAppointments)
{
    calendar_c source;
    const std::time_t base = local_moment(1995, 3, 22, 9, 0, 0);
    // 33000 lies above 32767, the largest value a signed 16-bit counter can hold, so a count kept
    // in one would come out wrong.
    for (int i = 0; i < 33000; ++i) {
        auto r = std::make_unique<one_time_appointment_c>(false);
        // Starts one minute apart keep the items distinct. With equal starts they would be
        // identical, and the import would ignore them as duplicates.
        r->set_start(base + 60L * i);
        r->set_duration(600);
        r->set_summary("Item");
        source.onetime.add(std::move(r));
    }
    std::ofstream out(path("many.txt"), std::ios::binary);
    ASSERT_EQ(write_text(out, source), 0);
    // Closing flushes the buffered end of the text; without it the import could read a file that
    // is cut short.
    out.close();

    calendar_c book;
    import_state_t state;
    ASSERT_EQ(read_ascii_file(path("many.txt"), book, state), 0) << state.ascii_error;
    EXPECT_EQ(state.added_count, 33000);
    EXPECT_EQ(book.onetime.size(), 33000u);

    // Again: every one is ignored, and counted.
    ASSERT_EQ(read_ascii_file(path("many.txt"), book, state), 0) << state.ascii_error;
    EXPECT_EQ(state.added_count, 0);
    EXPECT_EQ(state.ignored_count, 33000);
    EXPECT_EQ(book.onetime.size(), 33000u);
}

// A text calendar that is cut short is a failure at the line that is
// missing, never an empty success.
TEST_F(import_test_c, OwnTextCutShortFails)
{
    std::ifstream in(fixture_path("own.txt"), std::ios::binary);
    std::vector<std::string> lines;
    // getline drops the line feed, so it is put back; binary mode leaves any other byte as it is
    // in the fixture.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    // Joins the first n lines. There is no bounds check, so n must not exceed the number of lines
    // in the fixture.
    auto first = [&](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += lines[i];
        return text;
    };
    struct cut_case_t {
        const char* name;
        std::string text;
        const char* error;
        std::size_t kept;  // one-time appointments read before the cut
    };
    std::string bad_start = first(8) + "1995/03/01 08:00:00\tsoon\t3600\t1800\tX\t\tLOW\tOPEN\n";
    const cut_case_t cases[] = {
        {"after line 2", first(2), "Error reading calendar at line 3", 0},
        {"inside the one-time section", first(8), "Error reading calendar at line 9", 1},
        {"inside a comment", first(9), "Error reading calendar at line 10", 1},
        {"an unreadable start", bad_start, "Error reading calendar at line 9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendar_c book;
        import_state_t state;
        EXPECT_EQ(read_ascii_file(write_file("cut.txt", c.text), book, state), 1);
        EXPECT_EQ(state.ascii_error, c.error);
        // Appointments completed before the cut stay in the book. The one whose comment is cut off
        // is not added in part: with nine lines the count is still 1.
        EXPECT_EQ(book.onetime.size(), c.kept);
    }
}

TEST_F(import_test_c, StopsAtABadLineAndKeepsTheLinesBefore)
{
    // Line 3 is empty (counted, skipped), line 5 lacks its duration.
    const std::string text = timed_header +
                             "3/22/95\t2:30p\tDentist\tN\tY\tx\t45\n"
                             "\n"
                             "3/23/95\t2:30p\tDentist\tN\tY\tx\t45\n"
                             "3/24/95\t2:30p\tDentist\tN\tY\tx\n"
                             "3/25/95\t2:30p\tDentist\tN\tY\tx\t45\n";
    calendar_c book;
    import_state_t state;
    EXPECT_EQ(read_ascii_file(write_file("in.txt", text), book, state), 1);
    EXPECT_EQ(state.ascii_error, "Error reading calendar at line 5");
    ASSERT_EQ(book.onetime.size(), 2u);
    EXPECT_EQ(local_text(book.onetime.back()->start()), "1995/03/23 14:30:00");
    // The counter stays valid after a failure and matches what was kept.
    EXPECT_EQ(state.added_count, 2);
}

TEST_F(import_test_c, FileErrors)
{
    calendar_c book;
    import_state_t state;
    EXPECT_EQ(read_ascii_file(path("missing.txt"), book, state), 1);
    EXPECT_EQ(state.ascii_error, "Cannot open file.");
    // A directory exists, yet it gives the same message as a missing path.
    EXPECT_EQ(read_ascii_file(dir_.string(), book, state), 1);
    EXPECT_EQ(state.ascii_error, "Cannot open file.");

    // A file of zero bytes is a failure, unlike the file below that holds just a header.
    EXPECT_EQ(read_ascii_file(write_file("empty.txt", ""), book, state), 1);
    EXPECT_EQ(state.ascii_error, "Cannot read line 1.");

    // A header and nothing else is an empty import.
    EXPECT_EQ(read_ascii_file(write_file("header.txt", todo_header), book, state), 0);
    EXPECT_EQ(state.added_count, 0);
    EXPECT_EQ(book.onetime.size(), 0u);
}

// Files without an end, or that a reader would wait on, are refused before
// anything is read.
TEST_F(import_test_c, OnlyRegularFilesAreRead)
{
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        calendar_c book;
        import_state_t state;
        EXPECT_EQ(read_ascii_file(p, book, state), 1) << p;
        EXPECT_EQ(state.ascii_error, "Cannot open file.") << p;
    }
}

// Endless input without a line end.
class endless_line_buffer_c : public std::streambuf {
protected:
    // Hands out the same block again each time it is used up and never returns end of file. The
    // block contains no line feed, so a reader looking for the end of the line would not come
    // back.
    int_type underflow() override
    {
        setg(chunk_, chunk_, chunk_ + sizeof chunk_);
        return 'z';
    }

private:
    char chunk_[4096] = {};
};

// A line too long is told by its first characters: the readers stop at it
// without reading the rest.
TEST_F(import_test_c, TooLongLineIsNotReadWhole)
{
    // The readers are called directly, since a stream without end cannot be passed as a regular
    // file. The 4 is the number of the line about to be read, and getting it back means the reader
    // stopped at that line.
    for (const ascii_reader_fn reader : {read_free_text, read_quoted, read_tab_timed, read_tab_todo}) {
        endless_line_buffer_c endless;
        std::istream in(&endless);
        calendar_c book;
        import_state_t state;
        EXPECT_EQ(reader(in, 4, book, state), 4);
    }

    // After a header line with more behind it, the layout is read from line 2.
    calendar_c book;
    import_state_t state;
    std::string header = timed_header;
    header.insert(header.size() - 1, std::string(3000, '\t'));
    ASSERT_EQ(read_ascii_file(write_file("in.txt", header + "3/22/95\t2:30p\tDentist\tN\tY\tx\t45\n"), book, state), 0)
        << state.ascii_error;
    EXPECT_EQ(state.added_count, 1);

    // A first line too long for any reader.
    EXPECT_EQ(read_ascii_file(write_file("long.txt", "tomorrow " + std::string(5000, 'x') + "\nnow\n"), book, state),
              1);
    EXPECT_EQ(state.ascii_error, "Error reading calendar at line 1");
    // This line begins like the program's own text, so the limit is tested for that reader as well
    // as for free text.
    EXPECT_EQ(read_ascii_file(write_file("own.txt", "Dravix 1.00 " + std::string(5000, 'x') + "\n"), book, state), 1);
    EXPECT_EQ(state.ascii_error, "Error reading calendar at line 1");
}

// A line of 1023 characters is read; one of 1024 stops the reader, also with
// CR LF line ends (the CR is no part of the line).
TEST_F(import_test_c, LongLines)
{
    const std::string head = "tomorrow 10:00 ";
    // The head has 15 characters, so 1008 x's make exactly 1023; the next string has 1009 y's and
    // reaches 1024. With its CR the fitting line is 1024 bytes long, so counting the CR would
    // wrongly refuse it.
    const std::string fits = head + std::string(1023 - head.size(), 'x');
    const std::string too_long = head + std::string(1024 - head.size(), 'y');

    calendar_c book;
    import_state_t state;
    EXPECT_EQ(read_ascii_file(write_file("in.txt", "3/30/95 Start\r\n" + fits + "\r\n" + too_long + "\r\n"), book,
                              state),
              1);
    EXPECT_EQ(state.ascii_error, "Error reading calendar at line 3");
    ASSERT_EQ(book.onetime.size(), 2u);
    // The summary of the long line is bounded.
    EXPECT_EQ(book.onetime.front()->summary(), std::string(254, 'x'));
}

TEST_F(import_test_c, ImportedTextsAreBounded)
{
    std::string summary;
    // Ends at 300 bytes, which is 150 characters. The limit of 254 bytes then falls after 127
    // whole characters, so no character is split in the expected value.
    while (summary.size() < 300)
        summary += "\xC3\xA9";  // é, two bytes
    std::string notes(253, 'n');
    // The whole line is 835 bytes, below the limit of 1023, so it is the limits on summary and
    // comments that do the cutting here.
    const std::string line = "\"3/22/95\",\"2:30 PM\",\"60\",\"" + summary + "\r" + notes + "\r" + notes + "\"";
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(read_ascii_file(write_file("in.txt", line + "\n"), book, state), 0) << state.ascii_error;
    ASSERT_EQ(book.onetime.size(), 1u);
    EXPECT_EQ(book.onetime.front()->summary(), summary.substr(0, 254));
    // 253 bytes and a CR LF would be 255: the line break is cut whole.
    EXPECT_EQ(book.onetime.front()->comments(), notes);
}

}  // namespace

// What a failed import names for a message: the file and the reason.
TEST_F(import_test_c, AFailedImportNamesTheFileAndTheReason)
{
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string own_head =
        "Dravix 1.00 Appointment Calendar\nBook title: Work\n"
        "Last notified: Wed Mar 22 12:00:00 1995\n\nIncluded appointment books:\n";
    struct reason_case {
        std::string input;
        std::string error;
        // Differs from the input when an included calendar cannot be read: the stop is in the
        // imported text, but the file to name is the included one, with ".dvx" added to the name
        // in the text.
        std::string file;  // "" : the input
        std::string reason;
    };
    const reason_case cases[] = {
        {path("missing.txt"), "Cannot open file.", "", "No such file or directory"},
        {dir_.string(), "Cannot open file.", "", "Is a directory"},
        {fifo, "Cannot open file.", "", "not a regular file"},
        {write_file("empty.txt", ""), "Cannot read line 1.", "", "empty file"},
        {write_file("stops.txt", "\"3/23/95\",\"10:00 AM\",\"60\",\"Dentist\"\n\"no date here\"\n"),
         "Error reading calendar at line 2", "", "cannot read line 2"},
        {write_file("gone.txt", own_head + path("gone") + "\n\n"), "Error reading calendar at line 6",
         path("gone") + ".dvx", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        calendar_c book;
        import_state_t state;
        EXPECT_EQ(read_ascii_file(c.input, book, state), 1);
        EXPECT_EQ(state.ascii_error, c.error);
        EXPECT_EQ(state.failed_file, c.file.empty() ? c.input : c.file);
        EXPECT_EQ(state.failed_reason, c.reason);
    }
}

// A file that is no text adds nothing, even where its bytes happen to read
// as a date: a picture picked by mistake, or text with a NUL after its start.
TEST_F(import_test_c, BinaryFilesAreRefused)
{
    // The length is passed because the bytes contain NULs; built from the pointer alone, the
    // string would end at the first of them.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR tomorrow 10:00 x\n", 33);
    // The NUL sits at offset 3023, so a look at the first few bytes alone would not find it.
    const std::string late_nul = "tomorrow 10:00 Dentist\n" + std::string(3000, 'x') + std::string(1, '\0') + "\n";
    for (const auto& [name, bytes] : {std::pair{"picture.png", picture}, std::pair{"late.txt", late_nul}}) {
        SCOPED_TRACE(name);
        calendar_c book;
        import_state_t state;
        EXPECT_EQ(read_ascii_file(write_file(name, bytes), book, state), 1);
        EXPECT_EQ(state.ascii_error, "Choose a text or iCalendar file to import.");
        EXPECT_EQ(state.failed_reason, "not a text file");
        // The first line of late.txt is a valid appointment by itself, so an empty book shows the
        // file was refused before any reader added from it.
        EXPECT_EQ(book.onetime.size(), 0u);
    }
}

// An import that would make the calendar include itself, directly or
// through another calendar, is refused; its nesting is bounded as a read
// of the calendar bounds it.
TEST_F(import_test_c, IncludesThatLeadBackToTheCalendarAreRefused)
{
    // Builds the bytes of a calendar file that includes the given names. Names are written without
    // ".dvx", which is added when the file is looked up.
    const auto calendar_with = [](const std::vector<std::string>& includes) {
        calendar_c book("Work", false);
        for (const auto& name : includes)
            book.includes.put_front(name, std::make_unique<calendar_c>(true));
        return encode_book(book);
    };
    write_file("cal.dvx", calendar_with({}));
    write_file("other.dvx", calendar_with({path("cal")}));
    write_file("free.dvx", calendar_with({}));
    calendar_file_id_t cal{};
    // The identity is taken from the file on disk, so cal.dvx must be written before this call.
    ASSERT_TRUE(calendar_file_id(path("cal.dvx"), cal));
    const std::string head =
        "Dravix 1.00 Appointment Calendar\nBook title: Work\n"
        "Last notified: Wed Mar 22 12:00:00 1995\n\nIncluded appointment books:\n";
    // Both section headings are needed for the case that should succeed; without them the text
    // would count as cut short.
    const std::string tail = "\nOne-time appointments:\n\nRecurring appointments:\n\n";
    struct include_case {
        std::string name;
        std::string error;  // "" : the import succeeds
        std::string file;
    };
    const include_case cases[] = {
        {path("cal"), "Calendar includes itself.\nError reading calendar at line 6", path("cal") + ".dvx"},
        {dir_.string() + "/./cal", "Calendar includes itself.\nError reading calendar at line 6",
         dir_.string() + "/./cal.dvx"},
        {path("other"), "Calendar includes itself.\nError reading calendar at line 6", path("cal") + ".dvx"},
        {path("free"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendar_c book;
        import_state_t state;
        const int result = read_ascii_file(write_file("in.txt", head + c.name + "\n" + tail), book, state, &cal);
        EXPECT_EQ(result, c.error.empty() ? 0 : 1);
        EXPECT_EQ(state.ascii_error, c.error);
        EXPECT_EQ(state.failed_file, c.file);
        EXPECT_EQ(state.failed_reason, c.error.empty() ? "" : "calendar includes itself");

        // The text reader alone says the same.
        calendar_c direct;
        std::istringstream in(head + c.name + "\n" + tail);
        EXPECT_EQ(read_text(in, direct, nullptr, &cal), c.error.empty() ? 0 : -1);
        EXPECT_EQ(direct.error_text(), c.error.empty() ? "" : "Calendar includes itself.\nIllegal line 6");
    }
    // Without the calendar named, the same text is read (as before).
    calendar_c book;
    import_state_t state;
    // These files form no loop among themselves: other.dvx includes cal.dvx, which includes
    // nothing. The refusal above comes just from knowing which calendar receives the import.
    EXPECT_EQ(read_ascii_file(write_file("in.txt", head + path("other") + "\n" + tail), book, state), 0);

    // c1 includes c2 ... up to cN: the import takes c1 exactly when the
    // calendar that then includes it reads.
    for (const int last : {31, 32}) {
        SCOPED_TRACE(last);
        for (int i = 1; i <= last; ++i)
            write_file("c" + std::to_string(i) + ".dvx",
                       calendar_with(i < last ? std::vector<std::string>{path("c" + std::to_string(i + 1))}
                                              : std::vector<std::string>{}));
        calendar_c into;
        import_state_t s;
        EXPECT_EQ(read_ascii_file(write_file("in.txt", head + path("c1") + "\n" + tail), into, s, &cal),
                  last == 31 ? 0 : 1)
            << s.ascii_error;
        // top.dvx stands for the calendar after such an import. Both results must change at the
        // same length, or an import could leave a calendar that cannot be read again.
        write_file("top.dvx", calendar_with({path("c1")}));
        calendar_c top;
        EXPECT_EQ(read_book_file(path("top.dvx"), top), last == 31 ? 0 : -1);
    }
}
