// dravix new, list and export, run in-process in a temporary folder.
#include <gtest/gtest.h>

#include "datetime/clock.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_runner.h"
#include "datetime/test_env.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "fileio/safe_file.h"
#include "format/textfmt.h"

namespace fs = std::filesystem;

namespace {

// Drives the command line in-process through run() and checks the exit code, both output texts and
// the files left on disk, each test once in UTC and once in Berlin time. The fixture moves the
// process into a fresh temporary folder, so the relative names in the tests resolve there. A test
// builds calendars in memory, encodes them with encode_book, writes them with put_bytes and passes
// their names to run(); file_bytes fetches results for byte comparison. Time zone, current folder
// and clock function belong to the whole process, so TearDown clears the clock function and
// returns to the old folder whatever the test did.
std::string file_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened gives an empty string here, just as an empty file does; tests
    // that care about the difference ask fs::exists.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const std::string& name, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so a following
    // run() sees the whole file. An existing file is replaced.
    std::ofstream(name, std::ios::binary) << bytes;
}

// Times are in seconds: an hour long, with the notice half an hour before the start unless lead
// says otherwise. A start of 09:00 gives a notice at 08:30.
std::unique_ptr<one_time_appointment_c> appointment(std::time_t start, const std::string& summary,
                                                    std::int32_t lead = 1800)
{
    auto r = std::make_unique<one_time_appointment_c>(false);
    r->set_start(start);
    r->set_duration(3600);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    return r;
}

// The parameter is the name of a time zone, given to set_tz before each test.
class CliFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The zone has to be in force before the test body makes its first local_moment, so that
        // the moments stored and the times printed belong to the same zone.
        set_tz(GetParam());
        set_nls_lang(std::nullopt);
        old_dir_ = fs::current_path();
        // The process id keeps test processes running side by side apart, the test name keeps the
        // tests of one process apart.
        std::string name = "dravix-cli-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test contains a slash, as in
        // "ListDefaultsToAWeekFromNow/Berlin", which would otherwise make a nested path.
        for (char& c : name)
            if (c == '/')
                c = '-';
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        // This also runs after a failed ASSERT has left the test early, so a fixed clock never
        // leaks into the next test.
        set_now_function({});
        // The folder is left before it is deleted; otherwise the process would stand in a folder
        // that is gone and the next SetUp could not read its current path.
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }

    // work.dvx: two one-time appointments, a daily series, and the
    // included calendar "team" with one appointment.
    void make_work()
    {
        // The included calendar is written first because include_book below reads team.dvx from
        // the current folder. The include name leaves out the extension.
        calendar_c team("Team", false);
        team.onetime.add(appointment(local_moment(1995, 3, 23, 14, 0), "Team meeting"));
        put_bytes("team.dvx", encode_book(team));

        calendar_c work("Work", false);
        ASSERT_EQ(include_book(work, "team"), 0) << work.error_text();
        work.onetime.add(appointment(local_moment(1995, 3, 22, 9, 0), "Dentist"));
        work.onetime.add(appointment(local_moment(1995, 3, 24, 8, 0), "Report", 0));
        work.onetime.add(appointment(local_moment(1995, 4, 30, 8, 0), "Later"));
        auto daily = std::make_unique<recurring_appointment_c>(false);
        daily->set_start(local_moment(1995, 3, 21, 7, 30));
        daily->set_duration(900);
        daily->set_notice_lead(600);
        daily->set_summary("Standup");
        daily->set_unit(UNIT_DAY);
        daily->set_count(1);
        // Four days from 21 March give occurrences at 07:30 on 21, 22, 23 and 24 March, each with
        // its notice at 07:20. The expected listings below depend on the series ending on the
        // 24th.
        daily->set_for(4, UNIT_DAY);
        work.repeating.add(std::move(daily));
        put_bytes("work.dvx", encode_book(work));
    }

    fs::path dir_;

private:
    fs::path old_dir_;
};

}  // namespace

