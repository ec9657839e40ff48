#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

struct run_result {
    int code;
    std::string out;
    std::string err;
};

run_result run(std::vector<std::string> args)
{
    args.insert(args.begin(), "dravix");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    const int code = cli_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

}  // namespace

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
