/*
 * Checks the parse subcommand, which joins its words into one text and prints the moment found, a
 * tab and the text left over. The exit code is 0 for a date, 1 for text that gives none and 2 for
 * wrong arguments. Time zone, language and clock belong to the whole process, so the fixtures set
 * what their tests depend on before each one, and CmdParse also takes back any clock function
 * afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"
#include "datetime/test_env.h"

namespace {

// `dravix parse` followed by `args`.
run_result run_parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "parse");
    return run(std::move(args));
}

class CmdParse : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_tz("UTC");
        // Removes the variable, so the language settings of the machine running the tests do not
        // reach them.
        set_nls_lang(std::nullopt);
    }
    // An empty function brings back the system clock, so a time fixed by one test does not leak
    // into the next.
    void TearDown() override { set_now_function({}); }
};

TEST_F(CmdParse, PrintsTheMomentAndTheRest)
{
    auto r = run_parse({"--today", "1995/03/22", "tomorrow", "10:30"});
    EXPECT_EQ(r.code, 0);
    // The tab is printed even when no text is left after it.
    EXPECT_EQ(r.out, "1995/03/23 10:30:00\t\n");
    EXPECT_EQ(r.err, "");

    r = run_parse({"--today", "1995/03/22", "tomorrow", "lunch", "with", "Ann"});
    EXPECT_EQ(r.code, 0);
    // With no time in the text, the moment is midnight of the day.
    EXPECT_EQ(r.out, "1995/03/23 00:00:00\tlunch with Ann\n");

    // The words are joined with single blanks: "March," and "5" become "March, 5".
    r = run_parse({"--today", "1995/03/22", "March,", "5"});
    // The 5 is taken as an hour of the reference day, not as a day of March.
    EXPECT_EQ(r.out, "1995/03/22 05:00:00\t\n");
}

TEST_F(CmdParse, PrintsADashAndTheRestOnFailure)
{
    auto r = run_parse({"--today", "1995/03/22", "2:75"});
    EXPECT_EQ(r.code, 1);
    // A dash stands in place of the moment, and the rest starts at the minutes that are out of
    // range. This is a result, so it goes to standard output and the error stream stays empty.
    EXPECT_EQ(r.out, "-\t75\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CmdParse, DoubleDashEndsTheOptions)
{
    // Leading punctuation is skipped, so the text "--today" reads as today.
    auto r = run_parse({"--today", "1995/03/22", "--", "--today", "x"});
    // Read as a second option, --today would take x as its date and the command would end with
    // code 2.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "1995/03/22 00:00:00\tx\n");
}

TEST_F(CmdParse, ReferenceDayFollowsTodayOrTheClock)
{
    // Berlin: 29 March 2026 has 23 hours.
    set_tz("Europe/Berlin");
    // Adding 24 hours to midnight of the short day would give 01:00 on 30 March, so this result
    // needs a step by calendar day.
    auto r = run_parse({"--today", "2026/03/29", "tomorrow"});
    EXPECT_EQ(r.out, "2026/03/30 00:00:00\t\n");

    // The function runs while Berlin is still the zone. Only its day shows in the result; the
    // 15:00 gives way to 9 pm.
    set_now_function([] { return local_moment(2026, 6, 1, 15, 0, 0); });
    r = run_parse({"today", "9", "pm"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2026/06/01 21:00:00\t\n");
}

TEST_F(CmdParse, RestoresTheSystemClockAfterToday)
{
    run_parse({"--today", "1995/03/22", "today"});
    const std::time_t t = now();
    // Had the day given by --today stayed in force, this would be a time in 1995. TearDown resets
    // the clock only after this check and cannot hide a failure.
    EXPECT_GT(t, local_moment(2020, 1, 1));
}

class CmdParseUsage : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    void SetUp() override { set_tz("UTC"); }
};

TEST_P(CmdParseUsage, IsRefusedWithAMessage)
{
    auto r = run_parse(GetParam());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
}

// Covers a missing date or text, days that do not exist (1995 has no 29 February), the days just
// before 1970 and just after 2037, dates in another form, and an unknown option. Where a text
// follows it is "today", a word that parses, so the refusal comes from the option.
INSTANTIATE_TEST_SUITE_P(Arguments, CmdParseUsage,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--today"},
                                           std::vector<std::string>{"--today", "1995/03/22"},
                                           std::vector<std::string>{"--today", "1995/03/22", "--"},
                                           std::vector<std::string>{"--today", "1995/02/29", "today"},
                                           std::vector<std::string>{"--today", "1995/13/01", "today"},
                                           std::vector<std::string>{"--today", "1995/03/00", "today"},
                                           std::vector<std::string>{"--today", "1969/12/31", "today"},
                                           std::vector<std::string>{"--today", "2038/01/01", "today"},
                                           std::vector<std::string>{"--today", "1995-03-22", "today"},
                                           std::vector<std::string>{"--today", "95/03/22", "today"},
                                           std::vector<std::string>{"--today", "1995/03/22x", "today"},
                                           std::vector<std::string>{"--today", "", "today"},
                                           std::vector<std::string>{"--tomorrow", "today"}));

}  // namespace
