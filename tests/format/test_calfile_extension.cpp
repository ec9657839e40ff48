// The calendar file's extension after the object's "]": what it keeps, that
// a reader of the record layout alone still opens the file and shows the
// plain part, that a calendar which needs none is written as before, that
// every damage fails the read, and that range reads and large extensions
// read from a file keep it all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datetime/test_env.h"
#include "file_env.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "plain_layout.h"

namespace {

// An identity of a foreign form, which has to come back unchanged and not be replaced by a derived
// one.
constexpr const char* PHONE_UID = "040000008200E00074C5B7101A82E008-phone@example.org";

void fill(appointment_c& r, std::time_t created, std::time_t start, const std::string& summary)
{
    r.set_created(created);
    r.set_start(start);
    r.set_duration(1800);
    r.set_notice_lead(600);
    r.set_texts(summary, "Line one\r\nLine two");
}

// The book takes ownership; the pointer returned is for changing the record further and is good
// only while the book holds it. The fields are set before the record is added. An empty uid means
// that no identity is stored.
one_time_appointment_c* add_one(calendar_c& book, std::time_t created, std::time_t start, const std::string& summary,
                                const std::string& uid = "")
{
    auto r = std::make_unique<one_time_appointment_c>(false);
    fill(*r, created, start, summary);
    r->set_uid(uid);
    one_time_appointment_c* held = r.get();
    EXPECT_TRUE(book.onetime.add(std::move(r)));
    return held;
}

// Gives a plain weekly series without end. Tests that need another unit, an end or a weekday form
// set it afterwards through the pointer, which the book owns as in add_one.
recurring_appointment_c* add_series(calendar_c& book, std::time_t created, std::time_t start,
                                    const std::string& summary, const std::string& uid = "")
{
    auto r = std::make_unique<recurring_appointment_c>(false);
    fill(*r, created, start, summary);
    r->set_unit(UNIT_WEEK);
    r->set_count(1);
    r->set_until_value(FOREVER);
    r->set_uid(uid);
    recurring_appointment_c* held = r.get();
    EXPECT_TRUE(book.repeating.add(std::move(r)));
    return held;
}

// A calendar with kept identities (a foreign one, one longer than a stored
// text may be, a derived one stored after a move, records with none) and
// series with exclusions, with and without an identity, and an
// appointment without notice.
std::unique_ptr<calendar_c> book_with_identities()
{
    auto book = std::make_unique<calendar_c>("With identities", false);
    add_one(*book, 1000, 1700000000, "Phone call", PHONE_UID);
    add_one(*book, 1000, 1700003600, "No identity stored");
    add_one(*book, 1000, 1700007200, "Long identity", std::string(300, 'u') + "@example.org");
    one_time_appointment_c* moved = add_one(*book, 2000, 1700010800, "Moved");
    // Moving the record makes it store the identity derived from its old start, so that it stays
    // the same appointment. The next records may start earlier than the new moment; the moved one
    // is then last in the list, and last in the file.
    moved->set_start(1700099000);
    add_series(*book, 3000, 1700000000, "Plain series");
    // Leaves out the second and the fourth occurrence, one and three weeks after the start, so the
    // list holds two moments with a kept occurrence between them.
    add_series(*book, 3000, 1700000600, "Imported series", "series-1@example.org")
        ->set_exclusions({1700000600 + 7 * 86400, 1700000600 + 21 * 86400});
    add_series(*book, 3000, 1700001200, "Weekly, one left out")->exclude(1700001200 + 7 * 86400);
    add_one(*book, 1000, 1700014400, "Birthday, quietly")->set_no_notice(true);
    return book;
}

// One-time records come first, then series, each in list order, with "" for a record that stores
// no identity. The expected lists in the tests rely on this order.
std::vector<std::string> uids_of(const calendar_c& book)
{
    std::vector<std::string> v;
    for (const one_time_appointment_c* r : book.onetime)
        v.emplace_back(r->uid());
    for (const recurring_appointment_c* r : book.repeating)
        v.emplace_back(r->uid());
    return v;
}

// Builds what a reader of the record layout alone should see of a book, in file order: one-time
// records, then series. It copies records one to one, so it does not suit books whose weekday sets
// are written as several plain records.
std::vector<plain_record_t> plain_records_of(const calendar_c& book)
{
    std::vector<plain_record_t> v;
    const auto base = [](const appointment_c& r, bool series) {
        plain_record_t p;
        // The layout stores moments in 32 bits, so they are narrowed here to compare equal with
        // what the plain reader returns.
        p.created = static_cast<std::int32_t>(r.created());
        p.start = static_cast<std::int32_t>(r.start());
        p.duration = r.duration();
        p.notice_lead = r.notice_lead();
        p.summary = r.summary();
        p.comments = r.comments();
        p.priority = r.priority();
        p.status = r.status();
        p.series = series;
        return p;
    };
    for (const one_time_appointment_c* r : book.onetime)
        v.push_back(base(*r, false));
    for (const recurring_appointment_c* r : book.repeating) {
        plain_record_t p = base(*r, true);
        p.until = static_cast<std::int32_t>(r->until());
        p.count = r->count();
        p.unit = r->unit();
        v.push_back(p);
    }
    return v;
}

// The standard CRC-32 (reflected, polynomial 0xEDB88320), bit by bit.
std::uint32_t crc32_of(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast, a byte above 127 could be sign-extended where char is signed, and
        // would then flip the upper 24 bits of the checksum too.
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is a mask without a branch: all ones when the low bit is set, so the
        // polynomial is applied, and 0 when it is clear, so the step is a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An extension made by hand from the layout in calfile.h.
std::string extension(const std::string& entries, std::uint32_t version = 1)
{
    // The checksum covers the tag, the version, the length and the entries, but not the closing
    // "]". Around n bytes of entries stand 17 more: 12 in front, 4 of checksum and the bracket. As
    // the checksum is computed for whatever is passed in, wrong entries or a wrong version get
    // past it and meet the checks behind it.
    const std::string framed = "DVX+" + le32(version) + le32(static_cast<std::uint32_t>(entries.size())) + entries;
    return framed + le32(crc32_of(framed)) + "]";
}

// A tag byte, the value's length in four bytes, then the value. The tests use 1 for an identity, 2
// for exclusions, 3 for a weekday set, 4 for an nth weekday, 5 for a part of a set, 6 for no
// notice, 7 for the occurrence replaced, 8 for all day and 9 for an end by count.
std::string field(unsigned char tag, const std::string& value)
{
    return static_cast<char>(tag) + le32(static_cast<std::uint32_t>(value.size())) + value;
}

std::string entry(unsigned char list, std::uint32_t index, std::uint32_t created, std::uint32_t start,
                  const std::string& fields)
{
    return static_cast<char>(list) + le32(index) + le32(created) + le32(start) +
           le32(static_cast<std::uint32_t>(fields.size())) + fields;
}

TEST(CalFileExtension, KeepsIdentitiesAndTheOldLayoutShowsThePlainPart)
{
    const auto book = book_with_identities();
    const std::string bytes = encode_book(*book);

    // The plain reader knows nothing of the extension. Its end is the position just after the
    // object, which is where "DVX+" has to begin.
    const std::optional<plain_book_t> plain = plain_layout_reader(bytes).read();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "With identities");
    EXPECT_EQ(plain->records, plain_records_of(*book));
    ASSERT_LT(plain->end, bytes.size());
    EXPECT_EQ(bytes.substr(plain->end, 4), "DVX+");
    EXPECT_EQ(plain_layout_reader::title(bytes), "With identities");

    calendar_c read(false);
    calfile_report_t report;
    ASSERT_EQ(read_book_bytes(bytes, read, &report), 0) << read.error_text();
    // The fifth identity was derived, not given: created 2000 is 00:33:20 on 1 January 1970, and
    // 1700010800, the start before the move, is 01:13:20 on 15 November 2023. The birthday comes
    // before it, because the moved record now starts later.
    const std::vector<std::string> expected = {PHONE_UID,
                                               "",
                                               std::string(300, 'u') + "@example.org",
                                               "",
                                               "19700101T003320Z-20231115T011320Z-82869bf0@dravix",
                                               "",
                                               "series-1@example.org",
                                               ""};
    EXPECT_EQ(uids_of(read), expected);
    std::vector<std::vector<std::time_t>> exclusions;
    for (const recurring_appointment_c* r : read.repeating)
        exclusions.push_back(r->exclusions());
    EXPECT_EQ(exclusions, (std::vector<std::vector<std::time_t>>{{},
                                                                 {1700000600 + 7 * 86400, 1700000600 + 21 * 86400},
                                                                 {1700001200 + 7 * 86400}}));
    std::vector<bool> quiet;
    for (const one_time_appointment_c* r : read.onetime)
        quiet.push_back(r->no_notice());
    EXPECT_EQ(quiet, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_FALSE(read.is_changed());
    EXPECT_EQ(plain_records_of(read), plain_records_of(*book));
    // Writing what was read must give the same bytes, so nothing was lost, reordered or added on
    // the way.
    EXPECT_EQ(encode_book(read), bytes);

    // With title_only set, the read still has to succeed on a file that carries an extension.
    calendar_c titled(false);
    titled.title_only = true;
    ASSERT_EQ(read_book_bytes(bytes, titled), 0) << titled.error_text();
    EXPECT_EQ(titled.title, "With identities");
}

TEST(CalFileExtension, ACalendarWithoutStoredIdentitiesIsTheLayoutAlone)
{
    // A stored identity that is the derived one adds nothing.
    const auto bytes_of = [](bool stored) {
        // Both books are built alike except for the stored identities, which equal what would be
        // derived from created, start and summary. The bytes must therefore match, and the plain
        // reader's end must be the end of the file.
        calendar_c book("Plain", false);
        add_one(book, 1000, 1700000000, "Dentist", stored ? derived_uid(1000, 1700000000, "Dentist") : "");
        add_series(book, 3000, 1700000000, "Weekly", stored ? derived_uid(3000, 1700000000, "Weekly") : "");
        return encode_book(book);
    };
    const std::string bytes = bytes_of(true);
    EXPECT_EQ(bytes, bytes_of(false));
    const std::optional<plain_book_t> plain = plain_layout_reader(bytes).read();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->end, bytes.size());
}

// One one-time record (created 1000, start 1700000000) and the extension
// given: the file the damage cases change.
std::string one_record_file(const std::string& ext)
{
    calendar_c book("Damage", false);
    // The record stores nothing that needs an extension, so encode_book ends with the object and
    // ext is the only thing after it. Giving this record an identity or a no-notice mark would put
    // a second extension in front of the one under test.
    add_one(book, 1000, 1700000000, "Dentist");
    return encode_book(book) + ext;
}

// The same with one weekly series (created 3000, start 1700000000) after it.
std::string with_series_file(const std::string& ext)
{
    calendar_c book("Damage", false);
    add_one(book, 1000, 1700000000, "Dentist");
    add_series(book, 3000, 1700000000, "Weekly");
    return encode_book(book) + ext;
}

// The second and third occurrences of the weekly series that starts at 1700000000, as four stored
// bytes each. Joined in this order they make a valid exclusion list; the damage cases swap, repeat
// or cut them.
const std::string WEEK_LATER = le32(1700000000 + 7 * 86400);
const std::string TWO_WEEKS_LATER = le32(1700000000 + 14 * 86400);

TEST(CalFileExtension, AnExtensionMadeByHandFromTheLayoutReads)
{
    const std::string ok = entry(0, 0, 1000, 1700000000, field(1, "hand@example.org"));
    calendar_c read(false);
    ASSERT_EQ(read_book_bytes(one_record_file(extension(ok)), read), 0) << read.error_text();
    EXPECT_EQ(uids_of(read), std::vector<std::string>{"hand@example.org"});
    EXPECT_FALSE(read.is_changed());

    const std::string series = entry(1, 0, 3000, 1700000000, field(2, WEEK_LATER + TWO_WEEKS_LATER));
    calendar_c with_series(false);
    ASSERT_EQ(read_book_bytes(with_series_file(extension(series)), with_series), 0) << with_series.error_text();
    ASSERT_EQ(with_series.repeating.size(), 1u);
    const recurring_appointment_c* weekly = *with_series.repeating.begin();
    EXPECT_EQ(weekly->exclusions(), (std::vector<std::time_t>{1700000000 + 7 * 86400, 1700000000 + 14 * 86400}));
    // One second after the start, the next two occurrences are both left out, so the answer is the
    // one three weeks after the start.
    EXPECT_EQ(weekly->next_time(1700000001, false), 1700000000 + 21 * 86400);
    EXPECT_FALSE(with_series.is_changed());

    // The one-time record stands in for the series' second occurrence; the
    // series ends after three.
    const std::string changed = entry(0, 0, 1000, 1700000000,
                                      field(1, derived_uid(3000, 1700000000, "Weekly")) +
                                          field(7, WEEK_LATER + le32(0))) +
                                entry(1, 0, 3000, 1700000000, field(2, WEEK_LATER) + field(9, le32(3)));
    // Field 7 holds the moment replaced and then the index of its series, here 0. The one-time
    // record also has to carry the identity of that series; the series stores none, so the derived
    // one is used.
    calendar_c with_changed(false);
    ASSERT_EQ(read_book_bytes(with_series_file(extension(changed)), with_changed), 0) << with_changed.error_text();
    const recurring_appointment_c* counted = *with_changed.repeating.begin();
    // The occurrence that was left out still counts: the three are the start, one week later and
    // two weeks later, which puts the end at 14 days although FOREVER is stored in the record.
    EXPECT_EQ(counted->ends_after(), 3);
    EXPECT_EQ(counted->until(), 1700000000 + 14 * 86400);  // from the count, not as stored
    EXPECT_EQ(with_changed.changed_occurrences(*counted),
              std::vector<one_time_appointment_c*>{*with_changed.onetime.begin()});
    EXPECT_EQ((*with_changed.onetime.begin())->replaces(), 1700000000 + 7 * 86400);
    EXPECT_FALSE(with_changed.is_changed());
}

// One damaged file and the two texts it must give: error is what the calendar reports to the user,
// reason is what the report keeps as failed_reason.
struct damage_t {
    const char* what;
    std::string file;
    const char* error;
    const char* reason;
};

TEST(CalFileExtension, ADamagedExtensionFailsTheRead)
{
    const std::string ok = entry(0, 0, 1000, 1700000000, field(1, "hand@example.org"));
    const std::string good = one_record_file(extension(ok));
    // Counts from the end of the file: 1 is the "]", 2 to 5 are the checksum and 6 is the last
    // byte of the entries. So 2 changes the checksum itself, and 8 changes the "o" of "org" in the
    // identity, which the checksum no longer fits.
    const auto flipped = [&](std::size_t from_end) {
        std::string s = good;
        s[s.size() - from_end] ^= 0x01;
        return s;
    };
    const char* const damaged = "Cannot read appointment details";
    const char* const reason = "damaged calendar file";
    // The right identity for the weekly series. The replaces cases use it so that the identity is
    // not what fails them, except in the two cases about the identity.
    const std::string weekly_uid = field(1, derived_uid(3000, 1700000000, "Weekly"));
    // The first cases break the frame: its tag, length, checksum or closing bracket. From "version
    // 0" on, extension() supplies a matching checksum, so the contents must be refused for
    // themselves. Most of these entries differ from a valid one in a single point: created is 1001
    // where the record has 1000, or a field of 8 bytes is cut to 7 while its length still says 3.
    // "All day on half an hour" relies on the 1800 seconds that fill sets.
    const std::vector<damage_t> cases = {
        {"a checksum byte flipped", flipped(2), damaged, reason},
        {"an entry byte flipped", flipped(8), damaged, reason},
        {"the final ] cut", good.substr(0, good.size() - 1), damaged, reason},
        {"half the extension cut", good.substr(0, good.size() - 20), damaged, reason},
        {"a byte after the final ]", good + "]", damaged, reason},
        {"other bytes after the object", one_record_file("junk"), damaged, reason},
        {"a misspelt tag", one_record_file("DVX-" + extension(ok).substr(4)), damaged, reason},
        {"no entries' length", one_record_file("DVX+" + le32(1)), damaged, reason},
        {"a length past the end", one_record_file("DVX+" + le32(1) + le32(1000000) + ok), damaged, reason},
        {"version 0", one_record_file(extension(ok, 0)), damaged, reason},
        {"an index past the list", one_record_file(extension(entry(0, 1, 1000, 1700000000, field(1, "x")))), damaged,
         reason},
        {"a series that is not there", one_record_file(extension(entry(1, 0, 1000, 1700000000, field(1, "x")))),
         damaged, reason},
        {"another list", one_record_file(extension(entry(2, 0, 1000, 1700000000, field(1, "x")))), damaged, reason},
        {"a created that does not match", one_record_file(extension(entry(0, 0, 1001, 1700000000, field(1, "x")))),
         damaged, reason},
        {"a start that does not match", one_record_file(extension(entry(0, 0, 1000, 1700000001, field(1, "x")))),
         damaged, reason},
        {"the same record twice", one_record_file(extension(ok + ok)), damaged, reason},
        {"an unknown field", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(10, "x")))), damaged,
         reason},
        {"a field twice", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(1, "x") + field(1, "y")))),
         damaged, reason},
        {"an empty identity", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(1, "")))), damaged, reason},
        {"a field longer than its entry",
         one_record_file(extension(entry(0, 0, 1000, 1700000000, field(1, "abc").substr(0, 7)))), damaged, reason},
        {"exclusions of a one-time record",
         one_record_file(extension(entry(0, 0, 1000, 1700000000, field(2, WEEK_LATER)))), damaged, reason},
        {"exclusions out of order",
         with_series_file(extension(entry(1, 0, 3000, 1700000000, field(2, TWO_WEEKS_LATER + WEEK_LATER)))), damaged,
         reason},
        {"an exclusion twice",
         with_series_file(extension(entry(1, 0, 3000, 1700000000, field(2, WEEK_LATER + WEEK_LATER)))), damaged,
         reason},
        {"an exclusion cut", with_series_file(extension(entry(1, 0, 3000, 1700000000, field(2, WEEK_LATER + "ab")))),
         damaged, reason},
        {"no exclusions", with_series_file(extension(entry(1, 0, 3000, 1700000000, field(2, "")))), damaged, reason},
        {"no notice with a value", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(6, "x")))), damaged,
         reason},
        {"no notice twice", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(6, "") + field(6, "")))),
         damaged, reason},
        {"replaces on a series",
         with_series_file(extension(entry(1, 0, 3000, 1700000000, field(1, "x") + field(7, WEEK_LATER + le32(0))))),
         damaged, reason},
        {"replaces of four bytes",
         with_series_file(extension(entry(0, 0, 1000, 1700000000, weekly_uid + field(7, WEEK_LATER)))), damaged,
         reason},
        {"replaces a series past the list",
         with_series_file(extension(entry(0, 0, 1000, 1700000000, weekly_uid + field(7, WEEK_LATER + le32(1))))),
         damaged, reason},
        {"replaces a series of another identity",
         with_series_file(
             extension(entry(0, 0, 1000, 1700000000, field(1, "other@example.org") + field(7, WEEK_LATER + le32(0))))),
         damaged, reason},
        {"replaces without an identity",
         with_series_file(extension(entry(0, 0, 1000, 1700000000, field(7, WEEK_LATER + le32(0))))), damaged, reason},
        {"replaces the moment 0",
         with_series_file(extension(entry(0, 0, 1000, 1700000000, weekly_uid + field(7, le32(0) + le32(0))))), damaged,
         reason},
        {"replaces twice",
         with_series_file(extension(entry(
             0, 0, 1000, 1700000000, weekly_uid + field(7, WEEK_LATER + le32(0)) + field(7, WEEK_LATER + le32(0))))),
         damaged, reason},
        {"all day on half an hour", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(8, "")))), damaged,
         reason},
        {"all day with a value", one_record_file(extension(entry(0, 0, 1000, 1700000000, field(8, "x")))), damaged,
         reason},
        {"ends after 0", with_series_file(extension(entry(1, 0, 3000, 1700000000, field(1, "x") + field(9, le32(0))))),
         damaged, reason},
        {"ends after -1",
         with_series_file(extension(entry(1, 0, 3000, 1700000000, field(1, "x") + field(9, le32(0xFFFFFFFFu))))),
         damaged, reason},
        {"ends after of two bytes",
         with_series_file(extension(entry(1, 0, 3000, 1700000000, field(1, "x") + field(9, "\x03\x00")))), damaged,
         reason},
        {"ends after on a one-time record",
         one_record_file(extension(entry(0, 0, 1000, 1700000000, field(9, le32(3))))), damaged, reason},
        {"a newer version", one_record_file(extension(ok, 2)),
         "Calendar was written by a newer version of the program.", "written by a newer version"},
    };
    for (const damage_t& c : cases) {
        SCOPED_TRACE(c.what);
        calendar_c read(false);
        calfile_report_t report;
        EXPECT_EQ(read_book_bytes(c.file, read, &report), -1);
        EXPECT_EQ(read.error_text(), c.error);
        EXPECT_EQ(report.failed_reason, c.reason);
        // The text for the user is the calendar's error with a general line below it; the reason
        // from the report does not appear in it.
        EXPECT_EQ(read_failure_text(read, report), std::string(c.error) + "\nCannot read calendar");
        // Nothing of the damaged extension reached a record.
        for (const one_time_appointment_c* r : read.onetime) {
            // The records come from the object, which is intact and may be in the book already
            // when the extension fails. The extension has to be checked as a whole before any of
            // it is applied, or the earlier fields of a bad one would show here.
            EXPECT_EQ(r->uid(), "");
            EXPECT_EQ(r->replaces(), 0);
            EXPECT_FALSE(r->all_day());
        }
        for (const recurring_appointment_c* r : read.repeating) {
            EXPECT_TRUE(r->exclusions().empty());
            EXPECT_EQ(r->ends_after(), 0);
        }
    }
}

