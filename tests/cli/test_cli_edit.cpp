// dravix add, change and remove: what each does to the calendar, the
// refusals that write nothing, the lock the window holds, and the identity
// a changed appointment keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/file_bytes.h"
#include "fileio/calendar_lock.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "format/import_env.h"

namespace fs = std::filesystem;

namespace {

std::vector<app_view_t> views_in(const std::string& path)
{
    calendar_c book(false);
    EXPECT_EQ(read_book_file(path, book), 0) << book.error_text();
    return one_time_views(book);
}

std::unique_ptr<one_time_appointment_c> one_time(std::time_t start, std::int32_t duration, const char* summary)
{
    auto r = std::make_unique<one_time_appointment_c>(false);
    r->set_start(start);
    r->set_duration(duration);
    r->set_summary(summary);
    return r;
}

// The UID lines of the calendar's iCalendar export.
std::vector<std::string> uids_of(const std::string& cal)
{
    const auto r = run({"export", cal, "--ics"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> uids;
    const std::regex line("UID:([^\r\n]*)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator(); ++it)
        uids.push_back((*it)[1]);
    return uids;
}

// Runs the program itself, standard error caught: the exit code and it.
std::pair<int, std::string> run_program(const std::vector<std::string>& args)
{
    std::string command = DRAVIX_PROGRAM;
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1 >/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p))
        text += buf;
    const int status = p ? ::pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// UTC, the clock at 1995/03/22 12:00 (import_test_c).
class CliEdit : public import_test_c {
protected:
    // cal.dvx: Dentist, two Twins at one moment, a yearly Standup series at
    // that moment and an included calendar with a Holiday at it.
    void SetUp() override
    {
        import_test_c::SetUp();
        calendar_c other("Other", false);
        other.onetime.add(one_time(at, 86400, "Holiday"));
        write_file("other.dvx", encode_book(other));
        calendar_c book("Work", false);
        book.includes.put_front(path("other"), std::make_unique<calendar_c>(true));
        book.onetime.add(one_time(at, 3600, "Dentist"));
        book.onetime.add(one_time(at, 600, "Twin"));
        book.onetime.add(one_time(at, 1200, "Twin"));
        auto series = std::make_unique<recurring_appointment_c>(false);
        series->set_start(at);
        series->set_summary("Standup");
        book.repeating.add(std::move(series));
        cal = write_file("cal.dvx", encode_book(book));
    }

    const std::time_t at = local_moment(1995, 3, 23, 10, 30);
    std::string cal;
};

}  // namespace

// One calendar through a run of commands: what each prints and what the
// calendar then holds, with the notice and length a new appointment of the
// window gets.
TEST_F(CliEdit, AddChangeAndRemoveOneTimeAppointments)
{
    const std::string other_before = file_bytes(path("other.dvx"));
    const std::vector<app_view_t> fixture = {
        {"1995/03/23 10:30:00", 600, 0, "Twin", "", PRIORITY_MEDIUM, STATUS_OPEN},
        {"1995/03/23 10:30:00", 1200, 0, "Twin", "", PRIORITY_MEDIUM, STATUS_OPEN},
        {"1995/03/23 10:30:00", 3600, 0, "Dentist", "", PRIORITY_MEDIUM, STATUS_OPEN},
    };
    const app_view_t lunch{"1995/03/24 12:00:00", 3600, 1800, "Lunch with  Ann", "", PRIORITY_MEDIUM, STATUS_OPEN};
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::vector<app_view_t> after;
    } steps[] = {
        {{"add", cal, "1995/03/24 12:00", "Lunch", "with ", "Ann"},
         "Added \"Lunch with  Ann\" at 1995/03/24 12:00:00 for 60 minutes.\n",
         {fixture[0], fixture[1], fixture[2], lunch}},
        {{"add", cal, "--minutes", "0", "tomorrow 9:00", "--", "-call-"},
         "Added \"-call-\" at 1995/03/23 09:00:00 for 0 minutes.\n",
         {{"1995/03/23 09:00:00", 0, 1800, "-call-", "", PRIORITY_MEDIUM, STATUS_OPEN},
          fixture[0],
          fixture[1],
          fixture[2],
          lunch}},
        {{"remove", cal, "3/23/95 9:00", "--", "-call-"},
         "Removed \"-call-\" at 1995/03/23 09:00:00 for 0 minutes.\n",
         {fixture[0], fixture[1], fixture[2], lunch}},
        {{"change", cal, "1995/03/23 10:30", "Dentist", "--minutes", "45"},
         "Changed \"Dentist\" at 1995/03/23 10:30:00 for 60 minutes to \"Dentist\" at 1995/03/23 10:30:00 for 45 "
         "minutes.\n",
         {fixture[0],
          fixture[1],
          {"1995/03/23 10:30:00", 2700, 0, "Dentist", "", PRIORITY_MEDIUM, STATUS_OPEN},
          lunch}},
        {{"change", cal, "1995/03/23 10:30", "Dentist", "--start", "1995/03/25 8:15", "--summary", "Dentist, Dr B"},
         "Changed \"Dentist\" at 1995/03/23 10:30:00 for 45 minutes to \"Dentist, Dr B\" at 1995/03/25 08:15:00 for "
         "45 minutes.\n",
         {fixture[0],
          fixture[1],
          lunch,
          {"1995/03/25 08:15:00", 2700, 0, "Dentist, Dr B", "", PRIORITY_MEDIUM, STATUS_OPEN}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.args.front() + " " + s.args[2]);
        const std::string before = file_bytes(cal);
        const auto r = run(s.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, s.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(views_in(cal), s.after);
        EXPECT_EQ(file_bytes(backup_name(cal)), before);  // the backup the window's save makes
    }
    // The included calendar is still included, and unwritten.
    calendar_c book(false);
    ASSERT_EQ(read_book_file(cal, book), 0) << book.error_text();
    EXPECT_NE(book.find_included(path("other")), nullptr);
    EXPECT_EQ(book.repeating.size(), 1u);
    EXPECT_EQ(file_bytes(path("other.dvx")), other_before);
    EXPECT_FALSE(fs::exists(backup_name(path("other.dvx"))));
}

// Each refusal says why, with its exit code, and writes nothing.
TEST_F(CliEdit, RefusalsWriteNothing)
{
    const std::string ro = write_file("ro.dvx", file_bytes(cal));
    ::chmod(ro.c_str(), 0444);
    const std::string missing = path("missing.dvx");
    const std::string long_summary(255, 'x');
    const std::string when = "1995/03/23 10:30";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"add", cal, "someday", "Dentist"},
         2,
         "dravix add: cannot read the date 'someday' (a moment from 1970 to 2037)\n"},
        {{"add", cal, "2038/01/01", "Dentist"},
         2,
         "dravix add: cannot read the date '2038/01/01' (a moment from 1970 to 2037)\n"},
        {{"add", cal, "tomorrow 10:00 Dentist"},
         2,
         "dravix add: needs a calendar FILE, WHEN and a SUMMARY\nUsage: dravix add FILE WHEN SUMMARY... [--minutes "
         "N]\n"},
        {{"add", cal, when, "Dentist", "--minutes", "-5"},
         2,
         "dravix add: --minutes needs a whole number of minutes from 0 to 527040, not '-5'\n"},
        {{"add", cal, when, "Dentist", "--minutes", "527041"},
         2,
         "dravix add: --minutes needs a whole number of minutes from 0 to 527040, not '527041'\n"},
        {{"add", cal, when, "Dentist", "--minutes", "99999999999999999999"},
         2,
         "dravix add: --minutes needs a whole number of minutes from 0 to 527040, not '99999999999999999999'\n"},
        {{"add", cal, when, "Dentist", "--minutes"},
         2,
         "dravix add: --minutes needs a value\nUsage: dravix add FILE WHEN SUMMARY... [--minutes N]\n"},
        {{"add", cal, when, "Dentist", "--start", when},
         2,
         "dravix add: unknown option '--start'\nUsage: dravix add FILE WHEN SUMMARY... [--minutes N]\n"},
        {{"add", cal, when, long_summary}, 2, "dravix add: the summary has 255 bytes; a calendar holds 254 at most\n"},
        {{"add", ro, when, "Dentist"}, 1, "dravix add: the calendar " + ro + " is write-protected\n"},
        {{"add", missing, when, "Dentist"},
         1,
         "dravix: " + missing + ": No such file or directory\nCannot open calendar " + missing +
             ".\nNo such file or directory\n"},
        {{"change", cal, when, "Dentist"},
         2,
         "dravix change: nothing to change: give --start, --summary or --minutes\n"
         "Usage: dravix change FILE WHEN SUMMARY [--start WHEN] [--summary TEXT] [--minutes N]\n"},
        {{"change", cal, when, "Dentist", "--summary", ""}, 2, "dravix change: the summary is empty\n"},
        {{"change", cal, when, "Dentist", "--start", "never"},
         2,
         "dravix change: cannot read the date 'never' (a moment from 1970 to 2037)\n"},
        {{"change", cal, "1995/03/23 10:31", "Dentist", "--minutes", "5"},
         1,
         "dravix change: No appointment at 1995/03/23 10:31:00 with the summary \"Dentist\"; "
         "dravix list shows each start and exact summary.\n"},
        {{"change", cal, when, "dentist", "--minutes", "5"},
         1,
         "dravix change: No appointment at 1995/03/23 10:30:00 with the summary \"dentist\"; "
         "dravix list shows each start and exact summary.\n"},
        {{"change", cal, when, "Twin", "--minutes", "5"},
         1,
         "dravix change: \"Twin\" is ambiguous: 2 appointments start at 1995/03/23 10:30:00 with that summary; "
         "choose one in the window.\n"},
        {{"remove", cal, when, "Twin"},
         1,
         "dravix remove: \"Twin\" is ambiguous: 2 appointments start at 1995/03/23 10:30:00 with that summary; "
         "choose one in the window.\n"},
        {{"remove", cal, when, "Standup"},
         1,
         "dravix remove: \"Standup\" at 1995/03/23 10:30:00 is an occurrence of a recurring appointment; change it "
         "in the window.\n"},
        {{"remove", cal, when, "Holiday"},
         1,
         "dravix remove: \"Holiday\" at 1995/03/23 10:30:00 belongs to an included calendar, which cannot be "
         "changed from this one.\n"},
        {{"remove", cal, when},
         2,
         "dravix remove: needs a calendar FILE, WHEN and the SUMMARY\nUsage: dravix remove FILE WHEN SUMMARY\n"},
        {{"remove", ro, when, "Dentist"}, 1, "dravix remove: the calendar " + ro + " is write-protected\n"},
    };
    const std::string before = file_bytes(cal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const auto r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file_bytes(cal), before);
        EXPECT_FALSE(fs::exists(backup_name(cal)));
        EXPECT_FALSE(fs::exists(backup_name(ro)));
        EXPECT_FALSE(fs::exists(missing));
    }
}

