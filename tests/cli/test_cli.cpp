#include <gtest/gtest.h>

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
        argv.push_back(nullptr);
        EXPECT_EQ(cli_opens_window(static_cast<int>(words.size()), argv.data()), c.window)
            << (c.args.empty() ? std::string("(none)") : c.args.front());
    }
}