TEST_P(CliFiles, NewCreatesAnEmptyCalendarAndNeverReplacesOne)
{
    // A fixed clock makes last_notified, and with it every byte of the new file, predictable.
    set_now_function([] { return std::time_t{1'000'000'000}; });
    auto r = run({"new", "work.dvx", "Work"});
    set_now_function({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string bytes = file_bytes("work.dvx");
    // The comparison below builds its bytes with the same encode_book, so a change of the format
    // could slip through it; the fixed size is an independent check.
    EXPECT_EQ(bytes.size(), 47u);
    // A new calendar has missed no notices: last_notified is the moment it was made.
    calendar_c expected("Work", false);
    expected.last_notified = 1'000'000'000;
    EXPECT_EQ(bytes, encode_book(expected));

    calendar_c book(false);
    ASSERT_EQ(read_calendar_file("work.dvx", book), 0);
    EXPECT_EQ(book.title, "Work");
    EXPECT_TRUE(book.exportable);

    // A refused second call must leave the first file byte for byte as it was, not merely keep a
    // readable calendar there.
    r = run({"new", "work.dvx", "Other"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix new: work.dvx exists already\n");
    EXPECT_EQ(file_bytes("work.dvx"), bytes);

    // The title may be left out and is then stored empty.
    r = run({"new", "untitled.dvx"});
    EXPECT_EQ(r.code, 0) << r.err;
    calendar_c untitled(false);
    ASSERT_EQ(read_calendar_file("untitled.dvx", untitled), 0);
    EXPECT_EQ(untitled.title, "");

    r = run({"new", "missing-folder/x.dvx"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot create missing-folder/x.dvx"), std::string::npos);
}

TEST_P(CliFiles, ListShowsThePeriodWithIncludedCalendars)
{
    make_work();
    // Both ends of the period count: Report at exactly 08:00 on the 24th is listed, while the
    // Standup of the 22nd at 07:30 lies before the start. The included calendar's line is merged
    // in by time.
    auto r = run({"list", "work.dvx", "--from", "1995/03/22 08:00", "--to", "1995/03/24 08:00"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "1995/03/22 09:00:00\tDentist\n"
              "1995/03/23 07:30:00\tStandup\n"
              "1995/03/23 14:00:00\tTeam meeting\n"
              "1995/03/24 07:30:00\tStandup\n"
              "1995/03/24 08:00:00\tReport\n");

    // Notice times, with the options before the file.
    r = run({"list", "--notice", "--to", "1995/03/22 23:59", "--from", "1995/03/22 07:00", "work.dvx"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1995/03/22 07:20:00\tStandup\n1995/03/22 08:30:00\tDentist\n");
}

// An included name is looked up beside the calendar that includes it, then
// in the current folder: a calendar with includes reads from any folder,
// and one that relies on the current folder still reads.
TEST_P(CliFiles, IncludedNamesAreLookedUpBesideTheCalendarFirst)
{
    fs::create_directories("sub/data");
    fs::create_directories("data");
    const auto calendar = [](const std::string& path, const std::string& title, const std::string& summary, int day) {
        calendar_c book(title, false);
        book.onetime.add(appointment(local_moment(1995, 3, day, 10, 0), summary));
        put_bytes(path, encode_book(book));
    };
    calendar("sub/data/family.dvx", "Family", "Swimming", 22);
    // This file has the same relative name as the one under sub but another title and summary, so
    // a lookup in the wrong order shows up both in find_included and in the listing.
    calendar("data/family.dvx", "Family here", "Not this one", 22);
    calendar("team.dvx", "Team", "Team meeting", 23);
    calendar_c cal("Cal", false);
    {
        // The base applies while this object lives. From sub/cal.dvx, "data/family" is found as
        // sub/data/family.dvx, while "team" has no file in sub and falls back to the current
        // folder. The calendar file itself need not exist yet.
        const include_base_t beside("sub/cal.dvx");
        ASSERT_EQ(include_book(cal, "data/family"), 0) << cal.error_text();
        ASSERT_EQ(include_book(cal, "team"), 0) << cal.error_text();
        EXPECT_EQ(cal.find_included("data/family")->title, "Family");
    }
    cal.onetime.add(appointment(local_moment(1995, 3, 24, 9, 0), "Own"));
    put_bytes("sub/cal.dvx", encode_book(cal));

    const std::string expected =
        "1995/03/22 10:00:00\tSwimming\n"
        "1995/03/23 10:00:00\tTeam meeting\n"
        "1995/03/24 09:00:00\tOwn\n";
    // The base object above is gone by now, so the command must work out the folder of sub/cal.dvx
    // from its own argument.
    auto r = run({"list", "sub/cal.dvx", "--from", "1995/03/22", "--to", "1995/03/25"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
    // The names in the file are as they were given.
    calendar_c back(false);
    ASSERT_EQ(read_calendar_file("sub/cal.dvx", back), 0) << back.error_text();
    EXPECT_NE(back.find_included("data/family"), nullptr);
    EXPECT_NE(back.find_included("team"), nullptr);

    // From a folder beside it, the same; the current folder's own data/ does
    // not count, and without a team.dvx there the include fails as before.
    fs::create_directories("elsewhere/data");
    calendar("elsewhere/data/family.dvx", "Family elsewhere", "Not this one either", 22);
    calendar("elsewhere/team.dvx", "Team", "Team meeting", 23);
    fs::current_path("elsewhere");
    r = run({"list", "../sub/cal.dvx", "--from", "1995/03/22", "--to", "1995/03/25"});
    fs::current_path("..");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST_P(CliFiles, ListDefaultsToAWeekFromNow)
{
    make_work();
    // The clock stands exactly on a Standup, which is still listed. A week from here ends on 31
    // March, well before Later on 30 April.
    const std::time_t start = local_moment(1995, 3, 24, 7, 30);
    set_now_function([start] { return start; });
    auto r = run({"list", "work.dvx"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1995/03/24 07:30:00\tStandup\n1995/03/24 08:00:00\tReport\n");

    // Relative specifications are read against the present day.
    r = run({"list", "work.dvx", "--from", "tomorrow", "--to", "next Friday 23:00"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // "tomorrow" means the start of the day and not 24 hours from now: counted from noon, the
    // period would begin at 12:00 on the 30th and miss the appointment at 08:00.
    set_now_function([] { return local_moment(1995, 4, 29, 12, 0); });
    r = run({"list", "work.dvx", "--from", "tomorrow"});
    EXPECT_EQ(r.out, "1995/04/30 08:00:00\tLater\n");
}

TEST_P(CliFiles, ListRefusesBadDatesAndUsage)
{
    make_work();
    struct usage_case {
        std::vector<std::string> args;
        std::string err;  // how the message begins
        bool usage;       // the usage text follows
    };
    // All these cases end with code 2, but only a wrongly formed command line brings the usage
    // text; a date that cannot be read gets its message alone. A well-formed date can be refused
    // too, as 2040/01/01 is.
    const usage_case cases[] = {
        {{"list", "work.dvx", "--from", "someday"}, "dravix list: cannot read the date 'someday'\n", false},
        {{"list", "work.dvx", "--to", "tomorrow and more"},
         "dravix list: cannot read the date 'tomorrow and more'\n",
         false},
        {{"list", "work.dvx", "--from", "2040/01/01"}, "dravix list: cannot read the date '2040/01/01'\n", false},
        {{"list", "work.dvx", "--from"}, "dravix list: --from needs a date\n", true},
        {{"list", "work.dvx", "--later"}, "dravix list: unknown option '--later'\n", true},
        {{"list"}, "", true},
        {{"list", "work.dvx", "other.dvx"}, "", true},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        // Only the beginning is compared, as the usage text may follow. For the rows with an empty
        // err this holds trivially, and the usage check below does the work.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args.back();
        EXPECT_EQ(r.err.find("Usage: dravix list FILE") != std::string::npos, c.usage) << c.args.back();
    }
}

TEST_P(CliFiles, UnreadableCalendarsGiveTheWindowsMessage)
{
    make_work();
    const std::string work = file_bytes("work.dvx");
    struct failure_case {
        const char* subcommand;
        std::string file;
        std::string bytes;  // "" : the file is not written
        std::string err;
    };
    // Each expected text is a line with the file and the reason, followed by the calendar's own
    // message. Cutting at 30 bytes stops the reader at the last notified field. In the last row
    // the slash after a regular file makes the system itself report that it is not a directory.
    const failure_case cases[] = {
        {"list", "missing.dvx", "",
         "dravix: missing.dvx: No such file or directory\nCannot open calendar missing.dvx.\nNo such file or "
         "directory\n"},
        {"export", "missing.dvx", "",
         "dravix: missing.dvx: No such file or directory\nCannot open calendar missing.dvx.\nNo such file or "
         "directory\n"},
        {"list", "cut.dvx", work.substr(0, 30),
         "dravix: cut.dvx: damaged calendar file\nCannot read last notified\nCannot read calendar\n"},
        {"export", "cut.dvx", work.substr(0, 30),
         "dravix: cut.dvx: damaged calendar file\nCannot read last notified\nCannot read calendar\n"},
        // The first line names the file where the message had nothing to say.
        {"list", "short.dvx", work.substr(0, work.size() - 3),
         "dravix: short.dvx: damaged calendar file\nCannot read calendar\n"},
        {"list", "text.dvx", "Hello, world\n", "dravix: text.dvx: not a calendar file\nCannot read calendar\n"},
        {"list", "work.dvx/", "",
         "dravix: work.dvx/: Not a directory\nCannot open calendar work.dvx/.\nNot a directory\n"},
    };
    for (const auto& c : cases) {
        // Writing empty bytes would create the file and so test an empty calendar instead of a
        // missing one.
        if (!c.bytes.empty())
            put_bytes(c.file, c.bytes);
        auto r = run({c.subcommand, c.file});
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.err, c.err) << c.file;
    }

    // Only an included calendar is missing.
    fs::remove("team.dvx");
    // The calendar's own appointments are intact, yet neither command prints a partial result: the
    // output stays empty and the code is 1.
    for (const char* sub : {"list", "export"}) {
        auto r = run({sub, "work.dvx"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "dravix: team.dvx: No such file or directory\n"
                  "Cannot read included book \"team\"\nCalendar will be excluded on save.\n");
    }
}

TEST_P(CliFiles, ExportWritesTheTextFormat)
{
    make_work();
    calendar_c book(false);
    // The expected text comes from the calendar as read from disk, which is also what the command
    // starts from.
    ASSERT_EQ(read_calendar_file("work.dvx", book), 0);
    std::ostringstream expected;
    ASSERT_EQ(write_text(expected, book), 0);

    auto r = run({"export", "work.dvx"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected.str());
    // This check does not rely on write_text: the included name must stand right before the
    // one-time section.
    EXPECT_NE(r.out.find("team\n\nOne-time appointments:\n"), std::string::npos);

    r = run({"export", "work.dvx", "work.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_bytes("work.txt"), expected.str());
    // The backup name replaces the last character with a tilde, so work.txt gives work.tx~. With
    // no earlier file there is nothing to back up.
    EXPECT_FALSE(fs::exists("work.tx~"));

    // The second export keeps the first as the backup.
    put_bytes("work.txt", "older export");
    r = run({"export", "work.dvx", "work.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(file_bytes("work.tx~"), "older export");
    EXPECT_EQ(file_bytes("work.txt"), expected.str());

    // The export reads back into an equal calendar.
    calendar_c imported(false);
    std::istringstream in(file_bytes("work.txt"));
    text_counts_t counts;
    ASSERT_EQ(read_text(in, imported, &counts), 0) << imported.error_text();
    // Dentist, Report, Later and the Standup series make four, the series counting once. Team
    // meeting is not among them, as it belongs to the included calendar.
    EXPECT_EQ(counts.added, 4);
    EXPECT_EQ(imported.includes.size(), 1u);
}

TEST_P(CliFiles, ExportRefusesACalendarThatIsNotExportable)
{
    calendar_c book("Private", false);
    // The flag is stored in the calendar file, and that is where the command learns of it. The
    // refusal comes before the output file is created.
    book.exportable = false;
    put_bytes("private.dvx", encode_book(book));
    auto r = run({"export", "private.dvx", "private.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dravix export: the calendar private.dvx may not be exported\n");
    EXPECT_FALSE(fs::exists("private.txt"));

    // One call has too few arguments, the other one name too many.
    for (const auto& args : {std::vector<std::string>{"export"}, std::vector<std::string>{"export", "a", "b", "c"}}) {
        r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "Usage: dravix export FILE [--ics] [OUT]\n");
    }
    put_bytes("open.dvx", encode_book(calendar_c("Open", false)));
}

// --ics writes an iCalendar file that `dravix import` reads back into the
// same appointments; a calendar that may not be exported stays refused.
TEST_P(CliFiles, ExportAsICalendarReadsBack)
{
    calendar_c book("Work", false);
    book.onetime.add(appointment(local_moment(1995, 3, 22, 9, 30), "Dentist"));
    put_bytes("work.dvx", encode_book(book));

    auto r = run({"export", "work.dvx", "--ics", "work.ics"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string ics = file_bytes("work.ics");
    // Searching backwards from position 0 can match only at the very beginning, so this tests how
    // the file starts.
    EXPECT_EQ(ics.rfind("BEGIN:VCALENDAR", 0), 0u);
    EXPECT_NE(ics.find("SUMMARY:Dentist"), std::string::npos);
    // The option may come before the file, and without an output name the text goes to standard
    // output. It equals the file only if nothing in it depends on the moment of the run.
    r = run({"export", "--ics", "work.dvx"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ics);

    ASSERT_EQ(run({"new", "copy.dvx", "Copy"}).code, 0);
    r = run({"import", "copy.dvx", "work.ics"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Added 1 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.\n");
    // The listings hold only times and summaries, so the different titles of the two calendars do
    // not disturb the comparison.
    EXPECT_EQ(run({"list", "work.dvx", "--from", "1995/03/22", "--to", "1995/03/23"}).out,
              run({"list", "copy.dvx", "--from", "1995/03/22", "--to", "1995/03/23"}).out);

    calendar_c hidden("Private", false);
    hidden.exportable = false;
    put_bytes("private.dvx", encode_book(hidden));
    // The other format is no way around the flag.
    r = run({"export", "private.dvx", "--ics", "private.ics"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(fs::exists("private.ics"));
}

TEST_P(CliFiles, ExportFailuresSayWhatFailed)
{
    put_bytes("open.dvx", encode_book(calendar_c("Open", false)));
    fs::create_directories("outdir");
    // A folder with something in it can be neither overwritten by a rename nor removed by a plain
    // delete, so making the backup is bound to fail.
    fs::create_directories("full.tx~/inside");  // the backup cannot take this name
    put_bytes("full.txt", "older export");
    fs::create_directories("real");
    put_bytes("real/linked.txt", "linked export");
    // The message names the link's target by its resolved path, so the expected text needs the
    // canonical form, which also holds where the temporary folder is reached through a link.
    const std::string link_target = fs::canonical("real/linked.txt").string();
    fs::create_directories(backup_name(link_target) + "/inside");
    fs::create_symlink("real/linked.txt", "link.txt");
    struct failure_case {
        std::string out;
        std::string err;
    };
    const failure_case cases[] = {
        {"no-such-folder/out.txt",
         "dravix: no-such-folder/out.txt: No such file or directory\nCannot open file\nNo such file or directory\n"},
        {"outdir", "dravix: outdir: Is a directory\nCannot open file\nIs a directory\n"},
        {"d2/", "dravix: d2/: Is a directory\nCannot open file\nIs a directory\n"},
        {"full.txt", "dravix: full.tx~: Is a directory\nCannot create backup file full.tx~.\nIs a directory\n"},
        // The backup of a link's target lies beside the target.
        {"link.txt", "dravix: " + backup_name(link_target) + ": Is a directory\nCannot create backup file " +
                         backup_name(link_target) + ".\nIs a directory\n"},
    };
    for (const auto& c : cases) {
        auto r = run({"export", "open.dvx", c.out});
        EXPECT_EQ(r.code, 1) << c.out;
        EXPECT_EQ(r.out, "") << c.out;
        EXPECT_EQ(r.err, c.err) << c.out;
    }
    // A failed export changes nothing: folders stay, no backup of a folder appears under outdi~,
    // the trailing slash creates no d2, old contents survive and the link is still a link.
    EXPECT_TRUE(fs::is_directory("outdir"));
    EXPECT_FALSE(fs::exists("outdi~"));
    EXPECT_FALSE(fs::exists("d2"));
    EXPECT_EQ(file_bytes("full.txt"), "older export");
    EXPECT_EQ(file_bytes(link_target), "linked export");
    EXPECT_TRUE(fs::is_symlink("link.txt"));
}

TEST_P(CliFiles, ImportLeavesAWriteProtectedCalendarAlone)
{
    ASSERT_EQ(run({"new", "locked.dvx", "Locked"}).code, 0);
    put_bytes("input.txt", "1995/03/22 10:00 Dentist\n");
    const std::string before = file_bytes("locked.dvx");
    // On POSIX a rename over a file needs write permission for its folder, not for the file, so
    // the mode alone would not stop a replacement; the command has to refuse by itself.
    ASSERT_EQ(::chmod("locked.dvx", 0444), 0);

    auto r = run({"import", "locked.dvx", "input.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dravix import: the calendar locked.dvx is write-protected\n");
    EXPECT_EQ(file_bytes("locked.dvx"), before);
    // The refusal comes before a backup is made.
    EXPECT_FALSE(fs::exists("locked.dv~"));
    struct stat st {};
    ASSERT_EQ(::stat("locked.dvx", &st), 0);
    // The mask drops the bits for the file type and leaves the permissions, which must still be
    // those set above.
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Writable again, the same import goes in.
    ASSERT_EQ(::chmod("locked.dvx", 0644), 0);
    r = run({"import", "locked.dvx", "input.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    // A text import reports two counts; the line on expanded recurring events seen with the
    // iCalendar file does not appear.
    EXPECT_EQ(r.out, "Added 1 appointments.\nIgnored 0 appointments.\n");
}

// Test names may not contain a slash, hence "Berlin" for "Europe/Berlin". The comparison goes
// through std::string because two const char pointers would compare by address. Any zone other
// than UTC is named Berlin, so a third zone needs a name of its own here, or two tests would share
// one.
INSTANTIATE_TEST_SUITE_P(Zones, CliFiles, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const auto& z) { return std::string(z.param == std::string("UTC") ? "UTC" : "Berlin"); });
