// What the command line does when its standard output cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "datetime/test_env.h"
#include "model/calendar.h"
#include "format/calfile.h"

namespace fs = std::filesystem;

namespace {

// An output that takes `limit` bytes and fails after them; with
// fail_on_sync it takes everything but fails when flushed, as a full disk
// does behind a buffered stream. `offered` counts what was written to it,
// `offered_after_failure` the writes tried after one that failed.
class failing_buf : public std::streambuf {
public:
    explicit failing_buf(std::size_t limit, bool fail_on_sync = false) : limit_(limit), fail_on_sync_(fail_on_sync) {}
    std::size_t offered = 0;
    std::size_t offered_after_failure = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        ++offered;
        offered_after_failure += failed_ ? 1 : 0;
        if (taken_ >= limit_) {
            failed_ = true;
            return traits_type::eof();
        }
        ++taken_;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        offered += static_cast<std::size_t>(n);
        offered_after_failure += failed_ ? 1 : 0;
        const std::size_t room = limit_ - taken_;
        const std::size_t took = std::min(room, static_cast<std::size_t>(n));
        taken_ += took;
        failed_ = failed_ || took < static_cast<std::size_t>(n);
        return static_cast<std::streamsize>(took);
    }
    int sync() override { return fail_on_sync_ ? -1 : 0; }

private:
    std::size_t limit_;
    bool fail_on_sync_;
    std::size_t taken_ = 0;
    bool failed_ = false;
};

struct result_t {
    int code;
    std::string err;
};

// Like run(), but writes to the caller's stream, so a test can supply one that fails. Standard
// error is still caught in a string.
result_t run_into(std::ostream& out, std::vector<std::string> args)
{
    args.insert(args.begin(), "dravix");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream err;
    const int code = cli_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, err.str()};
}

class CliOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_tz("UTC");
        set_nls_lang(std::nullopt);
        old_dir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("dravix-cli-out-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);

        // A series every minute for a year: some 525,600 lines to list.
        calendar_c book("Busy", false);
        auto r = std::make_unique<recurring_appointment_c>(false);
        r->set_start(local_moment(1995, 1, 1, 0, 0));
        r->set_duration(60);
        r->set_summary("Tick");
        r->set_unit(UNIT_MINUTE);
        r->set_count(1);
        r->set_for(1, UNIT_YEAR);
        book.repeating.add(std::move(r));
        std::ofstream("busy.dvx", std::ios::binary) << encode_book(book);
    }
    void TearDown() override
    {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }

private:
    fs::path old_dir_;
    fs::path dir_;
};

// Covers the series from its first minute to the last one of the year.
const std::vector<std::string> year_list = {"list", "busy.dvx", "--from", "1995/01/01", "--to", "1995/12/31 23:59"};

}  // namespace

TEST_F(CliOutput, AFailedWriteIsAFailure)
{
    struct output_case {
        std::vector<std::string> args;
        std::string err;  // what standard error begins with
    };
    const output_case cases[] = {
        {{"--help"}, "dravix: cannot write to standard output"},
        {{"--version"}, "dravix: cannot write to standard output"},
        {{"parse", "--today", "1995/03/22", "tomorrow"}, "dravix: cannot write to standard output"},
        {year_list, "dravix list: cannot write to standard output"},
        {{"export", "busy.dvx"}, "Cannot export calendar\n"},
    };
    // Each command fails in two ways: at its first byte, with a limit of 0, or at the flush, with
    // room for everything. The second is noticed just when the command flushes and checks the
    // stream before choosing its exit code.
    for (const bool at_flush : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args.front() + (at_flush ? " (fails at the flush)" : ""));
            failing_buf buf(at_flush ? SIZE_MAX : 0, at_flush);
            std::ostream out(&buf);
            const auto r = run_into(out, c.args);
            EXPECT_EQ(r.code, 1);
            // The error has to begin with this text; a search from position 0 backwards finds it
            // nowhere else.
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        }
    }
}

TEST_F(CliOutput, ListStopsAtTheFirstFailedWrite)
{
    failing_buf buf(1000);
    std::ostream out(&buf);
    const auto r = run_into(out, year_list);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix list: cannot write to standard output\n");
    // The lines go out in blocks of 64 KiB: one block (and the line that
    // filled it) past what was taken, not the year's 13 MB, and no write
    // after the one that failed.
    EXPECT_GE(buf.offered, 1000u);
    EXPECT_LT(buf.offered, 65536u + 100u);
    EXPECT_EQ(buf.offered_after_failure, 0u);
}
