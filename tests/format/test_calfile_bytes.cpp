// The bytes of a written calendar, compared with a file kept in tests/data:
// any change to the model or the writer that changes a byte shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "datetime/test_env.h"
#include "file_env.h"
#include "format/calfile.h"
#include "model/calendar.h"

namespace {

// DRAVIX_TEST_DATA must expand to a string literal, as the rest of the path is joined to it at
// compile time.
const char* const FIXTURE = DRAVIX_TEST_DATA "/calfile/varied.dvx";
// Written before changed occurrences, all-day records and ends by count:
// a weekday set with an exclusion, nth weekdays, kept and moved
// identities, appointments without notice.
const char* const FORMS_FIXTURE = DRAVIX_TEST_DATA "/calfile/forms_before.dvx";

// Opened in binary mode, so that no platform turns CR LF into LF and hides a difference. A file
// that cannot be opened gives an empty string and no error, which is why the tests assert that the
// result is not empty before they compare it.
std::string file_bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every seventh byte value, CR LF, a lone CR and LF, and a NUL.
std::string odd_bytes()
{
    // The loop yields 1, 8, 15 and so on up to 253, 37 bytes in all. It reaches control characters
    // and bytes above 127 that form no valid UTF-8, but steps over 0, 10 and 13, so NUL, LF and CR
    // are added by hand below.
    std::string s;
    for (int b = 1; b < 256; b += 7)
        s.push_back(static_cast<char>(b));
    s += "\r\nline\rCR\nLF";
    // Pushed as a single char, because += with a literal would stop at the NUL and lose it.
    s.push_back('\0');
    s += "after NUL";
    return s;
}

void fill(appointment_c& r, std::time_t created, std::time_t start, std::int32_t duration, std::int32_t lead,
          const std::string& summary, const std::string& comments, std::int16_t priority, std::int16_t status)
{
    r.set_created(created);
    r.set_start(start);
    r.set_duration(duration);
    r.set_notice_lead(lead);
    r.set_texts(summary, comments);
    r.set_priority(priority);
    r.set_status(status);
}

// A calendar of every kind of content, with fixed moments (no time zone
// enters the bytes).
std::unique_ptr<calendar_c> varied_book()
{
    auto book = std::make_unique<calendar_c>("Varied \xC3\xA4 calendar", false);
    book->exportable = false;
    book->last_notified = 946684800;

    // The order of these two calls shows in the bytes: the include added last is written first, so
    // the file names "other" before "shared team". The read-back test searches for just that
    // sequence.
    book->add_included("shared team", std::make_unique<calendar_c>("included", true));
    book->add_included("other", std::make_unique<calendar_c>(true));

    // Three texts at the limit. The first fills it exactly. In the other two, byte number
    // MAX_STORED_TEXT is the first half of a pair, the lead byte of a two-byte UTF-8 character or
    // the CR of a CR LF, so a cut at the limit falls inside the pair.
    const std::string longest(MAX_STORED_TEXT, 'x');
    std::string too_long = std::string(MAX_STORED_TEXT - 1, 'y') + "\xC3\xA9 cut";
    std::string cr_lf_at_cut = std::string(MAX_STORED_TEXT - 1, 'z') + "\r\nrest";

    struct one_t {
        std::time_t created, start;
        std::int32_t duration, lead;
        std::string summary, comments;
        std::int16_t priority, status;
    };
    // The first three rows share one start and differ in created or duration, so the bytes also
    // fix how the list orders ties. Other rows go to the edges: zero and negative moments, a
    // duration of -1, and 2147483647, the largest signed 32-bit value, as start, duration and lead
    // at once.
    const one_t ones[] = {
        {100, 1000000000, 3600, 0, "plain", "", PRIORITY_MEDIUM, STATUS_OPEN},
        {90, 1000000000, 3600, 0, "tie, made earlier", "first\r\nsecond", PRIORITY_HIGH, STATUS_IN_PROGRESS},
        {100, 1000000000, 60, 900, "tie, shorter", odd_bytes(), PRIORITY_LOW, STATUS_CLOSED},
        {0, 0, 0, 0, "", "", PRIORITY_MEDIUM, STATUS_CANCELLED},
        {-5, -86400, -1, -60, "before 1970", "negative fields", PRIORITY_HIGH, STATUS_OPEN},
        {2000000000, 2147483647, 2147483647, 2147483647, longest, longest, PRIORITY_LOW, STATUS_OPEN},
        {1, 1700000000, 1800, 300, too_long, cr_lf_at_cut, PRIORITY_MEDIUM, STATUS_OPEN},
        {2, 1700000000, 1800, 300, odd_bytes(), too_long, 7, -3},
    };
    for (const one_t& o : ones) {
        auto r = std::make_unique<one_time_appointment_c>(false);
        fill(*r, o.created, o.start, o.duration, o.lead, o.summary, o.comments, o.priority, o.status);
        book->onetime.add(std::move(r));
    }

    struct series_t {
        std::time_t created, start, until;
        std::int16_t unit, count;
        std::string summary;
    };
    // The starts of the monthly and yearly rows are 31 January and 29 February 2008 in UTC, days
    // that many months and years lack. Two rows hold values that make no sensible series, a count
    // of 0 and a unit of 9 with an end before the start; they must be written like the rest.
    const series_t series[] = {
        {10, 1200000000, 1200003600, UNIT_MINUTE, 15, "every 15 minutes"},
        {11, 1200000000, 1200086400, UNIT_HOUR, 2, "every 2 hours"},
        {12, 1200000000, FOREVER, UNIT_DAY, 1, "daily"},
        {13, 1200000000, 1300000000, UNIT_WEEK, 2, "fortnightly"},
        {14, 1201737600, FOREVER, UNIT_MONTH, 1, "monthly on the 31st"},
        {15, 1204243200, FOREVER, UNIT_YEAR, 1, "yearly on 29 February"},
        {16, 1200000000, 0, UNIT_DAY, 0, "count 0, until 0"},
        {17, 1200000000, 1100000000, 9, -2, "unit out of range, ends before it starts"},
        {18, 1200000000, FOREVER, UNIT_WEEK, 1, longest},
    };
    for (const series_t& s : series) {
        auto r = std::make_unique<recurring_appointment_c>(false);
        fill(*r, s.created, s.start, 3600, 600, s.summary, odd_bytes(), PRIORITY_MEDIUM, STATUS_OPEN);
        r->set_unit(s.unit);
        r->set_count(s.count);
        r->set_until_value(s.until);
        book->repeating.add(std::move(r));
    }
    return book;
}

using CalfileBytes = temp_folder_test;

TEST_F(CalfileBytes, VariedCalendarIsWrittenAsBefore)
{
    const std::string expected = file_bytes(FIXTURE);
    ASSERT_FALSE(expected.empty()) << FIXTURE;
    const auto book = varied_book();
    EXPECT_EQ(encode_book(*book), expected);
}

// Read and written again, the file comes back byte for byte, its included
// calendars read beside it (readonly) as well.
TEST_F(CalfileBytes, VariedCalendarReadAndWrittenIsTheSame)
{
    const std::string expected = file_bytes(FIXTURE);
    ASSERT_FALSE(expected.empty()) << FIXTURE;
    // The included calendars are found by name beside the file being read, so they have to be in
    // the folder before varied.dvx is opened.
    put_file("other.dvx", encode_book(calendar_c(true)));
    put_file("shared team.dvx", encode_book(calendar_c("included", true)));
    put_file("varied.dvx", expected);
    calendar_c book(false);
    ASSERT_EQ(read_book_file("varied.dvx", book), 0) << book.error_text();
    EXPECT_EQ(book.onetime.size(), 8U);
    EXPECT_EQ(book.repeating.size(), 9U);
    // A read puts each include in front of those before it, so they come
    // back in the other order.
    std::string read_order = expected;
    // Each name follows a byte with its length, 5 for "other" and 11 for "shared team". Swapping
    // the two whole pieces keeps the size, so the rest of the expected bytes stays where it is.
    const std::string written_names = "\x05other\x0bshared team";
    const auto names_at = read_order.find(written_names);
    ASSERT_NE(names_at, std::string::npos);
    read_order.replace(names_at, written_names.size(), "\x0bshared team\x05other");
    ASSERT_EQ(book.includes.size(), 2U);
    EXPECT_EQ(encode_book(book), read_order);
    EXPECT_EQ(encode_book(*book.find_included("shared team")), get_file("shared team.dvx"));
}

// A calendar of the weekday forms as an earlier version wrote it reads
// with every form and is written again byte for byte.
TEST_F(CalfileBytes, FormsWrittenByAnEarlierVersionReadTheSame)
{
    // local_text prints in the current zone, so the expected texts below hold for UTC alone.
    set_tz("UTC");
    const std::string expected = file_bytes(FORMS_FIXTURE);
    ASSERT_FALSE(expected.empty()) << FORMS_FIXTURE;
    calendar_c book(false);
    ASSERT_EQ(read_book_bytes(expected, book), 0) << book.error_text();
    EXPECT_FALSE(book.is_changed());
    std::vector<std::string> seen;
    for (const one_time_appointment_c* r : book.onetime)
        seen.push_back(std::string(r->summary()) + " " + local_text(r->start()) + " uid " + std::string(r->uid()) +
                       (r->no_notice() ? " quiet" : ""));
    for (const recurring_appointment_c* r : book.repeating) {
        std::string line = std::string(r->summary()) + " " + local_text(r->start()) + " until " +
                           local_text(r->until()) + " unit " + std::to_string(r->unit()) + " weekdays " +
                           std::to_string(r->weekdays()) + " nth " + std::to_string(r->nth()) + "/" +
                           std::to_string(r->nth_weekday()) + " uid " + std::string(r->uid()) +
                           (r->no_notice() ? " quiet" : "");
        for (const std::time_t x : r->exclusions())
            line += " without " + local_text(x);
        seen.push_back(line);
    }
    // Weekdays are bits from Monday up, so 9 is 1 + 8, Monday and Thursday. In the nth pair the
    // weekday is a number from Monday as 0: 5/2 is the fifth Wednesday and -1/0 the last Monday.
    // The moved dentist starts at 15:00, yet its identity still carries the 09:00 it had before.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Imported call 2024/01/02 09:00:00 uid call-7@phone.example.org",
                        "Quiet birthday 2024/01/03 09:00:00 uid  quiet",
                        "Moved dentist 2024/01/04 15:00:00 uid 20231114T221320Z-20240104T090000Z-a6b85aff@dravix",
                        "Daily, two left out 2024/01/01 09:00:00 until 2024/01/11 09:00:00 unit 2 weekdays 0 nth "
                        "0/0 uid  without 2024/01/02 09:00:00 without 2024/01/06 09:00:00",
                        "Monday and Thursday 2024/01/08 09:00:00 until 2024/02/05 08:59:59 unit 3 weekdays 9 nth "
                        "0/0 uid  without 2024/01/11 09:00:00",
                        "Fifth Wednesday 2024/01/31 10:00:00 until 2038/01/19 03:14:07 unit 4 weekdays 0 nth 5/2 "
                        "uid fifth@server.example.org",
                        "Last Monday of May 2024/05/27 09:00:00 until 2038/01/19 03:14:07 unit 5 weekdays 0 nth "
                        "-1/0 uid  quiet",
                    }));
    EXPECT_EQ(encode_book(book), expected);
}

}  // namespace