// While the window holds the calendar's lock, the program turns each
// command away and the calendar stays as it was; once it is free they run.
TEST_F(CliEdit, ACalendarOpenInTheWindowIsNotWritten)
{
    const std::string before = file_bytes(cal);
    const std::string busy = "dravix: " + cal + ": is in use by another Dravix process\n";
    const std::vector<std::vector<std::string>> commands = {
        {"add", cal, "1995/03/24 12:00", "Lunch"},
        {"change", cal, "1995/03/23 10:30", "Dentist", "--minutes", "5"},
        {"remove", cal, "1995/03/23 10:30", "Dentist"},
    };
    {
        lock_failure_t failure;
        const auto window = calendar_lock_c::acquire(cal, std::chrono::milliseconds{0}, failure);
        ASSERT_TRUE(window);
        for (const auto& args : commands) {
            SCOPED_TRACE(args.front());
            EXPECT_EQ(run_program(args), std::make_pair(1, busy));
            EXPECT_EQ(file_bytes(cal), before);
            EXPECT_FALSE(fs::exists(backup_name(cal)));
        }
    }
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        EXPECT_EQ(run_program(args), std::make_pair(0, std::string()));
    }
    EXPECT_EQ(views_in(cal), (std::vector<app_view_t>{
                                 {"1995/03/23 10:30:00", 600, 0, "Twin", "", PRIORITY_MEDIUM, STATUS_OPEN},
                                 {"1995/03/23 10:30:00", 1200, 0, "Twin", "", PRIORITY_MEDIUM, STATUS_OPEN},
                                 {"1995/03/24 12:00:00", 3600, 1800, "Lunch", "", PRIORITY_MEDIUM, STATUS_OPEN},
                             }));
}

// A change of start and summary is a change of the same event: the UID it
// was exported under before is the one it has after, in every later change.
TEST_F(CliEdit, AChangeKeepsTheIdentity)
{
    ASSERT_EQ(run({"new", path("own.dvx")}).code, 0);
    ASSERT_EQ(run({"add", path("own.dvx"), "1995/03/23 10:30", "Dentist"}).code, 0);
    const std::vector<std::string> first = {"19950322T120000Z-19950323T103000Z-ac6aa784@dravix"};
    ASSERT_EQ(uids_of(path("own.dvx")), first);

    const auto r = run(
        {"change", path("own.dvx"), "1995/03/23 10:30", "Dentist", "--start", "1995/03/24 9:00", "--summary", "Dr B"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(uids_of(path("own.dvx")), first);
    ASSERT_EQ(run({"change", path("own.dvx"), "1995/03/24 9:00", "Dr B", "--start", "1995/03/25 9:00"}).code, 0);
    EXPECT_EQ(uids_of(path("own.dvx")), first);
}
