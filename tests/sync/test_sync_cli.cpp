// dravix sync before any server is asked: its usage, and a calendar or a
// sharing file that stops it.
#include <gtest/gtest.h>

#include <string>

#include "sync/sync_env.h"

namespace {

using SyncCli = sync_test_c;

TEST_F(SyncCli, UsageErrors)
{
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"sync"}, {"sync", "a.dvx", "b.dvx"}, {"sync", "--now", "a.dvx"}, {"sync", ""}}) {
        const auto r = run(args);
        EXPECT_EQ(r.code, 2) << args.size();
        EXPECT_NE(r.err.find("Usage: dravix sync FILE"), std::string::npos) << r.err;
    }
    EXPECT_NE(run({"--help"}).out.find("sync FILE"), std::string::npos);
}

TEST_F(SyncCli, NothingToShareOrNoCalendarIsAFailure)
{
    const struct {
        bool calendar;
        const char* sharing;  // none: no file
        const char* err;
    } cases[] = {
        {false, "[publish]\nurl=http://127.0.0.1:1/x/\n", "dravix: work.dvx: No such file or directory\n"},
        {true, nullptr, "dravix: work.sharing: nothing to publish and no subscriptions\n"},
        {true, "[publish]\nuser=alice\n", "dravix: work.sharing: nothing to publish and no subscriptions\n"},
        {true, "[publish]\nurl=https://alice:pw@h/x/\n",
         "dravix: work.sharing:2: the URL holds a user or a password; put the user in user= and the password in "
         "~/.netrc\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove("work.dvx");
        std::filesystem::remove("work.sharing");
        if (c.calendar)
            make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
        if (c.sharing)
            put_file("work.sharing", c.sharing);
        const std::string before = c.calendar ? get_file("work.dvx") : "";
        const auto r = sync();
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
        EXPECT_EQ(r.out, "");
        if (c.calendar) {
            EXPECT_EQ(get_file("work.dvx"), before);
        }
        EXPECT_FALSE(std::filesystem::exists("work.sharing-state"));
    }
}

}  // namespace