// The weekday forms: kept, and shown to a reader of the layout alone as
// weekly records, one per weekday, and as a series on the start's day.
TEST(CalFileExtension, WeekdayFormsAreKeptAndShownAsPlainSeries)
{
    set_tz("Europe/Berlin");
    calendar_c book("Forms", false);
    recurring_appointment_c* twice = add_series(book, 3000, local_moment(2024, 3, 21, 10), "Monday and Thursday");
    // Bit 0 is Monday and bit 3 Thursday. The series starts on 21 March 2024, a Thursday, so its
    // own plain record stands for the Thursdays and a second one is needed for the Mondays.
    twice->set_weekdays(1 | 8);
    twice->set_for(8, UNIT_WEEK);
    recurring_appointment_c* fifth = add_series(book, 3000, local_moment(2024, 1, 31, 10), "Fifth Wednesday");
    fifth->set_unit(UNIT_MONTH);
    // The weekday is a number from Monday as 0, not a bit as in set_weekdays: 5, 2 is the fifth
    // Wednesday, and -1, 0 below is the last Monday.
    fifth->set_nth_weekday(5, 2);
    recurring_appointment_c* last = add_series(book, 3000, local_moment(2024, 5, 27, 9), "Last Monday of May",
                                               "may@example.org");
    last->set_unit(UNIT_YEAR);
    last->set_nth_weekday(-1, 0);
    const std::string bytes = encode_book(book);

    const std::optional<plain_book_t> plain = plain_layout_reader(bytes).read();
    ASSERT_TRUE(plain);
    std::vector<std::string> shown;
    for (const plain_record_t& r : plain->records)
        shown.push_back(r.summary + " " + local_text(r.start) + " every " + std::to_string(r.count) + " " +
                        recurring_appointment_c::unit_name(r.unit) +
                        (r.until == twice->until() ? " until its end" : ""));
    // The extra Monday record starts on 25 March, the first Monday after the series' start, and
    // shares the series' end. Records are in order of start across all series, so the two halves
    // of the set need not be neighbours. The nth forms show only as monthly or yearly from their
    // start.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Fifth Wednesday 2024/01/31 10:00:00 every 1 month",
                         "Monday and Thursday 2024/03/21 10:00:00 every 1 week until its end",
                         "Last Monday of May 2024/05/27 09:00:00 every 1 year",
                         "Monday and Thursday 2024/03/25 10:00:00 every 1 week until its end",
                     }));

    calendar_c read(false);
    ASSERT_EQ(read_book_bytes(bytes, read), 0) << read.error_text();
    EXPECT_FALSE(read.is_changed());
    // Four plain records were written but three series come back: the Monday record is marked as a
    // part of the Thursday one and must not remain as a series of its own.
    ASSERT_EQ(read.repeating.size(), 3u);
    std::vector<std::string> forms;
    for (const recurring_appointment_c* r : read.repeating)
        forms.push_back(std::string(r->summary()) + " " + std::to_string(r->weekdays()) + " " +
                        std::to_string(r->nth()) + " " + std::to_string(r->nth_weekday()) + " " +
                        std::string(r->uid()));
    EXPECT_EQ(forms, (std::vector<std::string>{"Fifth Wednesday 0 5 2 ", "Monday and Thursday 9 0 0 ",
                                               "Last Monday of May 0 -1 0 may@example.org"}));
    EXPECT_EQ(encode_book(read), bytes);
}

