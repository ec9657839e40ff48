// The lines of dravix list: local time across the changes of the clocks,
// the notice mode, and listings longer than one block of output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/list_lines.h"
#include "datetime/test_env.h"
#include "format/calfile.h"
#include "model/calendar.h"

namespace fs = std::filesystem;

namespace {

class CliList : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_tz("Europe/Berlin");
        set_nls_lang(std::nullopt);
        old_dir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("dravix-cli-list-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
        set_tz("UTC");
    }

    static void save(const calendar_c& book) { std::ofstream("cal.dvx", std::ios::binary) << encode_book(book); }

private:
    fs::path old_dir_;
    fs::path dir_;
};

std::unique_ptr<one_time_appointment_c> once(std::time_t start, const std::string& summary, std::int32_t lead = 0)
{
    auto r = std::make_unique<one_time_appointment_c>(false);
    r->set_start(start);
    r->set_duration(600);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    return r;
}

std::unique_ptr<recurring_appointment_c> series(std::time_t start, const std::string& summary, int count, int unit,
                                                int n, int for_unit, std::int32_t lead = 0)
{
    auto r = std::make_unique<recurring_appointment_c>(false);
    r->set_start(start);
    r->set_duration(600);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    r->set_unit(static_cast<std::int16_t>(unit));
    r->set_count(static_cast<std::int16_t>(count));
    r->set_for(n, for_unit);
    return r;
}

}  // namespace

// In Berlin the night of 29 March 2020 has no hour from 02:00 to 03:00 (a
// day of 23 hours), the night of 25 October 2020 has that hour twice (25).
TEST_F(CliList, LinesAcrossTheChangesOfTheClocks)
{
    calendar_c book("Clocks", false);
    for (const int month : {3, 10}) {
        const int day = month == 3 ? 28 : 24;
        // Every 40 minutes through the night, and each day at 02:30 with a
        // notice an hour before.
        book.repeating.add(series(local_moment(2020, month, day, 23, 0), "Forty", 40, UNIT_MINUTE, 6, UNIT_HOUR));
        book.repeating.add(series(local_moment(2020, month, day, 2, 30), "Night", 1, UNIT_DAY, 3, UNIT_DAY, 3600));
        book.onetime.add(once(local_moment(2020, month, day + 1, 23, 59, 59), "Last second"));
        book.onetime.add(once(local_moment(2020, month, day + 2, 0, 0, 0), "Midnight"));
    }
    save(book);

    const struct {
        bool notice;
        const char* from;
        const char* to;
        std::string lines;
    } cases[] = {
        {false, "2020/03/28 22:00", "2020/03/30 00:00",
         "2020/03/28 23:00:00\tForty\n"
         "2020/03/28 23:40:00\tForty\n"
         "2020/03/29 00:20:00\tForty\n"
         "2020/03/29 01:00:00\tForty\n"
         "2020/03/29 01:40:00\tForty\n"
         "2020/03/29 03:20:00\tForty\n"
         "2020/03/29 03:30:00\tNight\n"
         "2020/03/29 04:00:00\tForty\n"
         "2020/03/29 04:40:00\tForty\n"
         "2020/03/29 05:20:00\tForty\n"
         "2020/03/29 23:59:59\tLast second\n"
         "2020/03/30 00:00:00\tMidnight\n"},
        {false, "2020/10/24 22:00", "2020/10/26 00:00",
         "2020/10/24 23:00:00\tForty\n"
         "2020/10/24 23:40:00\tForty\n"
         "2020/10/25 00:20:00\tForty\n"
         "2020/10/25 01:00:00\tForty\n"
         "2020/10/25 01:40:00\tForty\n"
         "2020/10/25 02:20:00\tForty\n"
         "2020/10/25 02:30:00\tNight\n"
         "2020/10/25 02:00:00\tForty\n"
         "2020/10/25 02:40:00\tForty\n"
         "2020/10/25 03:20:00\tForty\n"
         "2020/10/25 23:59:59\tLast second\n"
         "2020/10/26 00:00:00\tMidnight\n"},
        // Notices: 02:30 on 29 March is read as 03:30, its notice an hour
        // before is 01:30; on 25 October the first 02:30 has its notice at
        // 01:30.
        {true, "2020/03/29 00:00", "2020/03/29 03:00",
         "2020/03/29 00:20:00\tForty\n"
         "2020/03/29 01:00:00\tForty\n"
         "2020/03/29 01:30:00\tNight\n"
         "2020/03/29 01:40:00\tForty\n"},
        {true, "2020/10/25 00:00", "2020/10/25 03:00",
         "2020/10/25 00:20:00\tForty\n"
         "2020/10/25 01:00:00\tForty\n"
         "2020/10/25 01:30:00\tNight\n"
         "2020/10/25 01:40:00\tForty\n"
         "2020/10/25 02:20:00\tForty\n"
         "2020/10/25 02:00:00\tForty\n"
         "2020/10/25 02:40:00\tForty\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"list", "cal.dvx", "--from", c.from, "--to", c.to};
        if (c.notice)
            args.push_back("--notice");
        const auto r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.lines) << c.from;
    }
}

// An all-day occurrence has no clock time: its line has the date alone, so
// a reader of the first field tells it from a timed one; its notice is at
// a time (09:00 of the date less the lead) and keeps the whole form.
TEST_F(CliList, AllDayLinesHaveTheDateAlone)
{
    calendar_c book("Days", false);
    auto fair = once(local_moment(2026, 3, 29), "Fair", 1800);
    fair->set_duration(2 * 86400);
    fair->set_all_day(true);
    book.onetime.add(std::move(fair));
    auto weekly = series(local_moment(2026, 3, 22), "Sunday", 1, UNIT_WEEK, 2, UNIT_WEEK);
    weekly->set_duration(86400);
    weekly->set_all_day(true);
    book.repeating.add(std::move(weekly));
    book.onetime.add(once(local_moment(2026, 3, 29, 10), "Review", 600));

    const struct {
        bool notice;
        std::string lines;
    } cases[] = {
        {false,
         "2026/03/22\tSunday\n"
         "2026/03/29\tFair\n"
         "2026/03/29\tSunday\n"
         "2026/03/29 10:00:00\tReview\n"},
        {true,
         "2026/03/22 09:00:00\tSunday\n"
         "2026/03/29 08:30:00\tFair\n"
         "2026/03/29 09:00:00\tSunday\n"
         "2026/03/29 09:50:00\tReview\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_TRUE(write_list_lines(book, local_moment(2026, 3, 22), local_moment(2026, 4, 4), c.notice, out));
        EXPECT_EQ(out.str(), c.lines) << c.notice;
    }
}
