#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

TEST(Cli, VersionAndHelp)
{
    auto v = run({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "Dravix 1.21\n");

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