TEST(CalFileExtension, ADamagedWeekdayFormFailsTheRead)
{
    // Two weekly series (created 3000, starts 1700000000 and 1700000600).
    const auto file = [](const std::string& entries) {
        calendar_c book("Damage", false);
        add_one(book, 1000, 1700000000, "Dentist");
        add_series(book, 3000, 1700000000, "One");
        add_series(book, 3000, 1700000600, "Two");
        return encode_book(book) + extension(entries);
    };
    // Turns the first series into a set of Monday and Thursday (9 = 1 + 8). Most of the part cases
    // need it, because a part may only point to a series that has weekdays.
    const std::string set = entry(1, 0, 3000, 1700000000, field(3, "\x09"));
    // Marks the series at index as a part of the one at whole. Created and start are those of
    // series "Two", so only index 1 matches its record.
    const auto part_of = [](std::uint32_t whole, std::uint32_t index) {
        return entry(1, index, 3000, 1700000600, field(5, le32(whole)));
    };
    {
        // The valid pair is read first, so that the cases built on it fail for the point they name
        // and not for the pair itself. The second series disappears into the first.
        calendar_c read(false);
        ASSERT_EQ(read_book_bytes(file(set + part_of(0, 1)), read), 0) << read.error_text();
        ASSERT_EQ(read.repeating.size(), 1u);
        EXPECT_EQ((*read.repeating.begin())->weekdays(), 9);
        EXPECT_FALSE(read.is_changed());
    }
    // Each value is just outside its range: weekday bits end at 0x40, the nth is at most 5 and
    // never 0, and a weekday number ends at 6. Values with a NUL byte are built with an explicit
    // length, since a literal would end at the NUL. In "a part of a part" the two series point to
    // each other.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no weekday", entry(1, 0, 3000, 1700000000, field(3, std::string(1, '\0')))},
        {"an eighth weekday", entry(1, 0, 3000, 1700000000, field(3, "\x80"))},
        {"weekdays of two bytes", entry(1, 0, 3000, 1700000000, field(3, "\x01\x01"))},
        {"a sixth weekday of the month", entry(1, 0, 3000, 1700000000, field(4, "\x06\x01"))},
        {"an nth 0", entry(1, 0, 3000, 1700000000, field(4, std::string("\0\x01", 2)))},
        {"a weekday 7", entry(1, 0, 3000, 1700000000, field(4, "\x01\x07"))},
        {"weekdays of a one-time record", entry(0, 0, 1000, 1700000000, field(3, "\x01"))},
        {"a changed occurrence of a plain part",
         set + part_of(0, 1) +
             entry(0, 0, 1000, 1700000000,
                   field(1, derived_uid(3000, 1700000600, "Two")) + field(7, le32(1700000600 + 7 * 86400) + le32(1)))},
        {"a part of a series without weekdays", part_of(0, 1)},
        {"a part of itself", set + part_of(1, 1)},
        {"a part past the list", set + part_of(2, 1)},
        {"a part with an identity", set + entry(1, 1, 3000, 1700000600, field(5, le32(0)) + field(1, "x@example.org"))},
        {"a part of a part", entry(1, 0, 3000, 1700000000, field(5, le32(1))) + part_of(0, 1)},
    };
    for (const auto& [what, entries] : cases) {
        SCOPED_TRACE(what);
        calendar_c read(false);
        calfile_report_t report;
        EXPECT_EQ(read_book_bytes(file(entries), read, &report), -1);
        EXPECT_EQ(read.error_text(), "Cannot read appointment details");
        EXPECT_EQ(report.failed_reason, "damaged calendar file");
    }
}

