/*
 * Calendars are built in memory, written as text and read into a second book, whose contents are
 * compared with the first or with fixed expectations; further tests feed the reader hand-made or
 * cut texts and check its message and line number. The calls go through the static helpers of the
 * TextFormat fixture, which the failure tests inherit. The counters of each read land in one
 * file-wide variable, so they must be looked at before the next read. The parameterised tests run
 * once for each listed zone because the text holds local times. The tests of text_time_writer
 * stand apart, set their zones themselves and go back to UTC at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "format/calfile.h"
#include "format/textfmt.h"
#include "model/model_env.h"
#include "file_env.h"

namespace {

// What the last read of a test counted, and its records added and skipped
// as the sections count them (a failed section counts none).
text_counts_t last_counts;
// Sums the one-time and the recurring section of the latest read only, so a test that reads twice
// has to check the first result before it reads again.
int read_added()
{
    return last_counts.onetime.added + last_counts.repeating.added;
}
int read_ignored()
{
    return last_counts.onetime.ignored + last_counts.repeating.ignored;
}

class TextFormat : public temp_folder_test, public ::testing::WithParamInterface<const char*> {
protected:
    // The folder comes first because the tests save and include books by relative names such as
    // "inc". The zone has to be set before a test body runs, since at() and the expected texts are
    // in local time.
    void SetUp() override
    {
        temp_folder_test::SetUp();
        set_tz(GetParam());
        set_nls_lang(std::nullopt);
    }

    // A failed write is reported with EXPECT because ASSERT returns without a value, which a
    // function that returns a string cannot do; the text so far is still handed back for the
    // caller's comparison.
    static std::string text_of_book(const calendar_c& book)
    {
        std::ostringstream out;
        EXPECT_EQ(write_text(out, book), 0);
        return out.str();
    }
    // Hands last_counts to each read. The counts are those of one read, not a running total:
    // reading the same text twice gives 3 added and 0 ignored, then 0 added and 3 ignored.
    static int read(const std::string& text, calendar_c& book)
    {
        std::istringstream in(text);
        return read_text(in, book, &last_counts);
    }
    static std::unique_ptr<one_time_appointment_c> dentist()
    {
        // The helper takes the notice lead before the duration, while the text has the duration
        // first: 1800, 3600 here becomes 3600, 1800 in the record line. The fixed creation time
        // makes the whole line predictable.
        auto r = one_time("1996/01/03 09:05", "Dentist", 1800, 3600);
        r->set_created(at("1995/12/24 18:00:30"));
        return r;
    }
    // The ten lines of an empty book with the given include lines.
    static std::string text_including(const std::string& include_lines)
    {
        std::string text = text_with("");
        return text.insert(text.find("books:\n") + 7, include_lines);
    }
    // The ten lines of an empty book with the given one-time record lines.
    static std::string text_with(const std::string& onetime_lines, const std::string& repeating_lines = "")
    {
        return "Dravix 1.00 Appointment Calendar\nBook title: Work\nLast notified: Thu Jan 01 00:00:00 1970\n\n"
               "Included appointment books:\n\nOne-time appointments:\n" +
               onetime_lines + "\nRecurring appointments:\n" + repeating_lines + "\n";
    }
};

const char* const zones[] = {"UTC", "Europe/Berlin"};

}  // namespace

TEST_P(TextFormat, EmptyBookIsTenLines)
{
    calendar_c book("Work", false);
    book.last_notified = at("1996/01/02 10:03:05");
    const std::string text = text_of_book(book);
    EXPECT_EQ(text,
              "Dravix 1.00 Appointment Calendar\n"
              "Book title: Work\n"
              "Last notified: Tue Jan 02 10:03:05 1996\n"
              "\n"
              "Included appointment books:\n"
              "\n"
              "One-time appointments:\n"
              "\n"
              "Recurring appointments:\n"
              "\n");

    calendar_c read_book(false);
    EXPECT_EQ(read(text, read_book), 0) << read_book.error_text();
    EXPECT_EQ(read_book.title, "Work");
    EXPECT_EQ(read_book.text_lines, 10);
    EXPECT_EQ(read_added(), 0);
    EXPECT_EQ(read_ignored(), 0);
    // A title and empty sections do not mark the book as changed; one added record does, as the
    // next test shows.
    EXPECT_FALSE(read_book.is_changed());
}

TEST_P(TextFormat, DentistLineAndItsReading)
{
    calendar_c book("Work", false);
    book.onetime.add(dentist());
    const std::string line = text_record(*book.onetime.front());
    // The fields are creation time, start, duration, notice lead, summary, comments, priority and
    // status. Empty comments leave two TABs side by side between the summary and the priority, and
    // the reader must take those as an empty field.
    EXPECT_EQ(line, "1995/12/24 18:00:30\t1996/01/03 09:05:00\t3600\t1800\tDentist\t\tMEDIUM\tOPEN");
    EXPECT_NE(text_of_book(book).find("One-time appointments:\n" + line + "\n\n"), std::string::npos);

    calendar_c read_book(false);
    ASSERT_EQ(read(text_of_book(book), read_book), 0) << read_book.error_text();
    ASSERT_EQ(read_book.onetime.size(), 1u);
    const one_time_appointment_c& r = *read_book.onetime.front();
    // Equality leaves out the creation time: the two records differ in it, as checked below, and
    // still count as equal. Reading a text again depends on this, or each record would be added
    // anew.
    EXPECT_TRUE(is_equal(r, *book.onetime.front()));
    EXPECT_EQ(r.priority(), PRIORITY_MEDIUM);
    EXPECT_EQ(r.status(), STATUS_OPEN);
    EXPECT_TRUE(r.is_changed());
    EXPECT_NE(r.created(), book.onetime.front()->created());  // the reader's own creation time
    EXPECT_EQ(read_added(), 1);
    EXPECT_TRUE(read_book.is_changed());
}

TEST_P(TextFormat, CommentsOfSeveralLinesAndLongLines)
{
    calendar_c book("Work", false);
    auto r = dentist();
    r->set_comments("bring card\r\nand the form\r\n");
    book.onetime.add(std::move(r));
    auto lng = one_time("1996/01/04 00:30", std::string(3000, 's'), 0, 60);
    lng->set_comments(std::string(2000, 'c'));
    book.onetime.add(std::move(lng));
    const std::string text = text_of_book(book);
    // The line breaks of the comments go into the text as they are, so the record covers several
    // lines. Its comments end at the next TAB, not at the end of a line.
    EXPECT_NE(text.find("\tDentist\tbring card\r\nand the form\r\n\tMEDIUM\tOPEN\n"), std::string::npos);
    EXPECT_NE(text.find("\t1996/01/04 00:30:00\t60\t0\t"), std::string::npos);

    calendar_c read_book(false);
    ASSERT_EQ(read(text, read_book), 0) << read_book.error_text();
    ASSERT_EQ(read_book.onetime.size(), 2u);
    EXPECT_EQ(read_book.onetime.at(0)->comments(), "bring card\r\nand the form\r\n");
    // Read whole, held as the calendar file stores them.
    EXPECT_EQ(read_book.onetime.at(1)->summary(), std::string(MAX_STORED_TEXT, 's'));
    EXPECT_EQ(read_book.onetime.at(1)->comments(), std::string(MAX_STORED_TEXT, 'c'));
    EXPECT_EQ(read_book.onetime.at(1)->start(), at("1996/01/04 00:30"));
    // Ten lines for the empty form, three for the dentist record, whose comments hold two line
    // breaks, and one for the long record: 10 + 3 + 1 = 14. Lines are counted as they stand in the
    // text, not by record.
    EXPECT_EQ(read_book.text_lines, 14);  // two continuation lines

    // Lines ended by CR LF read the same.
    std::string crlf;
    // Puts a CR before each LF. The title and the status are the last things on their lines, so
    // they show whether the reader takes the CR away: a title that kept it would differ from
    // "Work".
    for (char c : text_with("x\t1996/01/03 09:05:00\t3600\t1800\tDentist\tcard\tMEDIUM\tOPEN\n")) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    calendar_c from_crlf(false);
    ASSERT_EQ(read(crlf, from_crlf), 0) << from_crlf.error_text();
    EXPECT_EQ(from_crlf.title, "Work");
    EXPECT_EQ(from_crlf.onetime.at(0)->comments(), "card");
    EXPECT_EQ(from_crlf.onetime.at(0)->status(), STATUS_OPEN);
}

TEST_P(TextFormat, TabsInsideTextsAreWrittenAsBlanks)
{
    // Texts imported from other files can hold TABs; written as they are they
    // would split the record's fields.
    calendar_c book("Work", false);
    // The record belongs to the book from here on; the pointer is kept to change it in place and
    // to compare its start with the one read back.
    auto* r = added(book.onetime, dentist());
    r->set_summary("\tDentist\tDr. B");
    r->set_comments("card\t\r\nform\t");
    r->set_priority(PRIORITY_HIGH);
    r->set_status(STATUS_IN_PROGRESS);
    auto* s = added(book.repeating, series("1996/01/01 08:00", UNIT_WEEK, 2, "Jour\tfixe"));
    s->set_comments("a\tb");

    calendar_c back(false);
    ASSERT_EQ(read(text_of_book(book), back), 0) << back.error_text();
    ASSERT_EQ(back.onetime.size(), 1u);
    ASSERT_EQ(back.repeating.size(), 1u);
    const one_time_appointment_c& a = *back.onetime.front();
    // Each TAB turns into one blank, also at the start of a text, so the length stays the same.
    // The line breaks in the comments are left alone.
    EXPECT_EQ(a.summary(), " Dentist Dr. B");
    EXPECT_EQ(a.comments(), "card \r\nform ");
    EXPECT_EQ(a.start(), r->start());
    EXPECT_EQ(a.priority(), PRIORITY_HIGH);
    EXPECT_EQ(a.status(), STATUS_IN_PROGRESS);
    const recurring_appointment_c& b = *back.repeating.front();
    EXPECT_EQ(b.summary(), "Jour fixe");
    EXPECT_EQ(b.comments(), "a b");
    EXPECT_EQ(b.until(), s->until());
    EXPECT_EQ(b.unit(), UNIT_WEEK);
    EXPECT_EQ(b.count(), 2);
}

TEST_P(TextFormat, LongTextsAreHeldAsTheCalendarFileStoresThem)
{
    std::string summary;
    while (summary.size() < 300)
        summary += "\xC3\xA9";  // two bytes a character
    // 200 + 2 + 100 = 302 bytes with a line break in the middle, so the bound has to apply to the
    // whole comments over both lines and not to each line by itself. The summary is 150 characters
    // of two bytes, 300 bytes in all.
    const std::string comments = std::string(200, 'c') + "\r\n" + std::string(100, 'd');
    std::string text = text_with("x\t1996/01/03 09:05:00\t3600\t1800\t" + summary + "\t" + comments + "\tLOW\tOPEN\n",
                                 "x\t1996/01/01 08:00:00\t3600\t0\t" + summary + "\t\t\tLOW\tOPEN\t" +
                                     text_time(FOREVER) + "\t1\tday\n");
    // The title is the first place where "Work" occurs, so only that is replaced.
    text.replace(text.find("Work"), 4, std::string(300, 't'));

    calendar_c book(false);
    ASSERT_EQ(read(text, book), 0) << book.error_text();
    EXPECT_EQ(book.title, std::string(MAX_STORED_TEXT, 't'));
    ASSERT_EQ(book.onetime.size(), 1u);
    EXPECT_EQ(book.onetime.front()->summary(), summary.substr(0, MAX_STORED_TEXT));
    EXPECT_EQ(book.onetime.front()->comments(), comments.substr(0, MAX_STORED_TEXT));
    ASSERT_EQ(book.repeating.size(), 1u);
    EXPECT_EQ(book.repeating.front()->summary(), summary.substr(0, MAX_STORED_TEXT));

    // Saved and imported again: nothing is added twice.
    calendar_c saved(false);
    ASSERT_EQ(read_book_bytes(encode_book(book), saved), 0) << saved.error_text();
    // The saved book holds the shortened texts while this text still has the long ones. They match
    // only if the reader cuts a text before it looks for an equal record; compared at full length,
    // both records would be added a second time.
    ASSERT_EQ(read(text, saved), 0) << saved.error_text();
    EXPECT_EQ(read_added(), 0);
    EXPECT_EQ(read_ignored(), 2);
}

TEST_P(TextFormat, ReadingTwiceAddsEachAppointmentOnce)
{
    save("inc", calendar_c("Included", false));
    calendar_c source("Work", false);
    ASSERT_EQ(include_book(source, "inc"), 0);
    source.onetime.add(dentist());
    source.onetime.add(one_time("1996/01/05 10:00", "Other"));
    source.repeating.add(series("1996/01/01 08:00", UNIT_WEEK, 2, "Jour fixe"));
    const std::string text = text_of_book(source);

    calendar_c book(false);
    ASSERT_EQ(read(text, book), 0) << book.error_text();
    EXPECT_EQ(read_added(), 3);
    EXPECT_EQ(read_ignored(), 0);
    ASSERT_EQ(read(text, book), 0) << book.error_text();
    EXPECT_EQ(read_added(), 0);
    // Two one-time appointments and one series. Each section looks for equals in its own list,
    // which the separate counts below confirm.
    EXPECT_EQ(read_ignored(), 3);
    EXPECT_EQ(last_counts.onetime.ignored, 2);
    EXPECT_EQ(last_counts.repeating.ignored, 1);
    EXPECT_EQ(book.onetime.size(), 2u);
    EXPECT_EQ(book.repeating.size(), 1u);
    EXPECT_EQ(book.includes.size(), 1u);  // a name already included is not included again
}

TEST_P(TextFormat, SameFileUnderAnotherNameIsIncludedOnce)
{
    calendar_c big("Big", false);
    big.onetime.add(dentist());
    save("big", big);
    // The folder has to exist for "sub/../big" to be resolved through the file system; it is
    // otherwise unused.
    std::filesystem::create_directory("sub");
    calendar_c book(false);
    ASSERT_EQ(include_book(book, "big"), 0);
    // Five spellings of one file: two relative to the current folder, one through a subfolder, the
    // absolute path and the plain name. The book already includes it, so comparing names as
    // strings would add four of them again.
    const std::string names = "./big\n.//big\nsub/../big\n" + (dir_ / "big").string() + "\nbig\n";
    ASSERT_EQ(read(text_including(names), book), 0) << book.error_text();
    EXPECT_EQ(book.includes.size(), 1u);

    // Also when the first spelling is read in the same text.
    calendar_c fresh(false);
    ASSERT_EQ(read(text_including(names), fresh), 0) << fresh.error_text();
    ASSERT_EQ(fresh.includes.size(), 1u);
    // When no spelling is known beforehand, the first one read is kept as written and the other
    // four are dropped.
    EXPECT_EQ(fresh.includes.entries().front()->name, "./big");
}

TEST_P(TextFormat, IncludesOfTheTextCountAgainstTheBound)
{
    // hub includes leaf as often as one read allows; naming hub from a text
    // makes one read more than that.
    save("leaf", calendar_c("Leaf", false));
    calendar_c hub("Hub", false);
    std::string hub_bytes = encode_book(hub);
    std::string names;
    // Each entry is a length byte of 4 followed by the four letters of the name.
    for (int i = 0; i < MAX_INCLUDED_READS; ++i)
        names += static_cast<char>(4) + std::string("leaf");
    // Include count and names sit after the title and last notified.
    const std::size_t count_at = hub_bytes.find("Hub") + 3 + 4;
    // Overwrites the count of the empty book and puts the names directly behind it; what followed
    // the count stays after them. The braces build the string from single characters, so the zero
    // bytes are kept. The count is written out here while the loop follows MAX_INCLUDED_READS, so
    // the two must be changed together.
    hub_bytes.replace(count_at, 4, std::string{'\0', '\4', '\0', '\0'} + names);
    put_file("hub.dvx", hub_bytes);
    calendar_c direct(false);
    ASSERT_EQ(read_book_file("hub.dvx", direct), 0) << direct.error_text();
    // Read directly, hub does not count itself, so its includes just reach the bound and the read
    // succeeds. This shows that the failure below comes from the one read more and not from a
    // malformed file.
    ASSERT_EQ(direct.includes.size(), static_cast<std::size_t>(MAX_INCLUDED_READS));

    calendar_c book(false);
    EXPECT_EQ(read(text_including("hub\n"), book), -1);
    EXPECT_EQ(book.error_text(), "Illegal line 6");
    // An include that fails on the bound leaves nothing behind, although hub itself could be
    // opened.
    EXPECT_TRUE(book.includes.empty());

    // The bound is per read: the next text starts afresh.
    calendar_c small(false);
    EXPECT_EQ(read(text_including("leaf\n"), small), 0) << small.error_text();
}

TEST_P(TextFormat, RecordsOutOfOrderAndRepeatedInTheText)
{
    // Equal means equal start, duration, notice lead and texts: the first one
    // read is kept, whatever its priority.
    const std::string lines =
        "x\t1996/01/05 10:00:00\t60\t0\tC\t\tLOW\tOPEN\n"
        "x\t1996/01/03 09:05:00\t60\t0\tA\t\tHIGH\tOPEN\n"
        "x\t1996/01/04 08:00:00\t60\t0\tB\t\tLOW\tOPEN\n"
        "x\t1996/01/03 09:05:00\t60\t0\tA\t\tLOW\tCLOSED\n"
        "x\t1996/01/03 09:05:00\t60\t0\tA2\t\tLOW\tOPEN\n"
        "x\t1996/01/02 07:00:00\t60\t0\tHeld\t\tLOW\tOPEN\n"
        "x\t1996/01/05 10:00:00\t60\t0\tC\t\tMEDIUM\tOPEN\n";
    calendar_c book(false);
    book.onetime.add(one_time("1996/01/02 07:00", "Held", 0, 60));
    ASSERT_EQ(read(text_with(lines), book), 0) << book.error_text();
    // Against the held record, C, A, B and A2 are new, which makes four. The second A, Held and
    // the second C have an equal already and make the three ignored ones, although the second A
    // and the second C differ from the first in priority.
    EXPECT_EQ(read_added(), 4);
    EXPECT_EQ(read_ignored(), 3);
    std::vector<std::string> summaries;
    for (const one_time_appointment_c* r : book.onetime)
        summaries.emplace_back(r->summary());
    // The list is ordered by start, whatever the order of the lines. A and A2 start at the same
    // moment and stay in the order in which they were read.
    EXPECT_EQ(summaries, (std::vector<std::string>{"Held", "A", "A2", "B", "C"}));
    EXPECT_EQ(book.onetime.at(1)->priority(), PRIORITY_HIGH);
    EXPECT_EQ(book.onetime.at(4)->priority(), PRIORITY_LOW);

    // A failure keeps the records read before it, counts them in no section
    // counter, and names its own line.
    calendar_c cut(false);
    EXPECT_EQ(read(text_with(lines + "x\tsoon\t60\t0\tD\t\tLOW\tOPEN\n"), cut), -1);
    EXPECT_EQ(cut.error_text(), "Illegal line 15");
    EXPECT_EQ(cut.onetime.size(), 5u);
    EXPECT_EQ(cut.onetime.front()->summary(), "Held");
    EXPECT_EQ(last_counts.onetime.lines, -9);
    EXPECT_EQ(read_added(), 0);
    calendar_c open_end(false);
    EXPECT_EQ(read(text_with("").substr(0, text_with("").find("One-time appointments:\n") + 23) + lines, open_end), -1);
    EXPECT_EQ(open_end.error_text(), "Illegal line 15");
    EXPECT_EQ(open_end.onetime.size(), 5u);
}

TEST_P(TextFormat, WordsNumbersAndEmptySummary)
{
    // Lower-case words read as LOW and CLOSED; numbers as themselves.
    calendar_c book(false);
    // Two TABs right after the summary mean empty comments, but after the comments a run of TABs
    // is a single separator: the three before HIGH and the two before CANCELLED skip no field.
    // What follows the status on the line, here "extra", is ignored.
    ASSERT_EQ(read(text_with("x\t1996/01/03 09:05:00\t60\t0\tA\t\thigh\topen\n"
                             "x\t1996/01/03 10:00:00\t60\t0\tB\t\t7\t-1\n"
                             "x\t1996/01/03 11:00:00\t60\t0\tC\tc\t\t\tHIGH\t\tCANCELLED\textra\n"),
                   book),
              0)
        << book.error_text();
    ASSERT_EQ(book.onetime.size(), 3u);
    EXPECT_EQ(book.onetime.at(0)->priority(), PRIORITY_LOW);
    EXPECT_EQ(book.onetime.at(0)->status(), STATUS_CLOSED);
    EXPECT_EQ(book.onetime.at(1)->priority(), 7);
    EXPECT_EQ(book.onetime.at(1)->status(), -1);
    EXPECT_EQ(book.onetime.at(2)->comments(), "c");
    EXPECT_EQ(book.onetime.at(2)->priority(), PRIORITY_HIGH);
    EXPECT_EQ(book.onetime.at(2)->status(), STATUS_CANCELLED);

    // Values without a word are written as numbers and come back.
    calendar_c odd("Work", false);
    auto r = dentist();
    r->set_priority(-3);
    r->set_status(9);
    // Taken before the move because r is empty afterwards. The object itself stays where it is and
    // now belongs to the book, so the reference remains usable.
    const one_time_appointment_c& held = *r;
    odd.onetime.add(std::move(r));
    EXPECT_NE(text_record(held).find("\t-3\t9"), std::string::npos);
    calendar_c back(false);
    ASSERT_EQ(read(text_of_book(odd), back), 0);
    EXPECT_EQ(back.onetime.front()->priority(), -3);
    EXPECT_EQ(back.onetime.front()->status(), 9);

    // An empty summary does not survive: the TABs merge, the comments move
    // up to the summary and the status goes missing.
    calendar_c blank("Work", false);
    auto e = dentist();
    e->set_summary("");
    e->set_comments("notes");
    blank.onetime.add(std::move(e));
    calendar_c blank_read(false);
    EXPECT_EQ(read(text_of_book(blank), blank_read), -1);
    EXPECT_EQ(blank_read.error_text(), "Illegal line 8");
}

TEST_P(TextFormat, RecurringSectionIsReadBack)
{
    calendar_c book("Work", false);
    auto weekly = series("1995/03/20 09:00", UNIT_WEEK, 2, "Jour fixe", 10, UNIT_WEEK, 900);
    weekly->set_comments("room 1\r\nroom 2");
    weekly->set_priority(PRIORITY_HIGH);
    weekly->set_status(STATUS_IN_PROGRESS);
    book.repeating.add(std::move(weekly));
    book.repeating.add(series("1996/02/29 12:00", UNIT_YEAR, 1, "forever"));
    // Unit 9 has no word and is written as the number, and a count of 0 is written as it is. The
    // reader has to take both back unchanged, so a damaged series survives the way through the
    // text.
    auto damaged = series("1995/01/01 00:30", 9, 0, "damaged");
    book.repeating.add(std::move(damaged));
    const std::string text = text_of_book(book);
    EXPECT_NE(text.find("\tforever\t\tMEDIUM\tOPEN\t" + text_time(FOREVER) + "\t1\tyear\n"), std::string::npos);
    EXPECT_NE(text.find("\tdamaged\t\tMEDIUM\tOPEN\t" + text_time(FOREVER) + "\t0\t9\n"), std::string::npos);
    // An open end is written as a real local time, so its text depends on the zone: Berlin is one
    // hour ahead of UTC in January. The reader must turn either form back into exactly FOREVER.
    if (std::string(GetParam()) == "UTC")
        EXPECT_EQ(text_time(FOREVER), "2038/01/19 03:14:07");
    else
        EXPECT_EQ(text_time(FOREVER), "2038/01/19 04:14:07");

    calendar_c read_book(false);
    ASSERT_EQ(read(text, read_book), 0) << read_book.error_text();
    EXPECT_EQ(read_added(), 3);
    ASSERT_EQ(read_book.repeating.size(), 3u);
    // Comparing by position works because both lists are ordered by start. The damaged series of
    // January 1995 comes first although it was added last, and "forever" of 1996 is at index 2.
    for (std::size_t i = 0; i < 3; ++i) {
        const recurring_appointment_c& a = *book.repeating.at(i);
        const recurring_appointment_c& b = *read_book.repeating.at(i);
        EXPECT_TRUE(is_equal(a, b)) << i;
        EXPECT_EQ(a.until(), b.until()) << i;
        EXPECT_EQ(a.count(), b.count()) << i;
        EXPECT_EQ(a.unit(), b.unit()) << i;
        EXPECT_EQ(a.priority(), b.priority()) << i;
        EXPECT_EQ(a.status(), b.status()) << i;
        EXPECT_TRUE(b.is_recurring());
    }
    EXPECT_EQ(read_book.repeating.at(2)->summary(), "forever");
    EXPECT_EQ(read_book.repeating.at(2)->until(), FOREVER);
}

// The forms the text cannot carry are named on one line after the last
// section; the readers stop before it and take each record's plain part.
TEST_P(TextFormat, WhatTheTextLeavesOutIsSaidAfterItsEnd)
{
    calendar_c book("Work", false);
    recurring_appointment_c* weekly = added(book.repeating, series("1996/01/01 09:00", UNIT_WEEK, 1, "Jour fixe"));
    weekly->set_weekdays(1 | 8);
    // The series starts on a Monday, and 1 | 8 makes it fall on Mondays and Thursdays. Six
    // occurrences are 1, 4, 8, 11, 15 and 18 January, so the end by count is written as the end
    // date 1996/01/18 09:00, which the comparison below expects.
    weekly->set_ends_after(6);
    // Moves the Thursday occurrence of 4 January. In the text this becomes a one-time record of
    // its own on 5 January, which is why three records are read from a book that was given two.
    book.change_occurrence(*weekly, at("1996/01/04 09:00")).set_start(at("1996/01/05 14:00"));
    one_time_appointment_c* off = added(book.onetime, one_time("1996/01/08 00:00", "Day off", 0, 86400));
    off->set_all_day(true);
    off->set_duration(86399);  // not yet whole days: written as one
    const std::string text = text_of_book(book);
    const std::string last =
        "Not kept in this text: weekday sets, left-out occurrences, changed occurrences "
        "(written as appointments of their own), all-day appointments (written from 00:00 for "
        "whole days), ends by count (written as an end date).\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // The function gives the sentence without its line feed; the writer adds that.
    EXPECT_EQ(text_leaves_out(book) + "\n", last);

    calendar_c read_book(false);
    ASSERT_EQ(read(text, read_book), 0) << read_book.error_text();
    EXPECT_EQ(read_added(), 3);
    std::vector<std::string> plain;
    for (const one_time_appointment_c* r : read_book.onetime)
        plain.push_back(std::string(r->summary()) + " " + text_of(r->start()) + " for " +
                        std::to_string(r->duration()));
    for (const recurring_appointment_c* r : read_book.repeating)
        plain.push_back(std::string(r->summary()) + " " + text_of(r->start()) + " until " + text_of(r->until()) +
                        " weekdays " + std::to_string(r->weekdays()) + " without " +
                        std::to_string(r->exclusions().size()));
    // The one-time records come first, in the order of their starts. The 86399 seconds of the day
    // off have become a full day of 86400, and the series has lost its weekday set and its
    // left-out occurrence but kept the computed end date.
    EXPECT_EQ(plain, (std::vector<std::string>{"Jour fixe 1996/01/05 14:00:00 for 3600",
                                               "Day off 1996/01/08 00:00:00 for 86400",
                                               "Jour fixe 1996/01/01 09:00:00 until 1996/01/18 09:00:00 weekdays 0 "
                                               "without 0"}));
}

// An editor may take away the empty line that ends the text: what is left is
// still the whole calendar, not a failure at a line past its end.
TEST_P(TextFormat, TextWithoutItsFinalEmptyLineReadsWhole)
{
    const std::string onetime = "x\t1996/01/03 09:05:00\t3600\t1800\tDentist\t\tMEDIUM\tOPEN\n";
    const std::string weekly =
        "x\t1996/01/04 10:00:00\t3600\t1800\tJour fixe\t\tMEDIUM\tOPEN\t1996/03/01 00:00:00\t1\tweek\n";
    // Taking one byte off the end removes the final empty line; taking two also removes the line
    // feed of the last record. The third text has no series, so it ends right after the recurring
    // header.
    const struct {
        const char* name;
        std::string text;
        std::size_t onetime, repeating;
    } cases[] = {
        {"after the last series", text_with(onetime, weekly).substr(0, text_with(onetime, weekly).size() - 1), 1, 1},
        {"after the last series, no newline",
         text_with(onetime, weekly).substr(0, text_with(onetime, weekly).size() - 2), 1, 1},
        {"after the last header", text_with(onetime).substr(0, text_with(onetime).size() - 1), 1, 0},
    };
    for (const auto& c : cases) {
        calendar_c book(false);
        EXPECT_EQ(read(c.text, book), 0) << c.name << ": " << book.error_text();
        EXPECT_EQ(book.error_text(), "") << c.name;
        EXPECT_EQ(book.onetime.size(), c.onetime) << c.name;
        EXPECT_EQ(book.repeating.size(), c.repeating) << c.name;
        EXPECT_EQ(read_added(), static_cast<int>(c.onetime + c.repeating)) << c.name;
    }
}

TEST_P(TextFormat, SeriesEndingEarlyIn2038ReadsBack)
{
    calendar_c book("Work", false);
    // The three ends lie in 2038 but before FOREVER, where a start would already be refused. In
    // UTC the first is 10 January 08:59:59 and the last is 1 January 00:00:00. The summaries have
    // to differ, because series with the same start, duration and texts would be dropped as
    // duplicates when read.
    for (const std::time_t end : {std::time_t{2146726799}, FOREVER - 1, std::time_t{2145916800}}) {
        auto s = series("2037/12/01 08:00", UNIT_DAY, 1, "until " + std::to_string(end));
        s->set_until_value(end);
        book.repeating.add(std::move(s));
    }
    const std::string text = text_of_book(book);
    if (std::string(GetParam()) == "UTC") {
        EXPECT_NE(text.find("\t2038/01/10 08:59:59\t1\tday\n"), std::string::npos);
    }

    calendar_c back(false);
    ASSERT_EQ(read(text, back), 0) << back.error_text();
    ASSERT_EQ(back.repeating.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.repeating.at(i)->until(), book.repeating.at(i)->until()) << i;
        EXPECT_TRUE(is_equal(*back.repeating.at(i), *book.repeating.at(i))) << i;
    }
}

TEST_P(TextFormat, TimeFormIsLocalTime)
{
    // Around the changes of daylight saving time, the ends of the range, and
    // before 1970 (local time in Berlin).
    std::vector<std::time_t> moments;
    // Each base is noon on the day before a change of the clocks in Berlin, and the two days from
    // there cover it. A step of 1799 seconds is one short of half an hour, so the moments drift
    // through the minutes and seconds instead of always falling on full ones.
    for (const std::time_t base : {at("1995/03/25 12:00"), at("1995/09/23 12:00"), at("2037/03/28 12:00")})
        for (std::time_t t = base; t < base + 2 * 86400; t += 1799)
            moments.push_back(t);
    for (std::time_t t = -86400; t <= 3600; t += 3599)
        moments.push_back(t);
    moments.push_back(FOREVER);
    for (const std::time_t t : moments)
        EXPECT_EQ(text_time(t), local_text(t)) << t;
}

// The writer of a listing's times keeps the date of the last local day; the
// moments where a zone's offset changes, the day ends or the year has other
// than four digits, each written out. Samoa left out 30 December 2011,
// Kathmandu the first quarter of an hour of 1986.
TEST(TextTimeWriter, HardCases)
{
    const struct {
        const char* zone;
        std::time_t t;
        const char* text;
    } cases[] = {
        {"Europe/Berlin", 1585436399, "2020/03/28 23:59:59"},
        {"Europe/Berlin", 1585436400, "2020/03/29 00:00:00"},
        {"Europe/Berlin", 1585443599, "2020/03/29 01:59:59"},
        {"Europe/Berlin", 1585443600, "2020/03/29 03:00:00"},
        {"Europe/Berlin", 1603587599, "2020/10/25 02:59:59"},
        {"Europe/Berlin", 1603587600, "2020/10/25 02:00:00"},
        {"Europe/Berlin", 1603584000, "2020/10/25 02:00:00"},
        {"Europe/Berlin", -1, "1970/01/01 00:59:59"},
        {"Europe/Berlin", 2147483647, "2038/01/19 04:14:07"},
        {"Pacific/Apia", 1325239199, "2011/12/29 23:59:59"},
        {"Pacific/Apia", 1325239200, "2011/12/31 00:00:00"},
        {"Asia/Kathmandu", 504901799, "1985/12/31 23:59:59"},
        {"Asia/Kathmandu", 504901800, "1986/01/01 00:15:00"},
        {"America/St_Johns", 1604204999, "2020/11/01 01:59:59"},
        {"America/St_Johns", 1604205000, "2020/11/01 01:00:00"},
        {"Australia/Lord_Howe", 1586012399, "2020/04/05 01:59:59"},
        {"Australia/Lord_Howe", 1586012400, "2020/04/05 01:30:00"},
        {"UTC", -1, "1969/12/31 23:59:59"},
        {"UTC", -30610224001, "999/12/31 23:59:59"},
        {"UTC", -30610224000, "1000/01/01 00:00:00"},
        {"UTC", 253402300799, "9999/12/31 23:59:59"},
        {"UTC", 253402300800, "10000/01/01 00:00:00"},
    };
    for (const auto& c : cases) {
        set_tz(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.t));
        // After the moment before it, as a listing writes them, and alone.
        text_time_writer w;
        std::string line;
        // Writing the second before makes the writer remember that day and offset, so the next
        // call fails if it reuses them wrongly. In Berlin 1585443599 gives 01:59:59 and the next
        // second 03:00:00; in Apia the day after the 29th is the 31st. The line is cleared in
        // between because append adds to what is there.
        w.append(line, c.t - 1);
        line.clear();
        w.append(line, c.t);
        EXPECT_EQ(line, c.text);
        EXPECT_EQ(text_time(c.t), c.text);
    }
    set_tz("UTC");
}

// The writer against strftime over runs of moments as listings give them:
// in order, many on one day, some days apart, now and then back in time.
TEST(TextTimeWriter, AgreesWithTheLibrary)
{
    // The fixed seed gives the same moments on each run, so a failure can be repeated.
    std::mt19937_64 rng(20201025);
    for (const char* zone : {"UTC", "Europe/Berlin", "Pacific/Apia", "Asia/Kathmandu", "Australia/Lord_Howe"}) {
        set_tz(zone);
        text_time_writer w;
        std::string line;
        // From 1900 to 2100, across the ends of the zone's table.
        std::time_t t = -2208988800;
        while (t < 4102444800) {
            line.clear();
            w.append(line, t);
            ASSERT_EQ(line, local_text(t)) << zone << " " << t;
            // Of 100 steps about 80 go on by less than an hour, 18 by up to 46 days and 2 go back
            // by up to about 2.3 days. The average step is some four days forward, so the loop
            // reaches the year 2100 in spite of the steps back.
            const auto r = rng() % 100;
            t += r < 80   ? static_cast<std::time_t>(rng() % 3600)
                 : r < 98 ? static_cast<std::time_t>(rng() % 4000000)
                          : -static_cast<std::time_t>(rng() % 200000);
        }
    }
    set_tz("UTC");
}

struct text_failure_case {
    const char* name;
    std::string text;
    std::string message;
    int added;  // text_added afterwards
};

// A class of its own gives the failure tests their own suite name and their own instantiation
// below, with the same fixture and zones.
class TextFailure : public TextFormat {};

namespace {
const std::string head4 =
    "Dravix 1.00 Appointment Calendar\nBook title: Work\nLast notified: Thu Jan 01 00:00:00 1970\n\n";
const std::string good_line = "x\t1996/01/03 09:05:00\t3600\t1800\tDentist\t\tMEDIUM\tOPEN\n";
const std::string through_onetime = head4 + "Included appointment books:\n\nOne-time appointments:\n" + good_line +
                                    "\n";

const text_failure_case failure_cases[] = {
    {"Nothing", "", "Cannot read line 1", 0},
    {"WrongHeader", "Dravix 1.00 Appointment Calendar \n", "Illegal line 1", 0},
    {"NoTitle", "Dravix 1.00 Appointment Calendar\n", "Cannot read line 2", 0},
    {"TitleWithoutPrefix", "Dravix 1.00 Appointment Calendar\nBook title:Work\n", "Illegal line 2", 0},
    {"NoLastNotified", "Dravix 1.00 Appointment Calendar\nBook title: Work\n", "Cannot read line 3", 0},
    {"NotifiedWithoutPrefix", "Dravix 1.00 Appointment Calendar\nBook title: Work\nLast: x\n", "Illegal line 3", 0},
    {"NoLineFour", "Dravix 1.00 Appointment Calendar\nBook title: Work\nLast notified: x\n", "Cannot read line 4", 0},
    {"LineFourNotEmpty", "Dravix 1.00 Appointment Calendar\nBook title: Work\nLast notified: x\nx\n", "Illegal line 4",
     0},
    {"NoIncludeSection", head4, "Illegal line 5", 0},
    {"WrongIncludeHeader", head4 + "Included books:\n", "Illegal line 5", 0},
    {"IncludeSectionCut", head4 + "Included appointment books:\n", "Illegal line 6", 0},
    {"MissingIncludedBook", head4 + "Included appointment books:\nnowhere\n\n", "Illegal line 6", 0},
    {"WrongOneTimeHeader", head4 + "Included appointment books:\n\nOne time appointments:\n", "Illegal line 7", 0},
    {"OneTimeSectionCut", head4 + "Included appointment books:\n\nOne-time appointments:\n" + good_line,
     "Illegal line 9", 0},
    {"MissingField",
     head4 + "Included appointment books:\n\nOne-time appointments:\nx\t1996/01/03 09:05:00\t3600\t1800\n\n",
     "Illegal line 8", 0},
    {"EndsAfterSummary",
     head4 + "Included appointment books:\n\nOne-time appointments:\nx\t1996/01/03 09:05:00\t3600\t1800\tDentist\n\n",
     "Illegal line 8", 0},
    {"UnreadableStart",
     head4 + "Included appointment books:\n\nOne-time appointments:\n" + good_line +
         "x\tsoon\t3600\t1800\tDentist\t\tMEDIUM\tOPEN\n\n",
     "Illegal line 9", 0},
    {"StartBeyond2037",
     head4 + "Included appointment books:\n\nOne-time appointments:\nx\t2038/01/19 "
             "03:14:07\t3600\t1800\tA\t\tLOW\tOPEN\n\n",
     "Illegal line 8", 0},
    {"NoStatus",
     head4 + "Included appointment books:\n\nOne-time appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\t\tLOW\n\n",
     "Illegal line 8", 0},
    {"CommentRunsToTheEnd",
     head4 + "Included appointment books:\n\nOne-time appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\tnever ends\n\n",
     "Illegal line 10", 0},
    {"NoRecurringSection", through_onetime, "Illegal line 10", 1},
    {"RecurringLineShort", through_onetime + "Recurring appointments:\n" + good_line + "\n", "Illegal line 11", 1},
    {"RecurringUnknownUnit",
     through_onetime +
         "Recurring appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\t\tLOW\tOPEN\t2000/01/01 00:00:00\t1\tDay\n\n",
     "Illegal line 11", 1},
    {"RecurringBadUntil",
     through_onetime +
         "Recurring appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\t\tLOW\tOPEN\t2040/01/01 00:00:00\t1\tday\n\n",
     "Illegal line 11", 1},
    {"RecurringUntilBeyondForever",
     through_onetime +
         "Recurring appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\t\tLOW\tOPEN\t2038/01/19 05:00:00\t1\tday\n\n",
     "Illegal line 11", 1},
    {"RecurringUntilMalformed",
     through_onetime +
         "Recurring appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\t\tLOW\tOPEN\t2038/1/10 08:59:59\t1\tday\n\n",
     "Illegal line 11", 1},
    // The input may end the last section, but not inside a record.
    {"RecurringCommentRunsToTheEnd",
     through_onetime + "Recurring appointments:\nx\t1996/01/03 09:05:00\t1\t1\tA\tnever ends", "Illegal line 12", 1},
};
}  // namespace

TEST_P(TextFailure, EachFailureHasItsMessage)
{
    for (const auto& c : failure_cases) {
        calendar_c book(false);
        EXPECT_EQ(read(c.text, book), -1) << c.name;
        EXPECT_EQ(book.error_text(), c.message) << c.name;
        EXPECT_EQ(read_added(), c.added) << c.name;
        // The number is taken from the last word of the expected message, so a message in the
        // table must end with its line. The book's own line counter has to stop at that same line.
        const long line = std::stol(c.message.substr(c.message.rfind(' ') + 1));
        EXPECT_EQ(book.text_lines, line) << c.name;
    }
}

TEST_P(TextFailure, WhatWasReadBeforeAFailureStays)
{
    save("inc", calendar_c("Included", false));
    calendar_c book(false);
    EXPECT_EQ(read(head4 + "Included appointment books:\ninc\n\nOne-time appointments:\n" + good_line +
                       "x\tsoon\t1\t1\tA\t\tLOW\tOPEN\n\n",
                   book),
              -1);
    EXPECT_EQ(book.error_text(), "Illegal line 10");
    EXPECT_EQ(book.title, "Work");
    EXPECT_EQ(book.includes.size(), 1u);
    EXPECT_EQ(book.onetime.size(), 1u);
    EXPECT_EQ(last_counts.onetime.lines, -3);
}

// Test names may not hold a slash, so "Europe/Berlin" cannot be used as it is. The parameter is a
// plain pointer and is compared through std::string to compare the letters. Names must be unique
// within a suite, so a third zone would need its own name in both instantiations.
INSTANTIATE_TEST_SUITE_P(Zones, TextFormat, ::testing::ValuesIn(zones),
                         [](const auto& z) { return std::string(z.param == std::string("UTC") ? "UTC" : "Berlin"); });
INSTANTIATE_TEST_SUITE_P(Zones, TextFailure, ::testing::ValuesIn(zones),
                         [](const auto& z) { return std::string(z.param == std::string("UTC") ? "UTC" : "Berlin"); });
