/*
 * Runs the import subcommand through the command-line runner and judges it by exit code, both
 * output streams and the files left on disk. The round trip goes new, import, import again,
 * export, then import into a second calendar, and compares the two calendars first as listed text
 * and then field by field after reading them back. The other tests cover refusals: bad input and
 * an unreadable calendar end with code 1, wrong usage with code 2, and standard output stays empty
 * in each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "format/import_env.h"
#include "format/calfile.h"
#include "fileio/safe_file.h"

namespace {

// Gives the whole file as raw bytes. A file that cannot be opened gives an empty string, just as
// an empty file does, so a check for absence needs exists() instead.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using CmdImport = import_test_c;

// Every kind of file goes in through the command line; the export of the
// result, imported into a second new calendar, gives the same appointments.
TEST_F(CmdImport, ImportExportImportKeepsTheAppointments)
{
    // The count covers one-time and recurring appointments together, as the sum of both sizes near
    // the end of the loop checks.
    struct kind_t {
        const char* file;
        int count;
    };
    const kind_t kinds[] = {{"timed.txt", 3}, {"todo.txt", 3}, {"quoted.txt", 3}, {"free.txt", 3}, {"own.txt", 4}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        // Names are built from the input's, such as a-timed.txt.dvx, so that each round has
        // calendars of its own; `new` refuses a file that exists.
        const std::string a = path(std::string("a-") + k.file + ".dvx");
        const std::string b = path(std::string("b-") + k.file + ".dvx");
        const std::string exported = path(std::string("a-") + k.file + ".export.txt");
        ASSERT_EQ(run({"new", a, "Work"}).code, 0);

        auto r = run({"import", a, fixture_path(k.file)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Added " + std::to_string(k.count) + " appointments.\nIgnored 0 appointments.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::filesystem::exists(backup_name(a)));

        // Again: everything is there already.
        r = run({"import", a, fixture_path(k.file)});
        // A repeat is still a success: for own.txt the first run reports 4 added and 0 ignored,
        // this one 0 added and 4 ignored.
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Added 0 appointments.\nIgnored " + std::to_string(k.count) + " appointments.\n");

        ASSERT_EQ(run({"export", a, exported}).code, 0);
        // Import set the time up to which notices count as given.
        EXPECT_NE(file_bytes(exported).find("\nLast notified: Wed Mar 22 12:00:00 1995\n"), std::string::npos);

        ASSERT_EQ(run({"new", b}).code, 0);
        r = run({"import", b, exported});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Added " + std::to_string(k.count) + " appointments.\nIgnored 0 appointments.\n");

        const auto list_a = run({"list", a, "--from", "1995/03/01", "--to", "1995/04/30"});
        const auto list_b = run({"list", b, "--from", "1995/03/01", "--to", "1995/04/30"});
        ASSERT_EQ(list_a.code, 0) << list_a.err;
        // Without this, two empty lists would compare equal and the next check would prove
        // nothing.
        EXPECT_FALSE(list_a.out.empty());
        EXPECT_EQ(list_a.out, list_b.out);

        // All the fields, not only what the list shows.
        calendar_c book_a, book_b;
        ASSERT_EQ(read_book_file(a, book_a), 0);
        ASSERT_EQ(read_book_file(b, book_b), 0);
        EXPECT_EQ(one_time_views(book_a), one_time_views(book_b));
        EXPECT_EQ(book_a.onetime.size() + book_a.repeating.size(), static_cast<std::size_t>(k.count));
        // This has to stop the test on a mismatch, because the loop below uses the size of book_a
        // to index both books.
        ASSERT_EQ(book_a.repeating.size(), book_b.repeating.size());
        for (std::size_t i = 0; i < book_a.repeating.size(); ++i)
            EXPECT_EQ(view_of(*book_a.repeating.at(i)), view_of(*book_b.repeating.at(i)));
    }
}

// The command line is all or nothing: a file that stops the reader leaves
// the calendar as it was.
TEST_F(CmdImport, FailureWritesNothing)
{
    const std::string cal = path("cal.dvx");
    ASSERT_EQ(run({"new", cal, "Work"}).code, 0);
    const std::string before = file_bytes(cal);

    struct bad_t {
        // Path handed to import; the expected standard error is first_line followed directly by
        // error.
        std::string input;
        std::string error;
        std::string first_line;  // what the message begins with: the file and the reason
    };
    const bad_t bads[] = {
        {write_file("stops.txt", "\"3/23/95\",\"10:00 AM\",\"60\",\"Dentist\"\n\"no date here\"\n"),
         "Error reading calendar at line 2\n", "dravix: " + path("stops.txt") + ": cannot read line 2\n"},
        {write_file("empty.txt", ""), "Cannot read line 1.\n", "dravix: " + path("empty.txt") + ": empty file\n"},
        {path("missing.txt"), "Cannot open file.\n",
         "dravix: " + path("missing.txt") + ": No such file or directory\n"},
        {path(""), "Cannot open file.\n", "dravix: " + path("") + ": Is a directory\n"},
        {write_file("cut.txt", "Dravix 1.00 Appointment Calendar\nBook title: Work\n"),
         "Error reading calendar at line 3\n", "dravix: " + path("cut.txt") + ": cannot read line 3\n"},
    };
    for (const auto& bad : bads) {
        SCOPED_TRACE(bad.error);
        const auto r = run({"import", cal, bad.input});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, bad.first_line + bad.error);
        EXPECT_EQ(file_bytes(cal), before);
        // The cases share one calendar, and a successful import would leave a backup, so its
        // absence shows that no earlier case got as far as replacing the file.
        EXPECT_FALSE(std::filesystem::exists(backup_name(cal)));
    }
}

TEST_F(CmdImport, CalendarMustBeReadable)
{
    const std::string input = fixture_path("free.txt");
    for (const std::string& cal : {path("missing.dvx"), write_file("junk.dvx", "not a calendar")}) {
        SCOPED_TRACE(cal);
        const auto r = run({"import", cal, input});
        const auto list = run({"list", cal});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // Import must report an unreadable calendar in the same words as list does, so the
        // expected text is taken from list, not spelled out here.
        EXPECT_EQ(r.err, list.err);
        EXPECT_NE(r.err, "");
    }
    EXPECT_TRUE(run({"import", path("junk.dvx"), input}).err.ends_with("\nCannot read calendar\n"));
    // A failed import must not create the calendar it was asked to add to.
    EXPECT_FALSE(std::filesystem::exists(path("missing.dvx")));
    EXPECT_EQ(file_bytes(path("junk.dvx")), "not a calendar");
}

TEST_F(CmdImport, UsageErrors)
{
    // Too few operands, too many, and an unknown option beside the right number of operands. None
    // of the named files is created here, so the refusal cannot depend on their contents.
    const std::vector<std::vector<std::string>> cases = {{"import"},
                                                         {"import", "cal.dvx"},
                                                         {"import", "cal.dvx", "in.txt", "more.txt"},
                                                         {"import", "--x", "a", "b"}};
    for (const auto& args : cases) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: dravix import FILE INPUT"), std::string::npos) << r.err;
    }
}

}  // namespace