// Changed occurrences, all-day records and ends by count: kept, and shown to
// a reader of the layout alone as one-time records at their own moments,
// days from 00:00 and a series until its last occurrence. A changed
// occurrence whose series left the book is written as an appointment of
// its own.
TEST(CalFileExtension, ChangedOccurrencesAllDayAndCountsAreKept)
{
    set_tz("Europe/Berlin");
    calendar_c book("Forms", false);
    recurring_appointment_c* weekly = add_series(book, 3000, local_moment(2024, 3, 18, 10), "Weekly");
    // Four weekly occurrences from 18 March are 18 and 25 March, 1 and 8 April, so the plain
    // reader sees an end at 10:00 on 8 April, although the clocks in Berlin change on 31 March.
    weekly->set_ends_after(4);
    // The book gets a one-time record in place of the occurrence, and the series leaves that
    // moment out, which is the one exclusion expected below. Moving the record afterwards does not
    // change what it replaces: that stays 25 March at 10:00.
    one_time_appointment_c& moved = book.change_occurrence(*weekly, local_moment(2024, 3, 25, 10));
    moved.set_start(local_moment(2024, 3, 26, 15));
    moved.set_summary("Weekly, on Tuesday");
    one_time_appointment_c* holiday = add_one(book, 1000, local_moment(2024, 3, 30), "Two days off");
    holiday->set_all_day(true);
    // Days are counted as 86400 seconds each. In Berlin, 31 March 2024 has only 23 hours, yet the
    // record must still come back as 2 days.
    holiday->set_duration(2 * 86400);
    recurring_appointment_c* birthday = add_series(book, 1000, local_moment(2024, 3, 31), "Birthday");
    birthday->set_unit(UNIT_YEAR);
    birthday->set_all_day(true);
    birthday->set_duration(3600);  // not yet whole days: written as one
    recurring_appointment_c* gone = add_series(book, 3000, local_moment(2024, 3, 19, 9), "Gone");
    one_time_appointment_c& orphan = book.change_occurrence(*gone, local_moment(2024, 3, 26, 9));
    // The changed occurrence stays in the book when its series goes. It is written without a
    // replaced moment, as there is no series index to give, but keeps its identity, so
    // orphan.uid() is still what the read returns.
    book.repeating.remove(gone);
    const std::string bytes = encode_book(book);

    const std::optional<plain_book_t> plain = plain_layout_reader(bytes).read();
    ASSERT_TRUE(plain);
    std::vector<std::string> shown;
    for (const plain_record_t& r : plain->records)
        shown.push_back(r.summary + " " + local_text(r.start) + " for " + std::to_string(r.duration) +
                        (r.series ? " until " + local_text(r.until) : ""));
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Gone 2024/03/26 09:00:00 for 1800",
                         "Weekly, on Tuesday 2024/03/26 15:00:00 for 1800",
                         "Two days off 2024/03/30 00:00:00 for 172800",
                         "Weekly 2024/03/18 10:00:00 for 1800 until 2024/04/08 10:00:00",
                         "Birthday 2024/03/31 00:00:00 for 86400 until 2038/01/19 04:14:07",
                     }));

    calendar_c read(false);
    ASSERT_EQ(read_book_bytes(bytes, read), 0) << read.error_text();
    EXPECT_FALSE(read.is_changed());
    std::vector<std::string> forms;
    for (const one_time_appointment_c* r : read.onetime)
        forms.push_back(std::string(r->summary()) + " replaces " + (r->replaces() ? local_text(r->replaces()) : "-") +
                        " days " + std::to_string(r->days()) + " uid " + std::string(r->uid()));
    for (const recurring_appointment_c* r : read.repeating)
        forms.push_back(std::string(r->summary()) + " ends after " + std::to_string(r->ends_after()) + " days " +
                        std::to_string(r->days()) + " without " + std::to_string(r->exclusions().size()));
    // The weekly series stores no identity of its own, so the changed occurrence carries the one
    // that weekly->identity() gives. The birthday's one hour has become one day.
    EXPECT_EQ(forms, (std::vector<std::string>{
                         "Gone replaces - days 0 uid " + std::string(orphan.uid()),
                         "Weekly, on Tuesday replaces 2024/03/25 10:00:00 days 0 uid " + weekly->identity(),
                         "Two days off replaces - days 2 uid ",
                         "Weekly ends after 4 days 0 without 1",
                         "Birthday ends after 0 days 1 without 0",
                     }));
    const recurring_appointment_c* series = *read.repeating.begin();
    ASSERT_EQ(read.changed_occurrences(*series).size(), 1u);
    EXPECT_EQ(read.changed_occurrences(*series)[0]->start(), moved.start());
    EXPECT_EQ(encode_book(read), bytes);

    // Read where the clocks are others, a weekly 10:00 still ends on its
    // fourth 10:00, not at the moment stored.
    set_tz("America/New_York");
    // 10:00 in Berlin on 18 March is 09:00 UTC, 05:00 in New York. The end stored for 8 April is
    // 08:00 UTC, as Berlin is on summer time by then, and would show here as 04:00. The expected
    // 05:00 therefore comes from counting four occurrences in the reader's own zone.
    calendar_c elsewhere(false);
    ASSERT_EQ(read_book_bytes(bytes, elsewhere), 0) << elsewhere.error_text();
    const recurring_appointment_c* counted = *elsewhere.repeating.begin();
    EXPECT_EQ(local_text(counted->start()), "2024/03/18 05:00:00");
    EXPECT_EQ(local_text(counted->until()), "2024/04/08 05:00:00");
    EXPECT_FALSE(elsewhere.is_changed());
}

