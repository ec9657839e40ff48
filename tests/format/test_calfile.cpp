#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

#include "format/calfile.h"
#include "format/calfile.h"
#include "model/model_env.h"
#include "file_env.h"

namespace {

// A record's order keys as stored and its summary, which names it.
struct order_key_t {
    std::time_t start;
    std::int32_t duration;
    std::time_t created;
    std::string summary;
};

// The summaries in the order one sorted insert after another leaves them:
// by start, duration and created, ties in the order they came.
std::vector<std::string> sorted_summaries(std::vector<order_key_t> keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const order_key_t& a, const order_key_t& b) {
        return std::tie(a.start, a.duration, a.created) < std::tie(b.start, b.duration, b.created);
    });
    std::vector<std::string> out;
    for (const auto& k : keys)
        out.push_back(k.summary);
    return out;
}

std::vector<order_key_t> keys_in_order(int n)
{
    std::vector<order_key_t> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back({1000 + 10 * i, 60, 5, "r" + std::to_string(i)});
    return keys;
}

// keys_in_order(n) with the record at `from` taken out and put in at `to`.
std::vector<order_key_t> keys_moved(int n, std::size_t from, std::size_t to)
{
    auto keys = keys_in_order(n);
    const order_key_t k = keys[from];
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(from));
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(to), k);
    return keys;
}

std::string stored_key(const order_key_t& k)
{
    return le32(static_cast<std::uint32_t>(k.created)) + le32(static_cast<std::uint32_t>(k.start)) +
           le32(static_cast<std::uint32_t>(k.duration)) + le32(0) + str(k.summary) + str("") + le32(1) + le32(0);
}

struct order_case {
    const char* name;
    std::vector<order_key_t> file;
    std::vector<order_key_t> held;  // in the book before the read
};

// The summaries in the order the book should list them after c's read.
std::vector<std::string> expected_order(const order_case& c)
{
    std::vector<order_key_t> all = c.held;
    all.insert(all.end(), c.file.begin(), c.file.end());
    return sorted_summaries(all);
}

template <class L>
std::vector<std::string> summaries_of(const L& list)
{
    std::vector<std::string> out;
    for (const appointment_c* r : list)
        out.push_back(std::string(r->summary()));
    return out;
}

class CalFile : public temp_folder_test {
protected:
    void SetUp() override
    {
        // The base class has to run first, because overriding SetUp would otherwise skip it. The
        // tests use bare names such as "work.dvx" and expect them in dir_, so the working folder
        // must be the temporary one. UTC then makes texts like "1969/12/31 23:00" stand for the
        // same seconds on each machine, here -3600.
        temp_folder_test::SetUp();
        set_tz("UTC");
    }

    // A one-time record with every stored field set.
    static std::unique_ptr<one_time_appointment_c> record(std::time_t created, std::time_t start,
                                                          const std::string& summary, const std::string& comments = "",
                                                          std::int16_t priority = PRIORITY_MEDIUM,
                                                          std::int16_t status = STATUS_OPEN)
    {
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_created(created);
        r->set_start(start);
        r->set_duration(3600);
        r->set_notice_lead(1800);
        r->set_summary(summary);
        r->set_comments(comments);
        r->set_priority(priority);
        r->set_status(status);
        return r;
    }

    // Spells out one stored record: four 32-bit numbers, two texts with a length byte each, then
    // priority and status widened to 32 bits. With empty texts that is 16 + 1 + 1 + 8 = 26 bytes,
    // the figure from which the file sizes in the limit tests follow. Negative values pass through
    // the casts as two's complement, so -1 becomes FF FF FF FF.
    static std::string record_bytes(std::time_t created, std::time_t start, const std::string& summary,
                                    const std::string& comments = "", std::int32_t priority = 1,
                                    std::int32_t status = 0)
    {
        return le32(static_cast<std::uint32_t>(created)) + le32(static_cast<std::uint32_t>(start)) + le32(3600) +
               le32(1800) + str(summary) + str(comments) + le32(static_cast<std::uint32_t>(priority)) +
               le32(static_cast<std::uint32_t>(status));
    }

    // Bytes of a book titled Work with the given include names and one-time
    // records (already encoded), no recurring ones.
    static std::string work_file(const std::vector<std::string>& names, const std::vector<std::string>& records)
    {
        // Order matters, since the format has no field tags: exportable flag (FF FF FF FF for
        // true), title, last notified (0 here), then three counted lists. Each count is taken from
        // the vector, so a list and its count always agree; tests that want a wrong count build
        // their bytes by hand.
        std::string s = file_head() + le32(0xFFFFFFFF) + str("Work") + le32(0);
        s += le32(static_cast<std::uint32_t>(names.size()));
        for (const auto& n : names)
            s += str(n);
        s += le32(static_cast<std::uint32_t>(records.size()));
        for (const auto& r : records)
            s += r;
        // The zero is the count of the recurring list and "]" closes the object. Together they are
        // the last 5 bytes, which the tests that cut a file short reckon with.
        return s + le32(0) + "]";
    }

    // Writes the file of c and reads it into book after c's held records.
    static int read_order_case(const order_case& c, calendar_c& book)
    {
        std::vector<std::string> records;
        for (const auto& k : c.file)
            records.push_back(stored_key(k));
        put_file("order.dvx", work_file({}, records));
        for (const auto& k : c.held) {
            auto r = record(k.created, k.start, k.summary);
            r->set_duration(k.duration);
            book.onetime.add(std::move(r));
        }
        return read_calendar_file("order.dvx", book);
    }

    static std::vector<std::string> include_names(const calendar_c& book)
    {
        std::vector<std::string> names;
        for (const auto& e : book.includes.entries())
            names.push_back(e->name);
        return names;
    }
};

}  // namespace

TEST_F(CalFile, WorkBookIs47Bytes)
{
    calendar_c book("Work", false);
    book.last_notified = 0x11223344;
    const std::string expected = std::string("\x3A\x00\x01\x00\x00\x5B\x0A", 7) + "app_book_c" +
                                 std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x04", 9) + "Work" +
                                 std::string("\x44\x33\x22\x11", 4) + std::string(12, '\0') + "\x5D";
    EXPECT_EQ(expected.size(), 47u);
    EXPECT_EQ(encode_book(book), expected);

    std::ostringstream out;
    EXPECT_EQ(write_book(out, book), 0);
    EXPECT_EQ(out.str(), expected);

    calendar_c read(false);
    std::istringstream in(expected);
    EXPECT_EQ(read_book(in, read), 0);
    EXPECT_EQ(read.title, "Work");
    EXPECT_TRUE(read.exportable);
    EXPECT_EQ(read.last_notified, 0x11223344);
    EXPECT_FALSE(read.is_changed());
}

TEST_F(CalFile, BookWithOneIncludeAndOneRecord)
{
    calendar_c b("B", false);
    save("B", b);

    calendar_c book("Work", false);
    ASSERT_EQ(include_book(book, "B"), 0) << book.error_text();
    book.onetime.add(record(1000, 2000, "Dentist", "bring card", PRIORITY_LOW, STATUS_CLOSED));
    const std::string expected = work_file({"B"}, {record_bytes(1000, 2000, "Dentist", "bring card", 2, 2)});
    EXPECT_EQ(encode_book(book), expected);
    // Priority 2 is 02 00 00 00.
    EXPECT_NE(expected.find(std::string("\x02\x00\x00\x00\x02\x00\x00\x00", 8)), std::string::npos);

    calendar_c read(false);
    calfile_report_t read_report;
    ASSERT_EQ(read_book_bytes(expected, read, &read_report), 0) << read.error_text();
    ASSERT_EQ(read.includes.size(), 1u);
    EXPECT_EQ(read.includes.entries()[0]->name, "B");
    EXPECT_EQ(read.includes.entries()[0]->book->title, "B");
    EXPECT_TRUE(read.includes.entries()[0]->book->is_readonly());
    ASSERT_EQ(read.onetime.size(), 1u);
    EXPECT_EQ(read.onetime.front()->comments(), "bring card");
    EXPECT_EQ(read.onetime.front()->priority(), PRIORITY_LOW);
    EXPECT_TRUE(read_report.includes_read_ok);
}

