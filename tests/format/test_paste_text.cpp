// Clipboard text read as a new appointment: where the date specification is
// found, how the rest splits into summary and comments, the bound of the
// texts, and a search whose work stays linear in the text.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "datetime/test_env.h"
#include "format/paste_text.h"
#include "model/appointment.h"

namespace {

// Wednesday, 22 March 1995, in the afternoon.
std::time_t present()
{
    return local_moment(1995, 3, 22, 15, 47, 11);
}

class paste_test_c : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_tz("UTC");
        set_nls_lang(std::nullopt);
        set_now_function([] { return present(); });
    }
    void TearDown() override { set_now_function({}); }
};

struct paste_case_t {
    const char* name;
    std::string text;
    const char* start;  // local "YYYY/MM/DD HH:MM:SS"
    std::string summary;
    std::string comments;
};

std::ostream& operator<<(std::ostream& os, const paste_case_t& c)
{
    return os << c.name;
}

class Paste : public paste_test_c, public ::testing::WithParamInterface<paste_case_t> {};

TEST_P(Paste, GivesStartSummaryAndComments)
{
    const paste_case_t& c = GetParam();
    const pasted_text_t p = read_pasted_text(c.text, present());
    EXPECT_EQ(local_text(p.start), c.start);
    EXPECT_EQ(p.summary, c.summary);
    EXPECT_EQ(p.comments, c.comments);
}

const paste_case_t paste_cases[] = {
    // The four texts of the paste table.
    {"date_time_summary", "tomorrow 10:30 Dentist", "1995/03/23 10:30:00", "Dentist", ""},
    {"words_before_are_dropped", "Lunch with Bob tomorrow at 12", "1995/03/23 12:00:00", "", ""},
    {"three_lines", "3/25 Meeting\nRoom 4\nBring the slides", "1995/03/25 00:00:00", "Meeting",
     "Room 4\nBring the slides"},
    {"no_date", "Call the office", "1995/03/22 15:47:11", "Call the office", ""},

    {"empty", "", "1995/03/22 15:47:11", "", ""},
    {"only_blanks", "  \t ", "1995/03/22 15:47:11", "  \t ", ""},
    {"date_alone", "next Friday", "1995/03/24 00:00:00", "", ""},
    // An attempt that stops inside the text goes on after the next blank
    // from there: the second "next" was read with the first, so the attempt
    // after it begins at "Call" and 10:30 is never tried.
    {"search_goes_on_from_the_stop", "next next 10:30 Call", "1995/03/22 15:47:11", "next next 10:30 Call", ""},
    {"search_goes_on_after_a_word", "Call at 2:30 pm", "1995/03/22 14:30:00", "", ""},
    // The text ends at its first NUL byte.
    {"nul_ends_the_text", std::string("Call\0tomorrow", 13), "1995/03/22 15:47:11", "Call", ""},

    // Line breaks.
    {"crlf_lines", "3/25 Meeting\r\nRoom 4\r\nBring the slides\r\n", "1995/03/25 00:00:00", "Meeting",
     "Room 4\r\nBring the slides\r\n"},
    {"one_final_cr_goes", "Call the office\r", "1995/03/22 15:47:11", "Call the office", ""},
    {"only_one_final_cr_goes", "Call\r\r", "1995/03/22 15:47:11", "Call\r", ""},
    {"final_crlf", "Call the office\r\n", "1995/03/22 15:47:11", "Call the office", ""},
    {"leading_lfs_skipped", "\n\nCall\nBob", "1995/03/22 15:47:11", "Call", "Bob"},
    {"only_lfs", "\n\n", "1995/03/22 15:47:11", "", ""},
    {"empty_lines_stay_in_comments", "Call\r\n\r\nBob\r\n", "1995/03/22 15:47:11", "Call", "\r\nBob\r\n"},
    // The blanks after a date include the line break.
    {"date_on_a_line_of_its_own", "tomorrow\r\nDentist\r\nAsk about the bill", "1995/03/23 00:00:00", "Dentist",
     "Ask about the bill"},
};