class CalFileExtensionFile : public temp_folder_test {};

// More than the reader's buffer holds, read from a file in blocks.
TEST_F(CalFileExtensionFile, ALargeExtensionReadsFromAFile)
{
    calendar_c book("Large", false);
    constexpr int n = 3000;
    // Starts lie a minute apart, so the order is fixed. Each identity is at least 293 bytes long,
    // which brings the extension alone to more than 870,000 bytes.
    for (int i = 0; i < n; ++i)
        add_one(book, 1000 + i, 1700000000 + 60 * i, "Meeting " + std::to_string(i),
                std::to_string(i) + std::string(280, 'x') + "@example.org");
    std::string error;
    ASSERT_EQ(write_book_file("large.dvx", book, false, error), 0) << error;
    // 3 << 18 is 786432 bytes. The check guards the test itself: with shorter identities or fewer
    // records the file might fit into the buffer, and reading in blocks would no longer be tried.
    ASSERT_GT(get_file("large.dvx").size(), std::size_t{3} << 18);

    calendar_c read(false);
    ASSERT_EQ(read_calendar_file("large.dvx", read), 0) << read.error_text();
    EXPECT_EQ(uids_of(read), uids_of(book));

    calendar_c titled(false);
    titled.title_only = true;
    ASSERT_EQ(read_calendar_file("large.dvx", titled), 0) << titled.error_text();
    EXPECT_EQ(titled.title, "Large");
}

