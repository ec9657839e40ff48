/*
 * Runs the date parser over tables of texts and compares the local moment it reads and the text it
 * leaves unread. The results hang on three settings of the whole process: time zone, NLS_LANG and
 * clock. So the fixtures set them before a case runs and give the system clock back afterwards.
 * Whole calls go through check_call, which judges result code, moment and rest position together.
 * DatePart instead calls begin_reading and then parse_date_part, to see the date step before a
 * clock time is read. Three of the tables run in both UTC and Berlin, with the same local texts
 * expected.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "datetime/test_env.h"
#include "datetime/date_parser.h"

namespace {

// A whole call: the local moment read ("YYYY/MM/DD HH:MM:SS"), or nullptr
// for a failure, and the text from the rest position.
struct spec_case {
    // Must outlive the call, because the rest position points into it; the string literals in the
    // tables do.
    const char* text;
    // A null pointer here makes check_call expect result 1 and an untouched moment.
    const char* expected;
    // The whole unread tail, so an empty string means the parser reached the terminator, and a
    // copy of the text means that it stayed at the start.
    const char* rest;
};

// GoogleTest prints a failing parameter through this operator. It writes the text alone, as
// `expected` may be null and a null char pointer must not be streamed.
std::ostream& operator<<(std::ostream& os, const spec_case& c)
{
    return os << '"' << c.text << '"';
}

// Both outcomes are judged here: on success result 0 and the moment as local text, on failure
// result 1 and the old moment still in place. The rest position is compared in either case. The
// ASSERT lines leave this function only, so nothing that depends on them may follow a call.
void check_call(const spec_case& c)
{
    // A marker that no table expects, which shows whether a failing call wrote the moment.
    std::time_t when = -12345;
    const char* rest = nullptr;
    const int result = parse_date(c.text, when, rest);
    // These three checks must stop the function: building a string from a null or stray pointer
    // further down would read outside the text. The end of the text is allowed, since a rest there
    // is simply empty.
    ASSERT_NE(rest, nullptr);
    ASSERT_GE(rest, c.text);
    ASSERT_LE(rest, c.text + std::char_traits<char>::length(c.text));
    if (c.expected == nullptr) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(when, -12345) << "when written on failure";
    } else {
        EXPECT_EQ(result, 0);
        // The text is made in the zone the fixture has set, so the comparison is one of wall-clock
        // fields and not of seconds.
        EXPECT_EQ(local_text(when), c.expected);
    }
    EXPECT_EQ(std::string(rest), c.rest);
}

// The reference day Wednesday, 22 March 1995; the clock stands in the
// afternoon so that the start of the day must be computed.
class OnReferenceDay : public ::testing::TestWithParam<std::tuple<std::string, spec_case>> {
protected:
    void SetUp() override
    {
        set_tz(std::get<0>(GetParam()).c_str());
        set_nls_lang(std::nullopt);
        // The lambda works the moment out at each call, in the zone then in force, so the clock
        // shows 15:47:11 local time in UTC and in Berlin alike.
        set_now_function([] { return local_moment(1995, 3, 22, 15, 47, 11); });
    }
    void TearDown() override { set_now_function({}); }
};

TEST_P(OnReferenceDay, ReadsTheSpecification)
{
    check_call(std::get<1>(GetParam()));
}

// With a Wednesday as reference, a weekday name means the nearest such day strictly ahead:
// "Wednesday" gives the 29th, not today, and "next Friday" the 24th, two days on. "last" goes
// strictly back, so "last Wednesday" is the 15th. Without a clock time the result is midnight, and
// a clock time alone falls on the reference day.
const spec_case reference_table[] = {
    {"tomorrow 10:30", "1995/03/23 10:30:00", ""},
    {"10:30 tomorrow", "1995/03/23 10:30:00", ""},
    {"tomorrow lunch with a client", "1995/03/23 00:00:00", "lunch with a client"},
    {"next Monday", "1995/03/27 00:00:00", ""},
    {"Wednesday", "1995/03/29 00:00:00", ""},
    {"on Wednesday", "1995/03/29 00:00:00", ""},
    {"next Friday", "1995/03/24 00:00:00", ""},
    {"last Wednesday", "1995/03/15 00:00:00", ""},
    {"last Monday", "1995/03/20 00:00:00", ""},
    {"last Friday", "1995/03/17 00:00:00", ""},
    {"3/25", "1995/03/25 00:00:00", ""},
    {"3/25/96", "1996/03/25 00:00:00", ""},
    {"1995/12/24", "1995/12/24 00:00:00", ""},
    {"12/24/2010", "2010/12/24 00:00:00", ""},
    {"March 5", "1995/03/05 00:00:00", ""},
    {"Mar 5, 1999", "1999/03/05 00:00:00", ""},
    {"2:30 pm", "1995/03/22 14:30:00", ""},
    {"12 am", "1995/03/22 00:00:00", ""},
    {"12:15 pm", "1995/03/22 12:15:00", ""},
    {"0:30", "1995/03/22 00:30:00", ""},
    {"00:00:00", "1995/03/22 00:00:00", ""},
    {"24:00", nullptr, "24:00"},
    {"2:75", nullptr, "75"},
    // Years from 1970 to 2037 are read.
    {"March 5 2001", "2001/03/05 00:00:00", ""},
};

// Combine crosses the two zones with the rows. One table serves both, because the expected texts
// are local times.
INSTANTIATE_TEST_SUITE_P(Table, OnReferenceDay,
                         ::testing::Combine(::testing::Values(std::string("UTC"), std::string("Europe/Berlin")),
                                            ::testing::ValuesIn(reference_table)));

// Shares the setup but has a suite name of its own, so this table gets its own test and can reuse
// the instantiation name "Table".
class MoreForms : public OnReferenceDay {};

TEST_P(MoreForms, ReadsTheSpecification)
{
    check_call(std::get<1>(GetParam()));
}

// Worked cases: "today 13 pm" is 13 + 12 = 25 hours, which carries to 01:00 on the 23rd. "96/13/5"
// is month 13 of 1996, January 1997, and "2/30" passes the 28 days of February 1995 to reach 2
// March. 65546 is 65536 + 10 and would pass for 10 if it were cut to 16 bits.
const spec_case more_forms[] = {
    {"date: 3/25 dentist", "1995/03/25 00:00:00", "dentist"},
    {"at time 10", "1995/03/22 10:00:00", ""},
    {"Thu", "1995/03/23 00:00:00", ""},
    {"THURSDAY, 9 am", "1995/03/23 09:00:00", ""},
    {"yesterday", "1995/03/21 00:00:00", ""},
    {"todays meeting", "1995/03/22 00:00:00", "s meeting"},
    {"12:30:45", "1995/03/22 12:30:45", ""},
    {"10:30 pm tomorrow", "1995/03/23 22:30:00", ""},
    {"1995/12/24 09:05:00\tSummary", "1995/12/24 09:05:00", "Summary"},
    // Overflowing fields are carried over.
    {"today 13 pm", "1995/03/23 01:00:00", ""},
    {"13 pm", "1995/03/22 01:00:00", ""},  // the later date step sets the day again
    {"2/30", "1995/03/02 00:00:00", ""},
    {"96/13/5", "1997/01/05 00:00:00", ""},
    // Bad minutes after an hour: the hour stays when the date came first,
    // and is dropped when the date is read afterwards.
    {"tomorrow 2:75", "1995/03/23 02:00:00", "75"},
    {"2:tomorrow", "1995/03/23 00:00:00", ""},
    {"1:2:75", nullptr, "75"},
    // Punctuation before the day: no date, 5 is read as an hour.
    {"March, 5", "1995/03/22 05:00:00", ""},
    {"next week", nullptr, "week"},
    {"", nullptr, ""},
    {" ,; ", nullptr, ""},
    {"\xe9t\xe9 10:00", nullptr, "\xe9t\xe9 10:00"},
    // Numbers beyond 16 bits are no numbers.
    {"70000:00", nullptr, "70000:00"},
    {"65546:00", nullptr, "65546:00"},
    {"99999999999999999999", nullptr, "99999999999999999999"},
    {"tomorrow 99999999999999999999", "1995/03/23 00:00:00", "99999999999999999999"},
    {"3/70000/5", "1995/03/22 03:00:00", "70000/5"},
    // A number after month and day that starts a time is not a year.
    {"Mar 5 10:30", "1995/03/05 10:30:00", ""},
    {"March 5 10 pm dinner", "1995/03/05 22:00:00", "dinner"},
    {"March 5 96 dinner", "1996/03/05 00:00:00", "dinner"},
    // A date whose year is out of range refuses the whole text.
    {"12/24/10", nullptr, "12/24/10"},
    {"10:30 12/24/2040", nullptr, "12/24/2040"},
};

INSTANTIATE_TEST_SUITE_P(Table, MoreForms,
                         ::testing::Combine(::testing::Values(std::string("UTC"), std::string("Europe/Berlin")),
                                            ::testing::ValuesIn(more_forms)));

// The date step alone: its report, where it left the position, and the
// result's date.
struct date_case {
    const char* text;
    // 0 when a date was read, 1 when none was found, 2 when a complete date was refused for its
    // year.
    int report;
    // After a refusal this begins at the date itself, behind a leading word such as "on".
    const char* rest;
    // The reference day wherever the report is not 0: a failed step must leave the date as it was.
    const char* date;  // "YYYY/MM/DD"
};

std::ostream& operator<<(std::ostream& os, const date_case& c)
{
    return os << '"' << c.text << '"';
}

class DatePart : public ::testing::TestWithParam<std::tuple<std::string, date_case>> {
protected:
    void SetUp() override
    {
        set_tz(std::get<0>(GetParam()).c_str());
        set_nls_lang(std::nullopt);
        set_now_function([] { return local_moment(1995, 3, 22, 9, 0, 0); });
    }
    void TearDown() override { set_now_function({}); }
};

// The time of day is left out of the comparison, as the format prints the date alone.
TEST_P(DatePart, ReportsAndStops)
{
    const auto& c = std::get<1>(GetParam());
    date_reading_t r;
    // Must come before the date step, which works on the reading prepared here.
    begin_reading(r, c.text);
    EXPECT_EQ(parse_date_part(r), c.report);
    EXPECT_EQ(std::string(r.pos), c.rest);
    char date[16];
    // strftime prints the fields as they stand and normalises nothing, so the date step itself has
    // to leave them in range.
    std::strftime(date, sizeof date, "%Y/%m/%d", &r.fields);
    EXPECT_STREQ(date, c.date);
}

// Report 1 can still move the position: "Marc 5" matches "Mar" and stops before "c 5", and "March
// 32" stops behind the month. "2037/12/40" carries over to 9 January 2038 and is refused for that
// year. "12/24/10" is taken as 1910 in the reference century and refused too.
const date_case date_parts[] = {
    {"12/24/10", 2, "12/24/10", "1995/03/22"},
    {"on 12/24/10", 2, "12/24/10", "1995/03/22"},
    {"3/25/89", 0, "", "1989/03/25"},
    {"March, 5", 1, ", 5", "1995/03/22"},
    {"next week", 1, "week", "1995/03/22"},
    {"lunch", 1, "lunch", "1995/03/22"},
    {"Marc 5", 1, "c 5", "1995/03/22"},
    {"March 32", 1, " 32", "1995/03/22"},
    {"March -5", 1, " -5", "1995/03/22"},
    {"thursday noon", 0, " noon", "1995/03/23"},
    {"next  Thu", 0, "", "1995/03/23"},
    {"March 5 2040", 2, "March 5 2040", "1995/03/22"},
    {"2040/03/05", 2, "2040/03/05", "1995/03/22"},
    {"1969/12/31", 2, "1969/12/31", "1995/03/22"},
    {"1970/01/01 x", 0, "x", "1970/01/01"},
    {"12/31/2037", 0, "", "2037/12/31"},
    {"2037/12/40", 2, "2037/12/40", "1995/03/22"},
    {"3/25x", 0, "x", "1995/03/25"},
    {"3/25/ 96", 0, "96", "1995/03/25"},
};

INSTANTIATE_TEST_SUITE_P(Table, DatePart,
                         ::testing::Combine(::testing::Values(std::string("UTC"), std::string("Europe/Berlin")),
                                            ::testing::ValuesIn(date_parts)));

struct language_case {
    // No value means that the variable is unset, which selects US English; an unknown value
    // selects no language.
    std::optional<std::string> lang;
    spec_case call;
};

std::ostream& operator<<(std::ostream& os, const language_case& c)
{
    return os << (c.lang ? *c.lang : "(unset)") << ' ' << c.call;
}

class Languages : public ::testing::TestWithParam<language_case> {
protected:
    void SetUp() override
    {
        set_tz("UTC");
        set_nls_lang(GetParam().lang);
        set_now_function([] { return local_moment(1995, 3, 22, 15, 0, 0); });
    }
    // NLS_LANG belongs to the process, so it is cleared here lest the next test read this
    // language's words.
    void TearDown() override
    {
        set_now_function({});
        set_nls_lang(std::nullopt);
    }
};

TEST_P(Languages, ReadTheWordsOfTheSetting)
{
    check_call(GetParam().call);
}

// The setting replaces the English small words, so "tomorrow" fails under German, while weekday
// names stay English, as in "am Friday um 9". Under an unknown language "3/25" is not taken as a
// date: 3 is read as the hour and "25" is left.
INSTANTIATE_TEST_SUITE_P(Table, Languages,
                         ::testing::Values(language_case{"German", {"morgen um 10", "1995/03/23 10:00:00", ""}},
                                           language_case{"Spanish", {"manana a las 9", "1995/03/23 09:00:00", ""}},
                                           language_case{"Spanish", {"hoy a las 10:15 pm", "1995/03/22 22:15:00", ""}},
                                           language_case{"German", {"am Friday um 9", "1995/03/24 09:00:00", ""}},
                                           language_case{"German", {"naechster Monday", "1995/03/27 00:00:00", ""}},
                                           language_case{"German", {"tomorrow", nullptr, "tomorrow"}},
                                           language_case{"UK/English",
                                                         {"yesterday at 8 pm", "1995/03/21 20:00:00", ""}},
                                           language_case{std::nullopt, {"tomorrow", "1995/03/23 00:00:00", ""}},
                                           language_case{"Klingon", {"tomorrow", nullptr, "tomorrow"}},
                                           language_case{"Klingon", {"3/25", "1995/03/22 03:00:00", "25"}},
                                           language_case{"Klingon", {"10:00", "1995/03/22 10:00:00", ""}}));

// Reference days around the changes of daylight saving time in Berlin and at
// the ends of the calendar range.
struct day_case {
    const char* reference;  // "YYYY/MM/DD"
    spec_case call;
};

std::ostream& operator<<(std::ostream& os, const day_case& c)
{
    return os << c.reference << ' ' << c.call;
}

class OtherDays : public ::testing::TestWithParam<day_case> {
protected:
    void SetUp() override
    {
        set_tz("Europe/Berlin");
        set_nls_lang(std::nullopt);
        int y = 0, m = 0, d = 0;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a mistyped
        // reference cannot test the wrong day.
        ASSERT_EQ(std::sscanf(GetParam().reference, "%d/%d/%d", &y, &m, &d), 3);
        // Computed after the zone is set and captured by value, since this local is gone by the
        // time the parser asks for the clock.
        const std::time_t afternoon = local_moment(y, m, d, 15, 30, 0);
        set_now_function([afternoon] { return afternoon; });
    }
    void TearDown() override { set_now_function({}); }
};

TEST_P(OtherDays, ReadsCalendarDaysAndClockTimes)
{
    check_call(GetParam().call);
}

// 29 March 2026 has 23 hours and 25 October 25. Adding 86400 seconds to their midnights would give
// 01:00 on the 30th and 23:00 still on the 25th, so days must be counted in calendar fields.
// Midnight of 1 January 1970 in Berlin is -3600, so a negative moment can be a valid result.
// "tomorrow" on the last day fails with nothing left, because the word was read before the range
// check.
INSTANTIATE_TEST_SUITE_P(Table, OtherDays,
                         ::testing::Values(
                             // The night of 28 to 29 March 2026 loses an hour.
                             day_case{"2026/03/28", {"today", "2026/03/28 00:00:00", ""}},
                             day_case{"2026/03/28", {"tomorrow 10:30", "2026/03/29 10:30:00", ""}},
                             day_case{"2026/03/28", {"10:30 tomorrow", "2026/03/29 10:30:00", ""}},
                             day_case{"2026/03/28", {"next Monday", "2026/03/30 00:00:00", ""}},
                             day_case{"2026/03/29", {"today", "2026/03/29 00:00:00", ""}},
                             day_case{"2026/03/29", {"10:30", "2026/03/29 10:30:00", ""}},
                             day_case{"2026/03/29", {"tomorrow", "2026/03/30 00:00:00", ""}},
                             day_case{"2026/03/29", {"next Sunday", "2026/04/05 00:00:00", ""}},
                             day_case{"2026/03/29", {"last Saturday 23:00", "2026/03/28 23:00:00", ""}},
                             // The night of 24 to 25 October 2026 gains one.
                             day_case{"2026/10/24", {"tomorrow 10:30", "2026/10/25 10:30:00", ""}},
                             day_case{"2026/10/24", {"next Monday", "2026/10/26 00:00:00", ""}},
                             day_case{"2026/10/25", {"today", "2026/10/25 00:00:00", ""}},
                             day_case{"2026/10/25", {"10:30", "2026/10/25 10:30:00", ""}},
                             day_case{"2026/10/25", {"tomorrow", "2026/10/26 00:00:00", ""}},
                             day_case{"2026/10/25", {"10:30 tomorrow", "2026/10/26 10:30:00", ""}},
                             day_case{"2026/10/25", {"today 13 pm", "2026/10/26 01:00:00", ""}},
                             day_case{"2026/10/25", {"yesterday", "2026/10/24 00:00:00", ""}},
                             // Years: 1970 to 2037, two digits in the reference century.
                             day_case{"2026/03/28", {"March 5 2001", "2001/03/05 00:00:00", ""}},
                             day_case{"2026/03/28", {"March 5 2040", nullptr, "March 5 2040"}},
                             day_case{"2026/03/28", {"2040/03/05", nullptr, "2040/03/05"}},
                             day_case{"2026/03/28", {"12/24/2040 party", nullptr, "12/24/2040 party"}},
                             day_case{"2026/03/28", {"1969/12/31", nullptr, "1969/12/31"}},
                             day_case{"2026/03/28", {"12/24/10", "2010/12/24 00:00:00", ""}},
                             day_case{"2026/03/28", {"3/25/37", "2037/03/25 00:00:00", ""}},
                             day_case{"2026/03/28", {"3/25/89", nullptr, "3/25/89"}},
                             day_case{"2026/03/28", {"3/5/-5", nullptr, "3/5/-5"}},
                             day_case{"2026/10/24", {"Mar 5 10:30", "2026/03/05 10:30:00", ""}},
                             // The ends of the range.
                             day_case{"2037/12/31", {"today 23:59:59", "2037/12/31 23:59:59", ""}},
                             day_case{"2037/12/31", {"tomorrow", nullptr, ""}},
                             day_case{"2037/12/31", {"12/31/2037 13 pm", nullptr, ""}},
                             day_case{"1970/01/01", {"today", "1970/01/01 00:00:00", ""}},
                             day_case{"1970/01/01", {"yesterday", nullptr, ""}}));

}  // namespace