INSTANTIATE_TEST_SUITE_P(Table, Paste, ::testing::ValuesIn(paste_cases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(paste_test_c, MakesAnAppointmentWithTheDefaults)
{
    const std::unique_ptr<one_time_appointment_c> app =
        make_pasted_appointment("tomorrow 10:30 Dentist\nBring the card", present());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(local_text(app->start()), "1995/03/23 10:30:00");
    EXPECT_EQ(app->duration(), 3600);
    EXPECT_EQ(app->notice_lead(), 1800);
    EXPECT_EQ(app->priority(), PRIORITY_MEDIUM);
    EXPECT_EQ(app->status(), STATUS_OPEN);
    EXPECT_EQ(app->summary(), "Dentist");
    EXPECT_EQ(app->comments(), "Bring the card");
    EXPECT_FALSE(app->is_readonly());
    EXPECT_FALSE(app->is_recurring());
    EXPECT_EQ(app->owner(), nullptr);
}

// Summary and comments are cut to 254 bytes, never inside a UTF-8
// character or between the CR and LF of a line break.
TEST_F(paste_test_c, TextsAreBoundedAsTheCalendarFileHoldsThem)
{
    const std::string x254(254, 'x');
    const std::string x253(253, 'x');
    const std::string e_acute = "\xC3\xA9";
    struct {
        const char* name;
        std::string text;
        std::string summary;
        std::string comments;
    } const cases[] = {
        {"summary_of_254", x254, x254, ""},
        {"summary_of_255", x254 + "y", x254, ""},
        {"character_across_the_bound", x253 + e_acute + "z", x253, ""},
        {"character_at_the_bound", std::string(252, 'x') + e_acute + "z", std::string(252, 'x') + e_acute, ""},
        {"long_summary_line", x254 + "yyyy\r\nshort", x254, "short"},
        {"comments_of_255", "Call\n" + x254 + "y", "Call", x254},
        {"crlf_across_the_bound", "Call\n" + x253 + "\r\nz", "Call", x253},
        {"crlf_before_the_bound", "Call\n" + std::string(252, 'x') + "\r\nz", "Call", std::string(252, 'x') + "\r\n"},
        {"after_a_date", "tomorrow " + x254 + "y", x254, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pasted_text_t p = read_pasted_text(c.text, present());
        EXPECT_EQ(p.summary, c.summary);
        EXPECT_EQ(p.comments, c.comments);
    }
}

// A parser that records where each attempt starts.
std::vector<std::size_t> attempts;
const char* attempt_base = nullptr;

int counting_parser(const char* text, std::time_t& when, const char*& rest)
{
    attempts.push_back(static_cast<std::size_t>(text - attempt_base));
    return parse_date(text, when, rest);
}

std::vector<std::size_t> attempt_starts(const std::string& text)
{
    attempts.clear();
    attempt_base = text.c_str();
    std::time_t when = 0;
    std::size_t rest = 0;
    find_date(text, when, rest, counting_parser);
    return attempts;
}

// An attempt begins after the first white space at or after the stop of the
// one before, so each begins past the last, and one that reads on skips the
// words it read.
TEST_F(paste_test_c, AttemptsMoveOnFromWhereTheLastStopped)
{
    EXPECT_EQ(attempt_starts("Lunch with Bob tomorrow at 12"), (std::vector<std::size_t>{0, 6, 11, 15}));
    EXPECT_EQ(attempt_starts("a  b"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(attempt_starts("next next next next next next x"), (std::vector<std::size_t>{0, 15, 30}));
    EXPECT_EQ(attempt_starts("one"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(attempt_starts("one "), (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(attempt_starts(""), (std::vector<std::size_t>{0}));
}

std::string repeated(const std::string& piece, std::size_t bytes)
{
    std::string s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes)
        s += piece;
    return s;
}

// Megabytes of text without a date specification: each finishes, with one
// attempt for each few bytes at most.
TEST_F(paste_test_c, MegabytesWithoutADateFinish)
{
    const std::size_t size = std::size_t{4} << 20;
    struct {
        const char* name;
        std::string text;
        std::size_t bytes_an_attempt;  // at least
    } const cases[] = {
        {"short_words", repeated("ab ", size), 3},
        {"words_the_parser_reads", repeated("next ", size), 15},
        {"one_long_word", repeated("1/", size), size},
        {"month_before_blanks", "Mar" + std::string(size, ' ') + "x", size},
        {"months_and_blanks", repeated("Mar 32" + std::string(1000, ' '), size), 1006},
        {"lines", repeated("x\r\n", size), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(attempt_starts(c.text).size(), c.text.size() / c.bytes_an_attempt + 1);
        const pasted_text_t p = read_pasted_text(c.text, present());
        EXPECT_EQ(p.start, present());
        EXPECT_LE(p.summary.size(), 254u);
        EXPECT_LE(p.comments.size(), 254u);
    }
}

}  // namespace