TEST_F(CalFileExtensionFile, ARangeReadKeepsTheIdentitiesOfWhatItKeeps)
{
    calendar_c book("Range", false);
    // One record a day, from day-0 at 1700000000. The read below asks for the span from the start
    // of day-2 to that of day-3.
    for (int i = 0; i < 6; ++i)
        add_one(book, 1000, 1700000000 + 86400 * i, "Day " + std::to_string(i), "day-" + std::to_string(i));
    add_series(book, 1000, 1700000000, "Weekly", "weekly");
    recurring_appointment_c* later = add_series(book, 1000, 1800000000, "Later", "later");
    // Moved into the range, away from its series, which is left out.
    book.change_occurrence(*later, 1800000000 + 7 * 86400).set_start(1700000000 + 86400 * 2 + 60);
    save("range", book);

    calendar_c read(false);
    {
        // The range applies to reads while this object lives, so the block ends it before the
        // checks.
        const read_range_scope_t scope(1700000000 + 86400 * 2, 1700000000 + 86400 * 3, false);
        ASSERT_EQ(read_calendar_file("range.dvx", read), 0) << read.error_text();
    }
    // Both ends of the range count, as day-3 starts exactly at its end. Entries name records by
    // their index in the whole file, so day-2, at index 2 there, must get its own identity
    // although it is first among those kept. The moved occurrence, 60 seconds after day-2, keeps
    // the identity "later" while that series, which begins after the range, is left out.
    EXPECT_EQ(uids_of(read), (std::vector<std::string>{"day-2", "later", "day-3", "weekly"}));
    // The replaced moment is kept even though the series it belongs to was not read into this
    // book.
    EXPECT_EQ(read.onetime.at(1)->replaces(), 1800000000 + 7 * 86400);
}

}  // namespace