// Every stored field comes back; included books come back in reverse order.
TEST_F(CalFile, RoundTripKeepsEveryStoredField)
{
    save("A", calendar_c("Book A", false));
    save("B", calendar_c("Book B", false));

    calendar_c book("Round trip", false);
    book.exportable = false;
    book.last_notified = at("1996/01/02 10:03:05");
    ASSERT_EQ(include_book(book, "A"), 0);
    ASSERT_EQ(include_book(book, "B"), 0);
    book.onetime.add(record(-5, at("1969/12/31 23:00"), "", "line 1\r\nline 2", -1, 3));
    book.onetime.add(record(7, at("2037/12/31 23:59"), "x", "", 2, 7));
    book.onetime.add(record(1, at("1995/03/22 08:00"), std::string("bytes \x01\xFF\x00 kept", 15)));
    auto rep = series("1995/01/31 09:00", UNIT_MONTH, 2, "monthly", 14, UNIT_DAY, 600);
    rep->set_created(123);
    rep->set_priority(PRIORITY_HIGH);
    book.repeating.add(std::move(rep));
    auto odd = series("1995/01/01 00:00", 9, 0, "damaged");
    odd->set_until_value(0);
    book.repeating.add(std::move(odd));
    book.repeating.add(series("1996/02/29 12:00", UNIT_YEAR, 1, "forever"));

    calendar_c read(false);
    ASSERT_EQ(read_book_bytes(encode_book(book), read), 0) << read.error_text();
    EXPECT_FALSE(read.exportable);
    EXPECT_EQ(read.title, book.title);
    EXPECT_EQ(read.last_notified, book.last_notified);
    EXPECT_EQ(include_names(book), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(include_names(read), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(read.is_changed());
    EXPECT_FALSE(read.onetime.is_readonly());

    ASSERT_EQ(read.onetime.size(), book.onetime.size());
    for (std::size_t i = 0; i < book.onetime.size(); ++i) {
        const one_time_appointment_c& a = *book.onetime.at(i);
        const one_time_appointment_c& b = *read.onetime.at(i);
        EXPECT_TRUE(is_equal(a, b)) << i;
        EXPECT_EQ(a.created(), b.created()) << i;
        EXPECT_EQ(a.priority(), b.priority()) << i;
        EXPECT_EQ(a.status(), b.status()) << i;
        EXPECT_FALSE(b.is_changed());
    }
    ASSERT_EQ(read.repeating.size(), book.repeating.size());
    for (std::size_t i = 0; i < book.repeating.size(); ++i) {
        const recurring_appointment_c& a = *book.repeating.at(i);
        const recurring_appointment_c& b = *read.repeating.at(i);
        EXPECT_TRUE(is_equal(a, b)) << i;
        EXPECT_EQ(a.created(), b.created()) << i;
        EXPECT_EQ(a.priority(), b.priority()) << i;
        EXPECT_EQ(a.until(), b.until()) << i;
        EXPECT_EQ(a.count(), b.count()) << i;
        EXPECT_EQ(a.unit(), b.unit()) << i;
    }
    // Written back, the include order flips again.
    EXPECT_NE(encode_book(read), encode_book(book));
    calendar_c again(false);
    ASSERT_EQ(read_book_bytes(encode_book(read), again), 0);
    EXPECT_EQ(encode_book(again), encode_book(book));
}

TEST_F(CalFile, EmptyAndNullStringsAndSixteenBitFields)
{
    // An empty text is the single byte 00.
    calendar_c book("", false);
    book.onetime.add(record(0, 100, ""));
    EXPECT_EQ(str(""), std::string(1, '\0'));
    EXPECT_EQ(encode_book(book), file_head() + le32(0xFFFFFFFF) + str("") + le32(0) + le32(0) + le32(1) +
                                     record_bytes(0, 100, "") + le32(0) + "]");

    // A null title and summary (length 255) read as "", priority FF FF FF FF
    // as -1, a status with high bits set keeps its low 16 bits.
    std::string damaged = file_head() + le32(0xFFFFFFFF) + "\xFF" + le32(0) + le32(0) + le32(1) + le32(1) + le32(100) +
                          le32(0) + le32(0) + "\xFF" + str("c") + le32(0xFFFFFFFF) + le32(0x00050002) + le32(0) + "]";
    calendar_c read(false);
    ASSERT_EQ(read_book_bytes(damaged, read), 0);
    EXPECT_EQ(read.title, "");
    ASSERT_EQ(read.onetime.size(), 1u);
    EXPECT_EQ(read.onetime.front()->summary(), "");
    EXPECT_EQ(read.onetime.front()->comments(), "c");
    EXPECT_EQ(read.onetime.front()->priority(), -1);
    EXPECT_EQ(read.onetime.front()->status(), 2);
    // -1 is written back sign-extended.
    EXPECT_NE(encode_book(read).find(le32(0xFFFFFFFF) + le32(2)), std::string::npos);
}

TEST_F(CalFile, MissingIncludedBookFailsButKeepsTheRest)
{
    save("A", calendar_c("A", false));
    const std::string bytes = work_file({"A", "missing"}, {record_bytes(1, 500, "own")});
    calendar_c book(false);
    calfile_report_t report;
    EXPECT_EQ(read_book_bytes(bytes, book, &report), -1);
    EXPECT_EQ(book.error_text(), "\nCannot read included book \"missing\"");
    EXPECT_FALSE(report.includes_read_ok);
    EXPECT_TRUE(report.only_includes_failed);
    EXPECT_EQ(book.title, "Work");
    EXPECT_EQ(include_names(book), (std::vector<std::string>{"A"}));
    ASSERT_EQ(book.onetime.size(), 1u);
    EXPECT_EQ(read_failure_text(book, report),
              "\nCannot read included book \"missing\"\nCalendar will be excluded on save.");
    // Written back, the missing name is gone.
    EXPECT_EQ(encode_book(book), work_file({"A"}, {record_bytes(1, 500, "own")}));

    // Through a file and a stream the read counts as failed too.
    put_file("work.dvx", bytes);
    calendar_c from_file(false);
    EXPECT_EQ(read_book_file("work.dvx", from_file), -1);
    std::istringstream in(bytes);
    calendar_c from_stream(false);
    EXPECT_EQ(read_book(in, from_stream), -1);
    EXPECT_TRUE(in.fail());
}

TEST_F(CalFile, LastFailedIncludeGivesTheMessage)
{
    // An included file that is itself damaged: its own message leads.
    put_file("bad.dvx", file_head() + le32(1));
    const std::string bytes = work_file({"gone", "bad"}, {});
    calendar_c book(false);
    EXPECT_EQ(read_book_bytes(bytes, book), -1);
    EXPECT_EQ(book.error_text(), "Cannot read description\nCannot read included book \"bad\"");
}

TEST_F(CalFile, TruncatedInsideTheOneTimeListKeepsRecordsBeforeTheCut)
{
    const std::string full = work_file({}, {record_bytes(1, 100, "first"), record_bytes(2, 200, "second")});
    const std::string cut = full.substr(0, full.size() - 12);
    calendar_c book(false);
    book.set_error_text("before");
    calfile_report_t report;
    EXPECT_EQ(read_book_bytes(cut, book, &report), -1);
    EXPECT_EQ(book.error_text(), "before");
    EXPECT_TRUE(report.includes_read_ok);
    EXPECT_FALSE(report.only_includes_failed);
    ASSERT_EQ(book.onetime.size(), 1u);
    EXPECT_EQ(book.onetime.front()->summary(), "first");
    EXPECT_EQ(read_failure_text(book, report), "before\nCannot read calendar");
}

TEST_F(CalFile, TitleOnlyReadsTitleAndFlag)
{
    save("A", calendar_c("A", false));
    calendar_c full("Work", false);
    full.exportable = false;
    full.last_notified = 99;
    ASSERT_EQ(include_book(full, "A"), 0);
    full.onetime.add(record(1, 100, "x"));
    const std::string bytes = encode_book(full);

    calendar_c book(false);
    book.title_only = true;
    EXPECT_EQ(read_book_bytes(bytes, book), 0);
    EXPECT_EQ(book.title, "Work");
    EXPECT_FALSE(book.exportable);
    EXPECT_EQ(book.last_notified, 0);
    EXPECT_TRUE(book.includes.empty());
    EXPECT_TRUE(book.onetime.empty());
    EXPECT_FALSE(book.title_only);

    calendar_c bad(false);
    bad.title_only = true;
    EXPECT_EQ(read_book_bytes(bytes.substr(0, bytes.size() - 1) + "x", bad), -1);
    EXPECT_EQ(bad.title, "Work");
    EXPECT_EQ(bad.error_text(), "");
}

// A file is read in blocks: of 256 KiB for a title-only read, which looks
// at the very last byte far past the first block; a whole read takes this
// file at once (pieces of a larger one: FilesOverEightMiBAreReadInPieces).
// Texts of every length, and a cut near the end.
TEST_F(CalFile, LargeFilesAreReadInBlocks)
{
    calendar_c book("Large", false);
    for (int i = 0; i < 6000; ++i) {
        const auto n = static_cast<std::size_t>(i % 255);
        book.onetime.add(record(i, 1000 + i, std::string(n, 's'), i % 3 == 0 ? std::string(254 - n, 'c') : ""));
        if (i % 10 == 0) {
            auto r = std::make_unique<recurring_appointment_c>(false);
            r->set_start(500 + i);
            r->set_summary(std::string(n, 'r'));
            r->set_unit(UNIT_DAY);
            book.repeating.add(std::move(r));
        }
    }
    const std::string bytes = encode_book(book);
    ASSERT_GT(bytes.size(), 3u << 18);
    put_file("large.dvx", bytes);

    calendar_c again(false);
    ASSERT_EQ(read_calendar_file("large.dvx", again), 0) << again.error_text();
    EXPECT_EQ(again.onetime.size(), 6000u);
    EXPECT_EQ(again.repeating.size(), 600u);
    EXPECT_EQ(encode_book(again), bytes);

    calendar_c title(false);
    title.title_only = true;
    EXPECT_EQ(read_calendar_file("large.dvx", title), 0);
    EXPECT_EQ(title.title, "Large");
    put_file("notended.dvx", bytes.substr(0, bytes.size() - 1) + "x");
    calendar_c not_ended(false);
    not_ended.title_only = true;
    EXPECT_EQ(read_calendar_file("notended.dvx", not_ended), -1);

    // Cut inside a record of the last block: the records before it stay.
    put_file("cut.dvx", bytes.substr(0, bytes.size() - 1000));
    calendar_c cut(false);
    EXPECT_EQ(read_calendar_file("cut.dvx", cut), -1);
    EXPECT_EQ(cut.onetime.size(), 6000u);
    EXPECT_GT(cut.repeating.size(), 590u);
    EXPECT_LT(cut.repeating.size(), 600u);
}

TEST_F(CalFile, FileWithoutHeaderIsReadWithoutClassVersion)
{
    const std::string bytes = std::string("[") + str("app_book_c") + le32(0) + str("Old") + le32(5) + le32(0) +
                              le32(0) + le32(0) + "]";
    calendar_c book(false);
    EXPECT_EQ(read_book_bytes(bytes, book), 0);
    EXPECT_EQ(book.title, "Old");
    EXPECT_FALSE(book.exportable);
    EXPECT_EQ(book.last_notified, 5);
}

TEST_F(CalFile, UnregisteredTypeIsRaisedNotStored)
{
    const std::string bytes = std::string(":") + le32(256) + "[" + str("other_c") + le32(1) + "]";
    calendar_c book(false);
    calfile_report_t report;
    EXPECT_EQ(read_book_bytes(bytes, book, &report), -1);
    EXPECT_EQ(report.raised, "Attempt to stream unregistered type 'other_c'");
    EXPECT_EQ(book.error_text(), "");
    EXPECT_EQ(read_failure_text(book, report), "Attempt to stream unregistered type 'other_c'\nCannot read calendar");

    // An included file of another type fails with that message.
    put_file("other.dvx", bytes);
    calendar_c outer(false);
    EXPECT_EQ(read_book_bytes(work_file({"other"}, {}), outer), -1);
    EXPECT_EQ(outer.error_text(), "Attempt to stream unregistered type 'other_c'\nCannot read included book \"other\"");
}

// Damaged files: each ends in its message, with nothing reserved from the
// counts and no crash.
struct damaged_case {
    // Becomes the last part of the test's name through the lambda below. GoogleTest accepts
    // letters, digits and underscores there, and the names must differ within the suite.
    const char* name;
    std::string bytes;
    std::string message;
    // False for the cases that stop inside the include list, at its count or at a name. Damage
    // before the list or after it leaves the flag true, so true alone does not mean that the
    // includes were reached.
    bool includes_ok;
};

class DamagedFile : public CalFile, public ::testing::WithParamInterface<damaged_case> {};

TEST_P(DamagedFile, FailsWithItsMessage)
{
    calendar_c book(false);
    calfile_report_t report;
    EXPECT_EQ(read_book_bytes(GetParam().bytes, book, &report), -1);
    EXPECT_EQ(book.error_text(), GetParam().message);
    EXPECT_EQ(report.includes_read_ok, GetParam().includes_ok);
    EXPECT_EQ(report.raised, "");
    EXPECT_FALSE(report.only_includes_failed);
}

namespace {
const std::string head = file_head();
// Exportable flag, title and last notified, so bytes made of head + fields stop exactly where the
// count of includes should begin.
const std::string fields = le32(0xFFFFFFFF) + str("Work") + le32(0);
}  // namespace

// The cases run in file order, each cutting or spoiling the next item, so the messages change with
// the position: up to the include names they tell which item failed, and after the list they are
// empty. The huge counts are followed by little or no data and must fail at the first entry that
// is not there. Literals such as "\x09" and "abc" are kept apart because a, b and c would
// otherwise count as further hex digits of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        damaged_case{"Empty", "", "", true}, damaged_case{"HeaderOnly", ":", "", true},
        damaged_case{"NoObjectStart", std::string(":") + le32(256) + "(", "", true},
        damaged_case{"EmptyTypeName", std::string(":") + le32(256) + "[" + str(""), "", true},
        damaged_case{"NullTypeName", std::string(":") + le32(256) + "[\xFF", "", true},
        damaged_case{"TypeNameTooLong", std::string(":") + le32(256) + "[" + str(std::string(128, 'a')), "", true},
        damaged_case{"TypeNameCut", std::string(":") + le32(256) + "[\x0A" + "app_bo", "", true},
        damaged_case{"NoVersion", std::string(":") + le32(256) + "[" + str("app_book_c") + "\x01",
                     "Cannot read exportable flag", true},
        damaged_case{"NoExportable", head + "\xFF\xFF", "Cannot read exportable flag", true},
        damaged_case{"TitleCut", head + le32(1) + "\x04Wo", "Cannot read description", true},
        damaged_case{"NoLastNotified", head + le32(1) + str("Work") + "\x01", "Cannot read last notified", true},
        damaged_case{"NoIncludeCount", head + fields, "Cannot read count", false},
        damaged_case{"TwoBillionIncludes", head + fields + le32(2000000000), "Cannot read bookname", false},
        damaged_case{"IncludeNameCut", head + fields + le32(1) + "\x09" + "abc", "Cannot read bookname", false},
        damaged_case{"NoOneTimeCount", head + fields + le32(0), "", true},
        damaged_case{"TwoBillionRecords", head + fields + le32(0) + le32(0x7FFFFFFF), "", true},
        damaged_case{"RecordCut", head + fields + le32(0) + le32(1) + le32(1) + le32(2) + "\x03", "", true},
        damaged_case{"TwoBillionRepeating", head + fields + le32(0) + le32(0) + le32(2000000000) + le32(1), "", true},
        damaged_case{"NoObjectEnd", head + fields + le32(0) + le32(0) + le32(0), "", true},
        damaged_case{"WrongObjectEnd", head + fields + le32(0) + le32(0) + le32(0) + ")", "", true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(CalFile, NegativeCountsReadNoEntries)
{
    calendar_c book(false);
    EXPECT_EQ(read_book_bytes(head + fields + le32(0xFFFFFFFF) + le32(0x80000000) + le32(0xFFFFFFFE) + "]", book), 0);
    EXPECT_TRUE(book.onetime.empty());
}

TEST_F(CalFile, RandomDamageNeverBreaksTheReader)
{
    calendar_c full("Work", false);
    for (int i = 0; i < 20; ++i)
        full.onetime.add(record(i, 1000 * i, "summary " + std::to_string(i), "c"));
    full.repeating.add(series("1995/01/01 10:00", UNIT_WEEK, 2, "weekly"));
    const std::string valid = encode_book(full);
    std::mt19937 rng(42);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = valid;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at_pos = rng() % bytes.size();
            switch (rng() % 3) {
            case 0: bytes[at_pos] = static_cast<char>(rng()); break;
            case 1: bytes.erase(at_pos, 1 + rng() % 8); break;
            default: bytes.resize(at_pos); break;
            }
            if (bytes.empty())
                break;
        }
        calendar_c book(false);
        const int result = read_book_bytes(bytes, book);
        EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_TRUE(book.is_sane());
    }
}

TEST_F(CalFile, SortsRecordsOfAFileThatIsNotInOrder)
{
    const std::string bytes = work_file({}, {record_bytes(3, 300, "c"), record_bytes(1, 100, "a"),
                                             record_bytes(2, 200, "b")});
    calendar_c book(false);
    ASSERT_EQ(read_book_bytes(bytes, book), 0);
    ASSERT_EQ(book.onetime.size(), 3u);
    EXPECT_EQ(book.onetime.at(0)->summary(), "a");
    EXPECT_EQ(book.onetime.at(2)->summary(), "c");
    EXPECT_FALSE(book.is_changed());
}

TEST(CutText, CutsAtCharacterBoundariesAndWholeLineBreaks)
{
    struct cut_case_t {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    // Each limit counts bytes. In the third case 3 bytes would end on C3, the first half of é, so
    // the cut moves back to 2; with 4 the whole character fits. After "ab" a limit of 3 would keep
    // the CR without its LF, so both go. The last text is a longer run of continuation bytes than
    // a character can have, and there the cut stays at the limit.
    const cut_case_t cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdef", 4, "abcd"},
        {"ab\xC3\xA9z", 3, "ab"},  // é would be split
        {"ab\xC3\xA9z", 4, "ab\xC3\xA9"},
        {"a\xE2\x82\xAC", 3, "a"},                           // € (three bytes)
        {"a\xF0\x9F\x98\x80z", 4, "a"},                      // an emoji (four bytes)
        {"ab\r\ncd", 3, "ab"},                               // no lone CR
        {"a\x80\x80\x80\x80\x80z", 5, "a\x80\x80\x80\x80"},  // not UTF-8: the byte limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut_text(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(CutText, CutsAtACharacterBoundary)
{
    const std::string two = "\xC3\xA9";        // é
    const std::string three = "\xE2\x82\xAC";  // €
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += two;
    // Without a limit argument 254 applies, the longest text whose length byte is not 255, which
    // stands for null. It holds 127 two-byte characters exactly; with "a" in front, 126 of them
    // and 253 bytes. For three-byte characters 84 fit, which is 252 bytes.
    EXPECT_EQ(cut_text(s).size(), 254u);
    EXPECT_EQ(cut_text("a" + s).size(), 253u);
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += three;
    EXPECT_EQ(cut_text(euros).size(), 252u);
    EXPECT_EQ(cut_text(std::string(300, '\x80')).size(), 254u);  // not UTF-8: cut where it falls
    EXPECT_EQ(cut_text("short"), "short");
    EXPECT_EQ(cut_text(std::string(254, 'x')).size(), 254u);
}

TEST_F(CalFile, LongTextsAreCutWhenWritten)
{
    std::string summary;
    for (int i = 0; i < 150; ++i)
        summary += "\xC3\xA9";
    calendar_c book(std::string(400, 't'), false);
    book.onetime.add(record(1, 1, summary, std::string(255, 'c')));
    calendar_c read(false);
    ASSERT_EQ(read_book_bytes(encode_book(book), read), 0);
    EXPECT_EQ(read.title, std::string(254, 't'));
    EXPECT_EQ(read.onetime.front()->summary(), summary.substr(0, 254));
    EXPECT_EQ(read.onetime.front()->comments(), std::string(254, 'c'));
}

TEST_F(CalFile, WriteBookFileClearsMarksOnlyWhenSaved)
{
    calendar_c book("Work", false);
    book.onetime.add(record(1, 100, "x"));
    book.set_title("Work");
    std::string error;
    EXPECT_EQ(write_book_file("no-such-folder/work.dvx", book, true, error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(book.is_changed());

    EXPECT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
    EXPECT_FALSE(book.is_changed());
    EXPECT_EQ(get_file("work.dvx"), encode_book(book));
    book.set_title("Second");
    EXPECT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
    calendar_c backup(false);
    EXPECT_EQ(read_book_file("work.dv~", backup), 0);
    EXPECT_EQ(backup.title, "Work");
}

TEST_F(CalFile, FilesThatCannotBeOpened)
{
    calendar_c book(false);
    calfile_report_t report;
    EXPECT_EQ(read_calendar_file("missing.dvx", book, &report), -1);
    EXPECT_EQ(report.open_errno, ENOENT);
    std::filesystem::create_directory("folder.dvx");
    EXPECT_EQ(read_calendar_file("folder.dvx", book, &report), -1);
    EXPECT_EQ(report.open_errno, EISDIR);
    ASSERT_EQ(::mkfifo("pipe.dvx", 0600), 0);
    EXPECT_EQ(read_calendar_file("pipe.dvx", book, &report), -1);  // does not wait for a writer
    EXPECT_NE(report.open_errno, 0);
    EXPECT_EQ(book.error_text(), "");

    // include_book reads real files now.
    EXPECT_EQ(include_book(book, "missing"), -1);
    EXPECT_EQ(book.error_text(), "Error reading file.");
    EXPECT_EQ(include_book(book, "pipe"), -1);
}

TEST_F(CalFile, IncludeNamesWithNulBytesAreRefused)
{
    save("a", calendar_c("A", false));
    calendar_c book(false);
    EXPECT_EQ(read_book_bytes(work_file({std::string("a\0b", 3)}, {}), book), -1);
    EXPECT_EQ(book.error_text(), std::string("\nCannot read included book \"a\0b\"", 32));
    calendar_c named(false);
    EXPECT_EQ(read_included_book(std::string(MAX_INCLUDE_NAME + 1, 'a'), named), -1);
}

// A calendar that includes itself, directly or through another.
TEST_F(CalFile, IncludeCyclesAreCut)
{
    put_file("self.dvx", work_file({"self"}, {record_bytes(1, 100, "own")}));
    calendar_c self(false);
    calfile_report_t report;
    EXPECT_EQ(read_calendar_file("self.dvx", self, &report), -1);
    EXPECT_EQ(self.error_text(), "Calendar includes itself.\nCannot read included book \"self\"");
    EXPECT_TRUE(report.only_includes_failed);
    EXPECT_EQ(self.onetime.size(), 1u);
    EXPECT_TRUE(self.includes.empty());

    put_file("a.dvx", work_file({"b"}, {}));
    put_file("b.dvx", work_file({"./a"}, {}));
    calendar_c a(false);
    EXPECT_EQ(read_book_file("a.dvx", a), -1);
    EXPECT_EQ(a.error_text(),
              "Calendar includes itself.\nCannot read included book \"./a\"\nCannot read included book \"b\"");

    // Including the cycle from a book in memory stops as well.
    calendar_c outer(false);
    EXPECT_EQ(include_book(outer, "a"), -1);
    EXPECT_EQ(outer.error_text(), "Error reading file.");
}

TEST_F(CalFile, NestingAndNumberOfIncludesAreBounded)
{
    // c0 includes c1 ... includes c40: reading stops at the bound.
    for (int i = 0; i <= 40; ++i)
        put_file("c" + std::to_string(i) + ".dvx",
                 work_file(i < 40 ? std::vector<std::string>{"c" + std::to_string(i + 1)} : std::vector<std::string>{},
                           {}));
    calendar_c deep(false);
    EXPECT_EQ(read_book_file("c0.dvx", deep), -1);
    EXPECT_EQ(deep.error_text().rfind("Calendar includes are nested too deeply.\nCannot read included book \"c32\"\n",
                                      0),
              0u)
        << deep.error_text();
    calendar_c shallow(false);
    EXPECT_EQ(read_book_file("c10.dvx", shallow), 0) << shallow.error_text();

    // Many includes of the same small file.
    save("leaf", calendar_c("Leaf", false));
    calendar_c wide(false);
    EXPECT_EQ(read_book_bytes(work_file(std::vector<std::string>(MAX_INCLUDED_READS + 3, "leaf"), {}), wide), -1);
    EXPECT_EQ(wide.error_text(), "Calendar includes too many calendars.\nCannot read included book \"leaf\"");
    EXPECT_EQ(wide.includes.size(), static_cast<std::size_t>(MAX_INCLUDED_READS));
}

TEST_F(CalFile, BytesOfIncludedFilesAreBounded)
{
    // The bound lowered for the test: a few included copies of one file.
    // leaf holds 100 records with full texts: some 53 KB of file, about
    // 60 KB when read; the bound sits between three and four of them read,
    // with the bytes of the file being read.
    struct limit_guard {
        explicit limit_guard(std::uint64_t limit) { set_included_bytes_limit(limit); }
        ~limit_guard() { set_included_bytes_limit(MAX_INCLUDED_BYTES); }
    } guard(270'000);
    const std::string text(254, 't');
    std::vector<std::string> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(record_bytes(1, 100 + i, text, text));
    put_file("leaf.dvx", work_file({}, records));
    ASSERT_EQ(get_file("leaf.dvx").size(), 53'447u);

    calendar_c three(false);
    EXPECT_EQ(read_book_bytes(work_file({"leaf", "leaf", "leaf"}, {}), three), 0) << three.error_text();
    EXPECT_EQ(three.includes.size(), 3u);

    // The bytes count over every level of the read.
    put_file("hub.dvx", work_file({"leaf", "leaf"}, {}));
    put_file("top.dvx",
             work_file({"hub", "leaf", "leaf"}, {record_bytes(1, 300, std::string(900, 'x').substr(0, 254))}));
    calendar_c top(false);
    calfile_report_t report;
    EXPECT_EQ(read_calendar_file("top.dvx", top, &report), -1);
    EXPECT_EQ(top.error_text(), "Calendar includes too many calendars.\nCannot read included book \"leaf\"");
    EXPECT_TRUE(report.only_includes_failed);
    EXPECT_EQ(top.includes.size(), 2u);  // hub with its two, then one more
    EXPECT_EQ(top.onetime.size(), 1u);
    EXPECT_EQ(report.failed_file, "leaf.dvx");
    EXPECT_EQ(report.failed_reason, "too large to read");

    // The outermost calendar counts as well: its own 100 records leave room
    // for hub's two and no third.
    put_file("big.dvx", work_file({"hub", "leaf"}, records));
    calendar_c big(false);
    EXPECT_EQ(read_calendar_file("big.dvx", big, &report), -1);
    EXPECT_EQ(big.error_text(), "Calendar includes too many calendars.\nCannot read included book \"leaf\"");
    EXPECT_EQ(big.includes.size(), 1u);
    EXPECT_EQ(big.onetime.size(), 100u);

    // Each outermost read starts afresh.
    calendar_c again(false);
    EXPECT_EQ(read_book_bytes(work_file({"leaf", "leaf", "leaf"}, {}), again), 0) << again.error_text();
}

// A small calendar that includes a large one many times is refused within
// the bound, before the copies take their memory and time.
TEST_F(CalFile, IncludedCopiesAreBoundedByWhatTheyHold)
{
    struct limit_guard {
        explicit limit_guard(std::uint64_t limit) { set_included_bytes_limit(limit); }
        ~limit_guard() { set_included_bytes_limit(MAX_INCLUDED_BYTES); }
    } guard(1'000'000);
    // 5,000 records without texts: 130 KB of file, several times that read.
    std::vector<std::string> records;
    for (int i = 0; i < 5000; ++i)
        records.push_back(record_bytes(1, 1000 + i, ""));
    put_file("large.dvx", work_file({}, records));
    ASSERT_EQ(get_file("large.dvx").size(), 130'047u);

    struct copy_case {
        int copies;
        std::size_t read;  // included books kept
    };
    const copy_case cases[] = {{1, 1}, {10, 1}, {50, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        put_file("small.dvx", work_file(std::vector<std::string>(static_cast<std::size_t>(c.copies), "large"), {}));
        ASSERT_LT(get_file("small.dvx").size(), 400u);
        calendar_c book(false);
        calfile_report_t report;
        const int result = read_calendar_file("small.dvx", book, &report);
        EXPECT_EQ(book.includes.size(), c.read);
        if (c.copies == 1) {
            EXPECT_EQ(result, 0) << book.error_text();
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(book.error_text().starts_with("Calendar includes too many calendars.\nCannot read included book"))
            << book.error_text();
        EXPECT_EQ(report.failed_file, "large.dvx");
    }

    // A calendar that alone holds more than the bound: its records, or
    // already its file.
    calendar_c alone(false);
    set_included_bytes_limit(500'000);
    calfile_report_t report;
    EXPECT_EQ(read_calendar_file("large.dvx", alone, &report), -1);
    EXPECT_EQ(alone.error_text(), "Calendar is too large to read.");
    EXPECT_FALSE(report.only_includes_failed);
    EXPECT_EQ(report.failed_reason, "too large to read");
    EXPECT_GT(alone.onetime.size(), 0u);
    EXPECT_LT(alone.onetime.size(), 5000u);
    set_included_bytes_limit(10'000);  // less than its file
    calendar_c file_alone(false);
    EXPECT_EQ(read_calendar_file("large.dvx", file_alone, &report), -1);
    EXPECT_EQ(file_alone.error_text(), "Calendar is too large to read.");
    EXPECT_TRUE(file_alone.onetime.empty());
}

// The same file under other names (a second path, a hard link, a symbolic
// link) is included once by a calendar file; the same name twice reads
// twice as it always did.
TEST_F(CalFile, TheSameFileUnderAnotherNameIsReadOnce)
{
    put_file("team.dvx", work_file({}, {record_bytes(1, 100, "meeting")}));
    std::filesystem::create_directory("sub");
    ASSERT_EQ(::link("team.dvx", "hard.dvx"), 0);
    std::filesystem::create_symlink("team.dvx", "soft.dvx");
    const std::string absolute = (dir_ / "team").string();
    put_file("work.dvx", work_file({"team", "./team", "sub/../team", "hard", "soft", absolute}, {}));
    calendar_c book(false);
    ASSERT_EQ(read_calendar_file("work.dvx", book), 0) << book.error_text();
    EXPECT_EQ(include_names(book), (std::vector<std::string>{"team"}));

    put_file("twice.dvx", work_file({"team", "team"}, {}));
    calendar_c twice(false);
    ASSERT_EQ(read_calendar_file("twice.dvx", twice), 0) << twice.error_text();
    EXPECT_EQ(twice.includes.size(), 2u);

    // The Include command refuses another name of a calendar included.
    calendar_c open(false);
    ASSERT_EQ(include_book(open, "team"), 0);
    EXPECT_EQ(include_book(open, "hard"), -1);
    EXPECT_EQ(open.error_text(), "Appointment book is already included.");
    EXPECT_EQ(open.includes.size(), 1u);
}

// Including, by the Include command, a calendar that leads back to the
// book's own file is refused; so is one nested beyond what a read of the
// book's file would accept.
TEST_F(CalFile, IncludeBookRefusesWhatTheNextReadWouldRefuse)
{
    put_file("cal.dvx", work_file({}, {record_bytes(1, 100, "own")}));
    put_file("other.dvx", work_file({"cal"}, {}));
    put_file("third.dvx", work_file({"other"}, {}));
    put_file("free.dvx", work_file({}, {}));
    calendar_file_id_t cal{};
    ASSERT_TRUE(calendar_file_id("cal.dvx", cal));
    struct include_case {
        std::string name;
        int result;
        std::string error;
    };
    const include_case cases[] = {
        {"cal", -1, "Calendar includes itself."},
        {"./cal", -1, "Calendar includes itself."},
        {"other", -1, "Calendar includes itself."},
        {"third", -1, "Calendar includes itself."},
        {"free", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendar_c book(false);
        ASSERT_EQ(read_calendar_file("cal.dvx", book), 0);
        EXPECT_EQ(include_book(book, c.name, &cal), c.result);
        EXPECT_EQ(book.error_text(), c.error);
    }

    // c1 includes c2 ... up to cN: a calendar that includes c1 reads up to
    // c31, and the Include command takes c1 exactly then.
    for (const int last : {31, 32}) {
        SCOPED_TRACE(last);
        for (int i = 1; i <= last; ++i)
            put_file("c" + std::to_string(i) + ".dvx",
                     work_file(i < last ? std::vector<std::string>{"c" + std::to_string(i + 1)}
                                        : std::vector<std::string>{},
                               {}));
        put_file("top.dvx", work_file({"c1"}, {}));
        calendar_c top(false);
        calendar_c book(false);
        const int expected = last == 31 ? 0 : -1;
        EXPECT_EQ(read_calendar_file("top.dvx", top), expected) << top.error_text();
        EXPECT_EQ(include_book(book, "c1"), expected);
        std::filesystem::remove("c" + std::to_string(last) + ".dvx");
    }
}

// What a failed read names for a message: the file it failed on and why.
TEST_F(CalFile, AFailedReadNamesTheFileAndTheReason)
{
    const std::string good = work_file({}, {});
    put_file("good.dvx", good);
    put_file("text.dvx", "Hello, world\n");
    put_file("cut.dvx", good.substr(0, 30));
    put_file("short.dvx", good.substr(0, good.size() - 1));
    put_file("missing-team.dvx", work_file({"team"}, {}));
    put_file("self.dvx", work_file({"self"}, {}));
    put_file("bad-team.dvx", work_file({"text"}, {}));
    std::filesystem::create_directory("folder.dvx");
    struct reason_case {
        std::string path;
        std::string file;
        std::string reason;
    };
    const reason_case cases[] = {
        {"good.dvx", "", ""},
        {"gone.dvx", "gone.dvx", "No such file or directory"},
        {"folder.dvx", "folder.dvx", "Is a directory"},
        {"text.dvx", "text.dvx", "not a calendar file"},
        {"cut.dvx", "cut.dvx", "damaged calendar file"},
        {"short.dvx", "short.dvx", "damaged calendar file"},
        {"missing-team.dvx", "team.dvx", "No such file or directory"},
        {"self.dvx", "self.dvx", "calendar includes itself"},
        {"bad-team.dvx", "text.dvx", "not a calendar file"},
    };
    for (const auto& c : cases) {
        calendar_c book(false);
        calfile_report_t report;
        read_calendar_file(c.path, book, &report);
        EXPECT_EQ(report.failed_file, c.file) << c.path;
        EXPECT_EQ(report.failed_reason, c.reason) << c.path;
    }
    calendar_c bytes(false);
    calfile_report_t report;
    EXPECT_EQ(read_book_bytes("junk", bytes, &report), -1);
    EXPECT_EQ(report.failed_file, "");
    EXPECT_EQ(report.failed_reason, "not a calendar file");
}

// ---------------------------------------------------------------------------
// Reads for one period (read_range_scope_t): what the search returns for the
// period must be what it returns from the whole calendar.

namespace {

// The occurrences from..to as the command line lists them: moment and
// summary, one entry each.
std::vector<std::string> period_listing(calendar_c& book, std::time_t from, std::time_t to, bool notice)
{
    std::vector<std::string> lines;
    book.reset_search();
    std::time_t t = from;
    std::time_t when = 0;
    while (const appointment_c* r = book.find_next(t, when, notice)) {
        if (when > to)
            break;
        lines.push_back(std::to_string(when) + " " + std::string(r->summary()));
        t = when;
    }
    return lines;
}

std::vector<std::string> listing_of_file(const std::string& path, const read_range_t* range, std::time_t from,
                                         std::time_t to, bool notice, std::size_t* onetime_held = nullptr)
{
    calendar_c book(true);
    if (range) {
        const read_range_scope_t scope(range->from, range->to, range->notice);
        EXPECT_EQ(read_calendar_file(path, book), 0) << book.error_text();
    } else {
        EXPECT_EQ(read_calendar_file(path, book), 0) << book.error_text();
    }
    if (onetime_held)
        *onetime_held = book.onetime.size();
    return period_listing(book, from, to, notice);
}

// A book of one-time records on few moments (ties in start and notice
// time, negative notice leads) and a few series.
std::unique_ptr<calendar_c> random_book(std::mt19937& rng, const std::string& tag, std::time_t base)
{
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    auto book = std::make_unique<calendar_c>("Random", false);
    const long n = pick(0, 60);
    for (long i = 0; i < n; ++i) {
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_start(base + pick(0, 40) * 900);
        r->set_duration(static_cast<std::int32_t>(pick(0, 2) * 900));
        r->set_notice_lead(static_cast<std::int32_t>(pick(-2, 4) * 900));
        r->set_summary(tag + "o" + std::to_string(i));
        book->onetime.add(std::move(r));
    }
    const long m = pick(0, 4);
    for (long i = 0; i < m; ++i) {
        auto r = std::make_unique<recurring_appointment_c>(false);
        r->set_start(base + pick(-20, 20) * 900);
        r->set_unit(static_cast<std::int16_t>(pick(UNIT_HOUR, UNIT_DAY)));
        r->set_count(static_cast<std::int16_t>(pick(1, 3)));
        r->set_notice_lead(static_cast<std::int32_t>(pick(0, 2) * 900));
        r->set_until_value(pick(0, 1) ? FOREVER : base + pick(0, 40) * 900);
        r->set_summary(tag + "s" + std::to_string(i));
        book->repeating.add(std::move(r));
    }
    return book;
}

}  // namespace

TEST_F(CalFile, ReadForAPeriodListsWhatTheWholeCalendarLists)
{
    std::mt19937 rng(1604);
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    const std::time_t base = 1'700'000'000;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // Half of the rounds through an included calendar as well.
        const bool with_include = round % 2 == 1;
        auto book = random_book(rng, "", base);
        if (with_include) {
            save("inc", *random_book(rng, "i", base));
            ASSERT_EQ(include_book(*book, "inc"), 0) << book->error_text();
        }
        save("top", *book);
        for (int q = 0; q < 8; ++q) {
            // Ends on the quarter hours of the records and a second beside.
            const std::time_t from = base + pick(-4, 44) * 900 + pick(-1, 1);
            const std::time_t to = from + pick(0, 12) * 900 + pick(-1, 1);
            const bool notice = pick(0, 1) == 1;
            SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to) + (notice ? " notice" : ""));
            const read_range_t range{from, to, notice};
            EXPECT_EQ(listing_of_file("top.dvx", &range, from, to, notice),
                      listing_of_file("top.dvx", nullptr, from, to, notice));
        }
    }
}

// The edges of a period: one-time records just inside and just outside it,
// by start or by notice time.
TEST_F(CalFile, ReadForAPeriodKeepsTheRecordsOfItsEdges)
{
    const std::time_t t = 1'700'000'000;
    calendar_c book("Edges", false);
    const struct {
        std::time_t start;
        std::int32_t lead;
        const char* summary;
    } records[] = {
        {t - 1, 0, "before"},
        {t, 0, "at from"},
        {t + 100, 0, "at to"},
        {t + 101, 0, "after"},
        {t + 200, 200, "notice at from"},
        {t + 50, -51, "notice after"},
        {t + 50, 51, "notice before"},
    };
    for (const auto& r : records) {
        auto a = std::make_unique<one_time_appointment_c>(false);
        a->set_start(r.start);
        a->set_notice_lead(r.lead);
        a->set_summary(r.summary);
        book.onetime.add(std::move(a));
    }
    auto s = std::make_unique<recurring_appointment_c>(false);
    s->set_start(t - 86400);
    s->set_unit(UNIT_DAY);
    s->set_summary("daily");
    book.repeating.add(std::move(s));
    save("edges", book);

    const read_range_t by_start{t, t + 100, false};
    std::size_t held = 0;
    EXPECT_EQ(listing_of_file("edges.dvx", &by_start, t, t + 100, false, &held),
              (std::vector<std::string>{std::to_string(t) + " at from", std::to_string(t) + " daily",
                                        std::to_string(t + 50) + " notice after",
                                        std::to_string(t + 50) + " notice before",
                                        std::to_string(t + 100) + " at to"}));
    EXPECT_EQ(held, 4u);  // nothing else is held

    const read_range_t by_notice{t, t + 100, true};
    EXPECT_EQ(listing_of_file("edges.dvx", &by_notice, t, t + 100, true, &held),
              (std::vector<std::string>{std::to_string(t) + " at from", std::to_string(t) + " notice at from",
                                        std::to_string(t) + " daily", std::to_string(t + 100) + " at to"}));
    EXPECT_EQ(held, 3u);
}

// A range read passes over the one-time records it drops without decoding
// them; it must fail where the whole read fails, with the same message, and
// keep of the records read before the failure just those of the period.
namespace {

// Whether the search can return a one-time record for the period: the
// plain rule the reader's drop is checked against.
bool of_period(const one_time_appointment_c& r, const read_range_t& range)
{
    const std::time_t moment = range.notice ? r.start() - r.notice_lead() : r.start();
    return range.from <= moment && moment <= range.to;
}

// The same for a series: its occurrences come at start or later, and past
// its end the search from range.from on finds none.
bool series_of_period(const recurring_appointment_c& r, const read_range_t& range)
{
    const std::time_t earliest = range.notice ? r.start() - r.notice_lead() : r.start();
    return earliest <= range.to && r.until() >= range.from;
}

struct read_outcome_t {
    int result = 0;
    std::string error;
    std::string reason;
    bool only_includes_failed = false;
    std::vector<std::string> onetime;  // start and summary, in list order
    std::vector<std::string> repeating;
    bool operator==(const read_outcome_t&) const = default;
};

std::ostream& operator<<(std::ostream& out, const read_outcome_t& o)
{
    out << o.result << " [" << o.error << "] [" << o.reason << "]" << (o.only_includes_failed ? " includes" : "");
    for (const auto& line : o.onetime)
        out << "\n  " << line;
    out << "\n  " << o.repeating.size() << " series";
    return out;
}

// Reads path (or bytes, when given) whole and keeps of its one-time records
// those of range; or, with `scoped`, reads it under a read_range_scope_t.
read_outcome_t outcome_of(const std::string& path, const std::string* bytes, const read_range_t& range, bool scoped)
{
    calendar_c book(true);
    calfile_report_t report;
    read_outcome_t o;
    {
        std::optional<read_range_scope_t> scope;
        if (scoped)
            scope.emplace(range.from, range.to, range.notice);
        o.result = bytes ? read_book_bytes(*bytes, book, &report) : read_calendar_file(path, book, &report);
    }
    o.error = book.error_text();
    o.reason = report.failed_reason;
    o.only_includes_failed = report.only_includes_failed;
    for (const one_time_appointment_c* r : book.onetime)
        if (scoped || of_period(*r, range))
            o.onetime.push_back(std::to_string(r->start()) + " " + std::string(r->summary()));
    for (const recurring_appointment_c* r : book.repeating)
        if (scoped || series_of_period(*r, range))
            o.repeating.push_back(std::string(r->summary()));
    return o;
}

// Records on few moments with texts of every length, so that most of them
// lie whole in the bytes read and are passed over in place.
std::unique_ptr<calendar_c> texts_book(std::mt19937& rng, const std::string& tag, std::time_t base)
{
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    auto book = std::make_unique<calendar_c>("Texts", false);
    const long n = pick(0, 150);
    for (long i = 0; i < n; ++i) {
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_start(base + pick(0, 40) * 900 + pick(-1, 1));
        r->set_notice_lead(static_cast<std::int32_t>(pick(-2, 4) * 900 + pick(-1, 1)));
        r->set_summary(tag + std::to_string(i) + std::string(static_cast<std::size_t>(pick(0, 60)), 's'));
        if (pick(0, 2) == 0)
            r->set_comments(std::string(static_cast<std::size_t>(pick(0, 250)), 'c'));
        book->onetime.add(std::move(r));
    }
    for (long i = pick(0, 6); i > 0; --i) {
        auto r = std::make_unique<recurring_appointment_c>(false);
        r->set_start(base + pick(-20, 50) * 900 + pick(-1, 1));
        r->set_unit(static_cast<std::int16_t>(pick(UNIT_HOUR, UNIT_DAY)));
        r->set_notice_lead(static_cast<std::int32_t>(pick(-2, 2) * 900 + pick(-1, 1)));
        r->set_until_value(pick(0, 1) ? FOREVER : base + pick(-10, 50) * 900 + pick(-1, 1));
        r->set_summary(tag + "s" + std::to_string(i));
        book->repeating.add(std::move(r));
    }
    return book;
}

// Where the one-time records of a file written by the program begin.
std::size_t records_offset(const calendar_c& book)
{
    calendar_c front(book.title, false);
    for (const auto& e : book.includes.entries())
        front.includes.put_front(e->name, std::make_unique<calendar_c>(true));
    return encode_book(front).size() - 5;  // the recurring count and "]"
}

// The largest bound on what a read holds under which the whole read of
// bytes (as a file) takes its first n one-time records and fails on the next.
std::uint64_t bound_for_records(const std::string& bytes, std::size_t n)
{
    std::ofstream("bound.dvx", std::ios::binary) << bytes;
    const auto records_read = [](std::uint64_t limit) {
        set_included_bytes_limit(limit);
        calendar_c book(false);
        read_calendar_file("bound.dvx", book);
        set_included_bytes_limit(MAX_INCLUDED_BYTES);
        return book.onetime.size();
    };
    std::uint64_t lo = 0, hi = 1 << 20;  // records_read(lo) <= n < records_read(hi)
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (records_read(mid) <= n ? lo : hi) = mid;
    }
    EXPECT_EQ(records_read(lo), n);
    return lo;
}

struct bound_guard_t {
    ~bound_guard_t() { set_included_bytes_limit(MAX_INCLUDED_BYTES); }
};

}  // namespace

TEST_F(CalFile, ReadForAPeriodFailsWhereTheWholeReadFails)
{
    std::mt19937 rng(2207);
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    const bound_guard_t guard;
    const std::time_t base = 1'700'000'000;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto book = texts_book(rng, "", base);
        const bool with_include = round % 3 == 0;
        if (with_include) {
            save("inc", *texts_book(rng, "i", base));
            ASSERT_EQ(include_book(*book, "inc"), 0) << book->error_text();
        }
        std::string bytes = encode_book(*book);
        const std::size_t first = records_offset(*book);
        ASSERT_LE(first, bytes.size());
        // Damage in the records: a cut, a byte changed (a text's length
        // byte too), a few bytes taken out; or a bound reached on the way.
        const auto at = static_cast<std::size_t>(pick(static_cast<long>(first), static_cast<long>(bytes.size()) - 1));
        std::uint64_t limit = MAX_INCLUDED_BYTES;
        switch (round % 5) {
        case 0: bytes.resize(at); break;
        case 1: bytes[at] = static_cast<char>(pick(0, 255)); break;
        case 2: bytes.erase(at, static_cast<std::size_t>(pick(1, 30))); break;
        case 3: limit = static_cast<std::uint64_t>(pick(0, 40000)); break;
        default: break;
        }
        if (with_include && round % 2 == 0)
            put_file("inc.dvx", bytes.substr(0, bytes.size() / 2));
        put_file("top.dvx", bytes);
        set_included_bytes_limit(limit);
        for (int q = 0; q < 4; ++q) {
            const std::time_t from = base + pick(-4, 44) * 900 + pick(-1, 1);
            const read_range_t range{from, from + pick(0, 12) * 900 + pick(-1, 1), pick(0, 1) == 1};
            SCOPED_TRACE(std::to_string(range.from) + ".." + std::to_string(range.to) +
                         (range.notice ? " notice" : ""));
            EXPECT_EQ(outcome_of("top.dvx", nullptr, range, true), outcome_of("top.dvx", nullptr, range, false));
            EXPECT_EQ(outcome_of("", &bytes, range, true), outcome_of("", &bytes, range, false));
            // Undamaged: the listing of the period is the whole book's.
            if (round % 5 == 4 && !(with_include && round % 2 == 0)) {
                EXPECT_EQ(listing_of_file("top.dvx", &range, range.from, range.to, range.notice),
                          listing_of_file("top.dvx", nullptr, range.from, range.to, range.notice));
            }
        }
        set_included_bytes_limit(MAX_INCLUDED_BYTES);
    }
}

// The hard cases of a range read by name: records on the edges of the
// period by start and by notice time, null and longest texts in dropped
// records, damage inside the dropped part, and a bound reached there.
TEST_F(CalFile, ReadForAPeriodPassesOverDroppedRecordsExactly)
{
    const std::time_t t = 1'700'000'000;
    const bound_guard_t guard;
    // A record at start with notice lead, as stored; texts may be null.
    const auto stored = [](std::time_t start, std::int32_t lead, const std::string& summary,
                           const std::string& comments = std::string(1, '\0')) {
        return le32(7) + le32(static_cast<std::uint32_t>(start)) + le32(0) + le32(static_cast<std::uint32_t>(lead)) +
               summary + comments + le32(1) + le32(0);
    };
    const auto text = [](const std::string& s) { return str(s); };
    const std::string null_text = "\xFF";
    // Far past the period, long enough that every record before them lies
    // whole in the bytes read.
    std::vector<std::string> tail;
    for (int i = 0; i < 3; ++i)
        tail.push_back(stored(t + 90000 + i, 0, text("tail"), text(std::string(254, 'x'))));
    const auto file = [&](std::vector<std::string> records) {
        records.insert(records.end(), tail.begin(), tail.end());
        return work_file({}, records);
    };
    const std::string edges = file({
        stored(t - 1, 0, text("from-1")),
        stored(t, 0, text("from")),
        stored(t + 1, 0, text("from+1")),
        stored(t + 99, 0, text("to-1")),
        stored(t + 100, 0, text("to")),
        stored(t + 101, 0, text("to+1")),
        stored(t + 150, 49, text("notice to+1")),
        stored(t + 150, 50, text("notice to")),
        stored(t + 150, 151, text("notice from-1")),
        stored(t + 150, 150, text("notice from")),
        stored(t + 160, -20, text("notice after")),
    });
    const std::string texts = file({
        stored(t - 5, 0, null_text, null_text),
        stored(t, 0, text("after nulls"), null_text),
        stored(t + 200, 0, text(std::string(254, 's')), text(std::string(254, 'c'))),
        stored(t + 50, 0, text("after longest")),
    });
    // The summary of a dropped record claims 5 bytes more: the read goes on
    // out of step.
    std::string swallowing = file({
        stored(t - 5, 0,
               "\x0C"
               "dropped"),
        stored(t + 10, 0, text("kept")),
        stored(t + 20, 0, text("also kept")),
    });
    // One more record than the file holds: the last one is cut.
    std::string counted = file({stored(t - 5, 0, text("dropped")), stored(t + 10, 0, text("kept"))});
    counted[records_offset(calendar_c("Work", false)) - 4] = '\x06';

    // Daily series on the edges: by start, by notice time, by their end.
    const auto daily = [&](std::time_t start, std::int32_t lead, std::time_t until, const std::string& summary) {
        return stored(start, lead, text(summary)) + le32(static_cast<std::uint32_t>(until)) + le32(1) + le32(UNIT_DAY);
    };
    std::string series = file({});
    series.resize(series.size() - 5);  // the recurring count and "]"
    const std::vector<std::string> stored_series = {
        daily(t + 100, 0, FOREVER, "starts at to"),
        daily(t + 101, 0, FOREVER, "starts at to+1"),
        daily(t + 150, 50, FOREVER, "notice starts at to"),
        daily(t + 150, 49, FOREVER, "notice starts at to+1"),
        daily(t + 50, -51, FOREVER, "notice starts at to+1, lead below 0"),
        daily(t - 86400, 0, t, "ends at from"),
        daily(t - 86400, 0, t - 1, "ends at from-1"),
    };
    series += le32(static_cast<std::uint32_t>(stored_series.size()));
    for (const auto& r : stored_series)
        series += r;
    series += "]";

    const read_range_t by_start{t, t + 100, false};
    const read_range_t by_notice{t, t + 100, true};
    const std::uint64_t no_bound = MAX_INCLUDED_BYTES;
    struct hard_case {
        const char* name;
        std::string bytes;
        read_range_t range;
        std::uint64_t limit;
        int result;
        std::string reason;
        std::vector<std::string> kept;
        std::vector<std::string> series = {};
    };
    const auto at = [t](std::time_t dt, const char* summary) { return std::to_string(t + dt) + " " + summary; };
    const std::string damaged = "damaged calendar file";
    // clang-format off
    const hard_case cases[] = {
        {"edges by start", edges, by_start, no_bound, 0, "",
         {at(0, "from"), at(1, "from+1"), at(99, "to-1"), at(100, "to")}},
        {"edges by notice", edges, by_notice, no_bound, 0, "",
         {at(0, "from"), at(1, "from+1"), at(99, "to-1"), at(100, "to"), at(150, "notice to"),
          at(150, "notice from")}},
        {"null and longest texts", texts, by_start, no_bound, 0, "", {at(0, "after nulls"), at(50, "after longest")}},
        {"a text length out of step", swallowing, by_start, no_bound, -1, damaged, {}},
        {"one record more than the file holds", counted, by_start, no_bound, -1, damaged, {at(10, "kept")}},
        // The whole read holds "from-1" and "from" and fails on "from+1".
        {"bound reached on a dropped record", edges, by_start, bound_for_records(edges, 2), -1,
         "too large to read", {at(0, "from")}},
        {"series by start", series, by_start, no_bound, 0, "", {},
         {"ends at from", "notice starts at to+1, lead below 0", "starts at to"}},
        {"series by notice", series, by_notice, no_bound, 0, "", {},
         {"ends at from", "starts at to", "notice starts at to"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_included_bytes_limit(c.limit);
        put_file("hard.dvx", c.bytes);
        const read_outcome_t scoped = outcome_of("hard.dvx", nullptr, c.range, true);
        EXPECT_EQ(scoped.result, c.result);
        EXPECT_EQ(scoped.reason, c.reason);
        EXPECT_EQ(scoped.onetime, c.kept);
        EXPECT_EQ(scoped.repeating, c.series);
        EXPECT_EQ(scoped, outcome_of("hard.dvx", nullptr, c.range, false));
    }
}

// Records are taken into their list a few hundred at a time while they
// come in order: the list must end as one sorted insert after another
// would leave it, whatever the order of the file and where it breaks, with
// ties in file order, also in a book that holds records already.
TEST_F(CalFile, RecordsOfEveryOrderEndInListOrder)
{
    const auto in_order = keys_in_order;
    const auto moved = [](std::size_t from, std::size_t to) { return keys_moved(1300, from, to); };
    auto reversed = in_order(1300);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<order_key_t> ties;
    for (int i = 0; i < 1300; ++i)
        ties.push_back({5000 + i / 600, i % 2 == 0 ? 60 : 30, i % 3, "t" + std::to_string(i)});
    const order_case cases[] = {
        {"in order", in_order(1300), {}},
        {"exactly two batches", in_order(1024), {}},
        {"the first comes last", moved(0, 1299), {}},
        {"the last comes first", moved(1299, 0), {}},
        {"out of order at the end of the first batch", moved(600, 511), {}},
        {"out of order at the start of the second batch", moved(100, 512), {}},
        {"reversed", reversed, {}},
        {"ties", ties, {}},
        {"after the held records", in_order(1300), {{0, 60, 5, "held first"}, {999, 60, 5, "held second"}}},
        {"among the held records", in_order(1300), {{1000, 60, 5, "tie held"}, {7000, 60, 5, "held later"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendar_c book(false);
        ASSERT_EQ(read_order_case(c, book), 0) << book.error_text();
        EXPECT_EQ(summaries_of(book.onetime), expected_order(c));
    }
}

// ---------------------------------------------------------------------------
// Large lists: a read of a whole file makes a list of 4,096 records or more
// with 128 KiB of them in place on several threads, in runs of 1,024, and
// holds up to 8 MiB of the file at a time.

namespace {

// A record's count of a list, as the reader's threads split it.
constexpr int RUN = 1024;

// A one-time record as stored: duration 3600, notice lead 0.
std::string stored_onetime(std::time_t created, std::time_t start, const std::string& summary,
                           const std::string& comments)
{
    return le32(static_cast<std::uint32_t>(created)) + le32(static_cast<std::uint32_t>(start)) + le32(3600) + le32(0) +
           str(summary) + str(comments) + le32(1) + le32(0);
}

// A daily series as stored, until as given.
std::string stored_daily(std::time_t created, std::time_t start, const std::string& summary,
                         const std::string& comments, std::time_t until = FOREVER)
{
    return stored_onetime(created, start, summary, comments) + le32(static_cast<std::uint32_t>(until)) + le32(1) +
           le32(UNIT_DAY);
}

// A book titled Work without includes, with both lists as given.
std::string lists_file(const std::vector<std::string>& onetime, const std::vector<std::string>& series)
{
    std::string s = file_head() + le32(0xFFFFFFFF) + str("Work") + le32(0) + le32(0);
    s += le32(static_cast<std::uint32_t>(onetime.size()));
    for (const auto& r : onetime)
        s += r;
    s += le32(static_cast<std::uint32_t>(series.size()));
    for (const auto& r : series)
        s += r;
    return s + "]";
}

// Where two byte strings first differ (npos where they do not): a failed
// comparison of megabytes says where, not what.
std::size_t first_difference(const std::string& a, const std::string& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return at.first == a.end() && at.second == b.end() ? std::string::npos
                                                       : static_cast<std::size_t>(at.first - a.begin());
}

}  // namespace

// The runs go into the list in order while they follow each other; the
// first that does not, and all after it, are merged: the list ends as one
// sorted insert after another would leave it, ties in file order across the
// runs and into the records read one by one at the list's end.
TEST_F(CalFile, LargeListsOfEveryOrderEndInListOrder)
{
    constexpr int N = 5000;
    const auto moved = [](std::size_t from, std::size_t to) { return keys_moved(N, from, to); };
    // The records from first to last share the key of the first.
    const auto tied = [](std::vector<std::pair<int, int>> spans) {
        auto keys = keys_in_order(N);
        for (const auto& [first, last] : spans)
            for (int i = first; i <= last; ++i)
                keys[static_cast<std::size_t>(i)].start = keys[static_cast<std::size_t>(first)].start;
        return keys;
    };
    auto reversed = keys_in_order(N);
    std::reverse(reversed.begin(), reversed.end());
    const order_case cases[] = {
        {"in order", keys_in_order(N), {}},
        {"ties across the ends of the first and second runs", tied({{RUN - 40, RUN + 40}, {2 * RUN - 3, 2 * RUN}}), {}},
        {"ties up to the last record", tied({{N - 300, N - 1}}), {}},
        {"every record ties", tied({{0, N - 1}}), {}},
        {"out of order at the start of a run", moved(100, RUN), {}},
        {"out of order at the end of a run", moved(3000, 2 * RUN - 1), {}},
        {"two swapped across the end of a run", moved(RUN - 1, RUN), {}},
        {"out of order within a run", moved(1500, 1200), {}},
        {"the first comes last", moved(0, N - 1), {}},
        {"the last comes first", moved(N - 1, 0), {}},
        {"reversed", reversed, {}},
        {"after the held records", keys_in_order(N), {{0, 60, 5, "held first"}, {999, 60, 5, "held second"}}},
        {"among the held records",
         keys_in_order(N),
         {{1000, 60, 5, "tie held"}, {1000 + 10 * 2000, 60, 5, "held in the second run"}, {90000, 60, 5, "held last"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calendar_c book(false);
        ASSERT_EQ(read_order_case(c, book), 0) << book.error_text();
        ASSERT_GT(get_file("order.dvx").size(), std::size_t{1} << 17);
        EXPECT_EQ(summaries_of(book.onetime), expected_order(c));
        EXPECT_EQ(book.is_changed(), !c.held.empty());
    }
}

// A file of some 12 MB, both lists large, records of the longest texts
// (534 bytes a one-time record, 546 a series): the one-time list lies
// across the end of the first 8 MiB, inside a run of tied records.
TEST_F(CalFile, FilesOverEightMiBAreReadInPieces)
{
    constexpr int ONETIME = 17000;
    constexpr int SERIES = 5000;
    const std::string comments(254, 'c');
    const auto summary = [](char kind, int i) {
        std::string s = kind + std::to_string(i);
        s.resize(254, '.');
        return s;
    };
    std::vector<std::string> onetime, series;
    for (int i = 0; i < ONETIME; ++i)
        onetime.push_back(stored_onetime(7, 1'000'000 + i / 1000 * 60, summary('o', i), comments));
    for (int i = 0; i < SERIES; ++i)
        series.push_back(stored_daily(7, 2'000'000 + i / 1000 * 60, summary('s', i), comments, 3'000'000 + i));
    const std::string bytes = lists_file(onetime, series);
    ASSERT_EQ(bytes.size(), 42u + 534u * ONETIME + 4u + 546u * SERIES + 1u);
    put_file("large.dvx", bytes);

    for (const bool readonly : {false, true}) {
        SCOPED_TRACE(readonly ? "read-only" : "writable");
        calendar_c book(readonly);
        ASSERT_EQ(read_calendar_file("large.dvx", book), 0) << book.error_text();
        ASSERT_EQ(book.onetime.size(), std::size_t{ONETIME});
        ASSERT_EQ(book.repeating.size(), std::size_t{SERIES});
        EXPECT_EQ(first_difference(encode_book(book), bytes), std::string::npos);
        std::size_t readonly_records = 0;
        for (const appointment_c* r : book.onetime)
            readonly_records += r->is_readonly() && !r->is_changed() ? 1 : 0;
        for (const appointment_c* r : book.repeating)
            readonly_records += r->is_readonly() && !r->is_changed() ? 1 : 0;
        EXPECT_EQ(readonly_records, readonly ? std::size_t{ONETIME + SERIES} : 0u);
        EXPECT_FALSE(book.is_changed());
    }

    // Cut inside the second piece: within the one-time list, at 9,000,000
    // bytes, of whose records (9,000,000 - 42) / 534 = 16,853 lie before the
    // cut; or within the last series but one.
    struct cut_case {
        std::size_t size;
        std::size_t onetime;
        std::size_t series;
    };
    const cut_case cuts[] = {{9'000'000, 16853, 0}, {bytes.size() - 1000, ONETIME, SERIES - 2}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.size);
        put_file("cut.dvx", bytes.substr(0, c.size));
        calendar_c cut(false);
        EXPECT_EQ(read_calendar_file("cut.dvx", cut), -1);
        const std::vector<std::string> kept = summaries_of(cut.onetime);
        ASSERT_EQ(kept.size(), c.onetime);
        // A record's summary follows its four numbers and its length byte.
        const auto summary_of = [](const std::string& s, const std::string& r) { return r.substr(17, 254) == s; };
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), onetime.begin(), summary_of));
        const std::vector<std::string> kept_series = summaries_of(cut.repeating);
        ASSERT_EQ(kept_series.size(), c.series);
        EXPECT_TRUE(std::equal(kept_series.begin(), kept_series.end(), series.begin(), summary_of));
    }
}

// The read's bound reached within the runs of a large list: the read fails
// as too large and keeps exactly the records before the bound, as the read
// of one record after another does (a read for a period that drops none).
TEST_F(CalFile, TheBoundStopsALargeListWithinItsRuns)
{
    constexpr int N = 5000;
    const bound_guard_t guard;
    std::vector<std::string> onetime, series;
    for (int i = 0; i < N; ++i) {
        char summary[16];
        std::snprintf(summary, sizeof summary, "o%09d", i);
        onetime.push_back(stored_onetime(7, 1'000'000 + i, summary, ""));
        summary[0] = 's';
        series.push_back(stored_daily(7, 2'000'000 + i, summary, ""));
    }
    const std::string bytes = lists_file(onetime, series);
    put_file("bound.dvx", bytes);
    // What the read holds: the file's bytes, the book with its title, then
    // each record with its texts and 32 bytes of bookkeeping.
    const std::uint64_t before = bytes.size() + sizeof(calendar_c) + 32 + 4;
    const std::uint64_t onetime_held = sizeof(one_time_appointment_c) + 32 + 10;
    const std::uint64_t series_held = sizeof(recurring_appointment_c) + 32 + 10;
    struct bound_case {
        const char* name;
        std::size_t onetime;  // records read
        std::size_t series;
    };
    const bound_case cases[] = {
        {"at the first record", 0, 0},
        {"within the third run", 2500, 0},
        {"at the first record of a run", RUN, 0},
        {"at the last record of a run", 3 * RUN - 1, 0},
        {"at the last record of the list", N - 1, 0},
        {"within the series", N, 3333},
    };
    const read_range_t everything{-(std::time_t{1} << 40), std::time_t{1} << 40, false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A byte short of holding one more record.
        set_included_bytes_limit(before + c.onetime * onetime_held + c.series * series_held +
                                 (c.onetime < N ? onetime_held : series_held) - 1);
        calendar_c book(false);
        calfile_report_t report;
        EXPECT_EQ(read_calendar_file("bound.dvx", book, &report), -1);
        EXPECT_EQ(book.error_text(), "Calendar is too large to read.");
        EXPECT_EQ(report.failed_reason, "too large to read");
        const std::vector<std::string> kept = summaries_of(book.onetime);
        ASSERT_EQ(kept.size(), c.onetime);
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], onetime[i].substr(17, 10)) << i;
        const std::vector<std::string> kept_series = summaries_of(book.repeating);
        ASSERT_EQ(kept_series.size(), c.series);
        for (std::size_t i = 0; i < kept_series.size(); ++i)
            ASSERT_EQ(kept_series[i], series[i].substr(17, 10)) << i;
        EXPECT_EQ(outcome_of("bound.dvx", nullptr, everything, false),
                  outcome_of("bound.dvx", nullptr, everything, true));
    }
}

// Damage in a large file (a cut, a byte changed, bytes taken out, a count
// changed, a bound on the way): the read on several threads ends as the
// read of one record after another does (a read for a period that drops
// none), with the same result, message and records.
TEST_F(CalFile, DamagedLargeFilesReadAsRecordByRecord)
{
    constexpr int N = 5000;
    std::mt19937 rng(3101);
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    const bound_guard_t guard;
    std::vector<std::string> onetime, series;
    for (int i = 0; i < N; ++i) {
        const std::string text(static_cast<std::size_t>(pick(0, 40)), 't');
        onetime.push_back(stored_onetime(7, 1'000'000 + i / 7 * 60, "o" + std::to_string(i), text));
        series.push_back(stored_daily(7, 2'000'000 + i / 7 * 60, "s" + std::to_string(i), text));
    }
    const std::string whole = lists_file(onetime, series);
    const read_range_t everything{-(std::time_t{1} << 40), std::time_t{1} << 40, false};
    // Where the one-time count and the series count lie.
    const std::size_t onetime_count = 38;
    std::size_t series_count = onetime_count + 4;
    for (const auto& r : onetime)
        series_count += r.size();
    ASSERT_EQ(whole.substr(series_count, 4), le32(N));
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = whole;
        const auto at = static_cast<std::size_t>(pick(onetime_count + 4, static_cast<long>(bytes.size()) - 1));
        std::uint64_t limit = MAX_INCLUDED_BYTES;
        switch (round % 6) {
        case 0: bytes.resize(at); break;
        case 1: bytes[at] = static_cast<char>(pick(0, 255)); break;
        case 2: bytes.erase(at, static_cast<std::size_t>(pick(1, 30))); break;
        case 3:
            bytes.replace(round % 2 ? onetime_count : series_count, 4,
                          le32(static_cast<std::uint32_t>(N + pick(-10, 10) * (round % 4 == 3 ? 400 : 1))));
            break;
        case 4: limit = static_cast<std::uint64_t>(pick(0, 2'000'000)); break;
        default: break;
        }
        put_file("damaged.dvx", bytes);
        set_included_bytes_limit(limit);
        const read_outcome_t serial = outcome_of("damaged.dvx", nullptr, everything, true);
        EXPECT_EQ(outcome_of("damaged.dvx", nullptr, everything, false), serial);
        EXPECT_EQ(outcome_of("", &bytes, everything, false), outcome_of("", &bytes, everything, true));
        set_included_bytes_limit(MAX_INCLUDED_BYTES);
    }
}
