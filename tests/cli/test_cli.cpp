#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "cli/cli_runner.h"

TEST(Cli, VersionAndHelp)
{
    auto v = run({"--version"});
    EXPECT_EQ(v.code, 0);
    // The number is the build's; the install checks compare it with the
    // man page and the package.
    EXPECT_TRUE(std::regex_match(v.out, std::regex("Dravix [0-9]+\\.[0-9]+\n"))) << v.out;

    auto h = run({"--help"});
    EXPECT_EQ(h.code, 0);
    for (const char* sub : {"parse", "--version"})
        EXPECT_NE(h.out.find(sub), std::string::npos) << sub;
}

// --help after a subcommand shows its usage and touches no file: before,
// dravix new --help made a calendar named --help.
TEST(Cli, SubcommandHelpShowsItsUsageAndRunsNothing)
{
    const struct {
        std::vector<std::string> args;
        const char* usage;
    } cases[] = {
        {{"new", "--help"}, "Usage: dravix new FILE [TITLE]"},
        {{"export", "--help"}, "Usage: dravix export FILE [--ics] [OUT]"},
        {{"list", "work.dvx", "--help"}, "Usage: dravix list FILE [--from WHEN]"},
        {{"import", "-h"}, "Usage: dravix import FILE INPUT"},
        {{"print", "--help"}, "Usage: dravix print FILE OUT [--view day|week|month]"},
        {{"sync", "--help"}, "Usage: dravix sync FILE"},
        {{"parse", "--help"}, "Usage: dravix parse [--today YYYY/MM/DD] TEXT..."},
        {{"add", "work.dvx", "today", "--help"}, "Usage: dravix add FILE WHEN SUMMARY... [--minutes N]"},
        {{"change", "-h"}, "Usage: dravix change FILE WHEN SUMMARY [--start WHEN] [--summary TEXT]"},
        {{"remove", "--help"}, "Usage: dravix remove FILE WHEN SUMMARY"},
    };
    const auto folder = std::filesystem::temp_directory_path() / "dravix_cli_help";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.code, 0) << c.usage;
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "") << c.usage;
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

TEST(Cli, UnknownSubcommandIsAUsageError)
{
    auto r = run({"frobnicate"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Usage: dravix"), std::string::npos);
}

// Which arguments start the window instead of a subcommand.
TEST(CliOpensWindow, TellsAFileFromASubcommand)
{
    // A dot or slash inside a lone word marks it as a file: "./list" opens the window, "list" does
    // not. A leading dash, a second word or an empty word rules the window out.
    const struct {
        std::vector<std::string> args;
        bool window;
    } cases[] = {
        {{}, true},          {{"work.dvx"}, true}, {{"data/work"}, true},
        {{"./list"}, true},  {{"list"}, false},    {{"frobnicate"}, false},
        {{"--help"}, false}, {{"-x.dvx"}, false},  {{"work.dvx", "more"}, false},
        {{""}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.args;
        words.insert(words.begin(), "dravix");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        // Ends argv with a null as main's does; argc comes from words, so the null is not counted.
        argv.push_back(nullptr);
        EXPECT_EQ(cli_opens_window(static_cast<int>(words.size()), argv.data()), c.window)
            << (c.args.empty() ? std::string("(none)") : c.args.front());
    }
}
