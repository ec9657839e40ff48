// The occurrence search: the order of answers at equal moments, each record
// once, notice and text mode, the included books' cache, included answers
// that lost to an earlier answer, and the book's fast search against the
// straightforward one on random books, every occurrence of a range once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

#include "model/model_env.h"
#include "model/occurrence_query.h"
#include "model/search_oracle.h"

namespace {

// One answer of a search: which record, and its moment as local text in the zone in force when it
// was found. Records are compared by address, so two records with the same summary still count as
// different answers, and the order of ties can be tested.
struct answer_t {
    const appointment_c* record;
    std::string when;
    bool operator==(const answer_t& o) const { return record == o.record && when == o.when; }
};

// Lets gtest print a failed comparison readably. A null record is shown as "-", so an empty entry
// does not crash the report itself.
std::ostream& operator<<(std::ostream& os, const answer_t& a)
{
    return os << (a.record ? a.record->summary() : std::string("-")) << " at " << a.when;
}

// The callers' protocol: reset, then ask from each answer until past `to`.
std::vector<answer_t> enumerate(calendar_c& book, const char* from, const char* to, bool notice = false,
                                const std::string* text = nullptr)
{
    std::vector<answer_t> out;
    // The book remembers what it has answered, so each enumeration has to start afresh. The tests
    // that enumerate one book several times, after a flag or the zone has changed, depend on this.
    book.reset_search();
    std::time_t t = at(from);
    const std::time_t end = at(to);
    // The bound ends a search that keeps giving the same answer. The list is then far too long and
    // the caller's comparison fails, where an open loop would hang the test run.
    for (int guard = 0; guard < 1000; ++guard) {
        std::time_t when = 0;
        // A text, when given, takes precedence over `notice`, since find_text has no notice mode.
        // The question is asked from `t`, the moment of the last answer, and the book's memory
        // tells apart the records that meet there.
        appointment_c* r = text ? book.find_text(t, when, *text) : book.find_next(t, when, notice);
        // `to` itself belongs to the range: with an end of 1996/01/04 09:00, a series occurring at
        // exactly that moment still gives its answer. Only a later moment ends the loop.
        if (!r || when > end)
            break;
        out.push_back({r, text_of(when)});
        // Not `when + 1`: a second record at the same moment would be skipped. With A and R both
        // at 09:00 the second question is again asked from 09:00 and gives R.
        t = when;
    }
    return out;
}

// Fixes the zone at UTC, since the moments in the tests are written and compared as local text.
// Under another zone a daily series could meet a change of clocks and the expected lists would
// depend on the machine.
class Search : public ::testing::Test {
protected:
    void SetUp() override { set_tz("UTC"); }
};

// Three records meet at 09:00: X in an included book, A one-time, R recurring. The answers come in
// that order although X's book is added last. The range runs to 09:00 of the next day to show that
// R goes on after the tie.
TEST_F(Search, IncludedThenOneTimeThenRecurringAtTheSameMoment)
{
    calendar_c book(false);
    auto* a = added(book.onetime, one_time("1996/01/03 09:00", "A"));
    auto* r = added(book.repeating, series("1996/01/03 09:00", UNIT_DAY, 1, "R"));
    auto inc = std::make_unique<calendar_c>(true);
    auto* x = added(inc->onetime, one_time("1996/01/03 09:00", "X"));
    book.includes.put_front("other", std::move(inc));

    EXPECT_EQ(enumerate(book, "1996/01/03 08:00", "1996/01/04 09:00"),
              (std::vector<answer_t>{{x, "1996/01/03 09:00:00"},
                                     {a, "1996/01/03 09:00:00"},
                                     {r, "1996/01/03 09:00:00"},
                                     {r, "1996/01/04 09:00:00"}}));
}

// Both pairs are added in the wrong order on purpose: "second" before "first", and r2 before r1
// although r1 starts a day earlier. The answers still come in the lists' own order, so the order
// of adding does not decide, and at each shared moment no record comes twice.
TEST_F(Search, RecordsAtOneMomentComeInListOrderEachOnce)
{
    calendar_c book(false);
    auto first_made = one_time("1996/01/03 10:00", "first");
    auto second_made = one_time("1996/01/03 10:00", "second");
    // Equal starts are told apart by the time of creation. Setting it one second after the other's
    // makes the expected order certain, whatever time the helper gave the two records.
    second_made->set_created(first_made->created() + 1);
    auto* later = added(book.onetime, one_time("1996/01/03 11:00", "later"));
    auto* second = added(book.onetime, std::move(second_made));
    auto* first = added(book.onetime, std::move(first_made));
    auto r1_made = series("1996/01/01 10:00", UNIT_DAY, 1, "r1");
    auto* r2 = added(book.repeating, series("1996/01/02 10:00", UNIT_DAY, 1, "r2"));
    auto* r1 = added(book.repeating, std::move(r1_made));

    EXPECT_EQ(enumerate(book, "1996/01/03 10:00", "1996/01/04 10:00"),
              (std::vector<answer_t>{{first, "1996/01/03 10:00:00"},
                                     {second, "1996/01/03 10:00:00"},
                                     {r1, "1996/01/03 10:00:00"},
                                     {r2, "1996/01/03 10:00:00"},
                                     {later, "1996/01/03 11:00:00"},
                                     {r1, "1996/01/04 10:00:00"},
                                     {r2, "1996/01/04 10:00:00"}}));
}

TEST_F(Search, NothingLeftGivesNoAnswer)
{
    calendar_c book(false);
    book.onetime.add(one_time("1996/01/01 10:00"));
    // A daily series of seven days from 1 December 1995, so it is over well before the search
    // begins on 2 January. The one-time record is past as well, which leaves neither list with an
    // answer.
    book.repeating.add(series("1995/12/01 10:00", UNIT_DAY, 1, "", 7, UNIT_DAY));
    book.reset_search();
    // An arbitrary value to recognise again: a search without an answer returns null and must
    // leave `when` as it was. Callers that pass the same variable as question and result keep
    // their place because of this.
    std::time_t when = 12345;
    EXPECT_EQ(book.find_next(at("1996/01/02 00:00"), when), nullptr);
    EXPECT_EQ(when, 12345);
    EXPECT_EQ(book.find_next(at("1996/01/02 00:00"), when, true), nullptr);
}

// The notice comes at the start less the lead. "ten" is noticed at 10:00 - 3600 s = 09:00, before
// "half" at 09:30, although it starts later. "daily" is noticed at 10:00 - 1800 s = 09:30 and ties
// with "half", where the one-time record goes first.
TEST_F(Search, NoticeModeOrdersByNoticeTime)
{
    calendar_c book(false);
    auto* ten = added(book.onetime, one_time("1996/01/03 10:00", "ten", 3600));
    auto* half = added(book.onetime, one_time("1996/01/03 09:30", "half"));
    auto* daily = added(book.repeating, series("1996/01/01 10:00", UNIT_DAY, 1, "daily", -1, -1, 1800));
    EXPECT_EQ(enumerate(book, "1996/01/03 08:00", "1996/01/04 09:30", true),
              (std::vector<answer_t>{{ten, "1996/01/03 09:00:00"},
                                     {half, "1996/01/03 09:30:00"},
                                     {daily, "1996/01/03 09:30:00"},
                                     {daily, "1996/01/04 09:30:00"}}));
}

// An appointment without notice is in every view but raises no notice;
// turning its notice on again gives back the lead it kept.
TEST_F(Search, WithoutNoticeNothingIsNoticed)
{
    calendar_c book(false);
    auto* ten = added(book.onetime, one_time("1996/01/03 10:00", "ten", 3600));
    auto* quiet = added(book.onetime, one_time("1996/01/03 09:00", "quiet", 600));
    auto* daily = added(book.repeating, series("1996/01/01 10:00", UNIT_DAY, 1, "daily", -1, -1, 1800));
    // The flags are set on records the book already holds, through the pointers `added` gave back.
    // The book has to take such changes in place into account without the records being added
    // again.
    quiet->set_no_notice(true);
    daily->set_no_notice(true);
    EXPECT_EQ(enumerate(book, "1996/01/03 08:00", "1996/01/04 09:30", true),
              (std::vector<answer_t>{{ten, "1996/01/03 09:00:00"}}));
    // The same book in plain mode: the flag has no effect here and the records come at their
    // starts, "quiet" at 09:00 included.
    EXPECT_EQ(enumerate(book, "1996/01/03 08:00", "1996/01/03 10:00", false),
              (std::vector<answer_t>{{quiet, "1996/01/03 09:00:00"},
                                     {ten, "1996/01/03 10:00:00"},
                                     {daily, "1996/01/03 10:00:00"}}));
    // Only the flag is cleared and no lead is set again. "daily" is noticed at 09:30 once more,
    // which shows that its 1800 seconds were kept while notice was off.
    daily->set_no_notice(false);
    EXPECT_EQ(enumerate(book, "1996/01/03 08:00", "1996/01/04 09:30", true),
              (std::vector<answer_t>{{ten, "1996/01/03 09:00:00"},
                                     {daily, "1996/01/03 09:30:00"},
                                     {daily, "1996/01/04 09:30:00"}}));
}

// Searching "ent" finds "Parent meeting" by its summary and "Checkup" by the "Dentist" in its
// comments. The record "ENT" has the same letters in capitals and stays out. The weekly series
// matches at every occurrence, so it comes on 1 and 8 January.
TEST_F(Search, TextModeIsCaseSensitiveInSummaryAndComments)
{
    calendar_c book(false);
    auto dentist_made = one_time("1996/01/03 10:00", "Checkup");
    dentist_made->set_comments("Dentist\r\nbring card");
    auto* dentist = added(book.onetime, std::move(dentist_made));
    added(book.onetime, one_time("1996/01/04 10:00", "ENT"));
    auto* weekly = added(book.repeating, series("1996/01/01 12:00", UNIT_WEEK, 1, "Parent meeting"));
    const std::string text = "ent";
    EXPECT_EQ(enumerate(book, "1996/01/01 00:00", "1996/01/10 00:00", false, &text),
              (std::vector<answer_t>{{weekly, "1996/01/01 12:00:00"},
                                     {dentist, "1996/01/03 10:00:00"},
                                     {weekly, "1996/01/08 12:00:00"}}));
}

TEST_F(Search, AnIncludedBookWithNothingLeftIsNotAskedUntilReset)
{
    calendar_c book(false);
    auto inc = std::make_unique<calendar_c>(true);
    inc->onetime.add(one_time("1996/01/03 09:00", "X"));
    // The pointer is taken before the move, as the includes list owns the book afterwards. The
    // test needs it to add a record to the included book later, behind the back of the including
    // one.
    calendar_c* included = inc.get();
    book.includes.put_front("other", std::move(inc));
    book.onetime.add(one_time("1996/01/05 09:00", "own"));

    book.reset_search();
    std::time_t when = 0;
    // From 4 January the included book has nothing left, X being on the 3rd, so the answer is the
    // own record of the 5th. The book notes the included one as exhausted during this step.
    EXPECT_EQ(book.find_next(at("1996/01/04 00:00"), when), book.onetime.front());

    // Something new in the included book stays unseen until the reset.
    auto* y = added(included->onetime, one_time("1996/01/06 09:00", "Y"));
    // Y on the 6th would be the right answer for a fresh search, yet none is given: an exhausted
    // included book is skipped until reset_search. This cache is part of the expected behaviour,
    // so code that changes an included book has to reset the search of the including one.
    EXPECT_EQ(book.find_next(when, when), nullptr);
    book.reset_search();
    // Asked one second after the own record of 09:00, which the reset has made eligible again at
    // its own moment. Y is then the first answer left.
    EXPECT_EQ(book.find_next(at("1996/01/05 09:00:01"), when), y);
}

// Four records at one moment, two included books with one more inside each. A book asks its
// included books before its own records, and this holds at each level, so the innermost record of
// the front entry comes first.
TEST_F(Search, TiesBetweenIncludedBooksGoToTheFirstEntryThenTheOthers)
{
    calendar_c book(false);
    std::vector<const appointment_c*> xs;
    for (const char* name : {"first", "second"}) {
        auto inc = std::make_unique<calendar_c>(true);
        auto* x = added(inc->onetime, one_time("1996/01/03 09:00", name));
        // Nested one level deeper.
        auto inner = std::make_unique<calendar_c>(true);
        auto* y = added(inner->onetime, one_time("1996/01/03 09:00", std::string(name) + " inner"));
        inc->includes.put_front("inner", std::move(inner));
        book.includes.put_front(name, std::move(inc));
        // Mirrors put_front: the second book goes ahead of the first, and within a book the inner
        // record y goes ahead of x. The list ends as second inner, second, first inner, first.
        xs.insert(xs.begin(), {y, x});
    }
    auto answers = enumerate(book, "1996/01/03 08:00", "1996/01/04 00:00");
    // An ASSERT, since the loop below indexes four answers and must not run on a shorter list.
    ASSERT_EQ(answers.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(answers[i].record, xs[i]) << i;
}

// Five answers fall on 3 January: the included record, three own one-time records and the daily
// series. Only the three own ones may be removed, and the one-time record of the 4th stays.
TEST_F(Search, ClearingADayRemovesTheOwnOneTimeRecordsFound)
{
    calendar_c book(false);
    for (const char* s : {"1996/01/03 09:00", "1996/01/03 09:00", "1996/01/03 10:00", "1996/01/04 10:00"})
        book.onetime.add(one_time(s));
    book.repeating.add(series("1996/01/01 09:00", UNIT_DAY));
    auto inc = std::make_unique<calendar_c>(true);
    inc->onetime.add(one_time("1996/01/03 09:00"));
    book.includes.put_front("other", std::move(inc));

    std::vector<one_time_appointment_c*> own;
    // The records to remove are collected first from the finished list of answers. Removing them
    // while the search is still running would mix this test with the one on a last found record
    // that is destroyed.
    for (const answer_t& a : enumerate(book, "1996/01/03 00:00", "1996/01/03 23:59:59")) {
        // `holds` picks out the records of this very list. It sorts out the included book's record
        // and the series, and it makes the cast to the one-time type valid.
        if (book.onetime.holds(a.record))
            own.push_back(static_cast<one_time_appointment_c*>(const_cast<appointment_c*>(a.record)));
    }
    for (one_time_appointment_c* r : own)
        ASSERT_TRUE(book.onetime.remove(r));  // and destroyed
    // The list may still remember the last record it answered with, and that one has just been
    // destroyed. Forgetting it ends the tie to the old address before the list is used again.
    book.onetime.forget_last_found();
    EXPECT_EQ(own.size(), 3u);
    ASSERT_EQ(book.onetime.size(), 1u);
    EXPECT_EQ(text_of(book.onetime.front()->start()), "1996/01/04 10:00:00");
}

// Unlike when a day is cleared, forget_last_found is not called after the removal. The search has
// to go on from the moment of a record that no longer exists without reading it. Under a memory
// checker a stale read shows up here.
TEST_F(Search, ALastFoundRecordRemovedAndDestroyedIsNotLookedAtAgain)
{
    calendar_c book(false);
    for (const char* s : {"1996/01/03 09:00", "1996/01/03 09:00", "1996/01/03 10:00"})
        book.onetime.add(one_time(s, "", 1800));
    // The second round works on what the first one left. Of three records the plain round removes
    // one at 09:00, and the notice round then removes the other, noticed at 09:00 - 1800 s =
    // 08:30. Each round has a record left to go on to.
    for (bool notice : {false, true}) {
        book.reset_search();
        std::time_t when = 0;
        // The cast holds because the book has no series and no included books, so any answer is a
        // one-time record.
        auto* r = static_cast<one_time_appointment_c*>(book.find_next(at("1996/01/03 00:00"), when, notice));
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(book.onetime.remove(r));  // and destroyed
        std::time_t t = when;
        // The first question is asked from the removed record's own moment. In the plain round the
        // other record at 09:00 has to be found there, so the search cannot simply skip the moment
        // of the last answer.
        while (appointment_c* next = book.find_next(t, when, notice)) {
            EXPECT_TRUE(book.onetime.holds(next));
            t = when;
        }
    }
}

// Clocks change in Berlin on 31 March and 27 October 2024. From 30 to 31 March the daily step is
// 23 hours, from 26 to 27 October 25 hours, and the answers stay at 09:00. Stepping by 86400
// seconds would give 10:00 and 08:00.
TEST(SearchZones, DaysKeepTheirLocalTimeInViews)
{
    set_tz("Europe/Berlin");
    calendar_c book(false);
    auto* daily = added(book.repeating, series("2024/03/25 09:00", UNIT_DAY, 1, "daily"));
    auto* monthly = added(book.repeating, series("2024/02/26 10:00", UNIT_MONTH, 1, "monthly"));
    EXPECT_EQ(enumerate(book, "2024/03/30 00:00", "2024/04/01 23:59:59"),
              (std::vector<answer_t>{{daily, "2024/03/30 09:00:00"},
                                     {daily, "2024/03/31 09:00:00"},
                                     {daily, "2024/04/01 09:00:00"}}));
    EXPECT_EQ(enumerate(book, "2024/10/26 00:00", "2024/10/27 23:59:59"),
              (std::vector<answer_t>{{daily, "2024/10/26 09:00:00"},
                                     {monthly, "2024/10/26 10:00:00"},
                                     {daily, "2024/10/27 09:00:00"}}));
}

// Occurrences depend on the zone, so whatever a search worked out under UTC is void once the zone
// changes. The book itself is not touched between the two enumerations; the change has to be
// noticed by the search.
TEST(SearchZones, ASearchAfterTheZoneChangedFollowsTheNewZone)
{
    set_tz("UTC");
    calendar_c book(false);
    auto* daily = added(book.repeating, series("2024/03/29 09:00", UNIT_DAY, 1, "daily"));
    auto* monthly = added(book.repeating, series("2024/02/29 09:00", UNIT_MONTH, 1, "monthly"));
    EXPECT_EQ(enumerate(book, "2024/03/29 00:00", "2024/04/01 00:00"),
              (std::vector<answer_t>{{monthly, "2024/03/29 09:00:00"},
                                     {daily, "2024/03/29 09:00:00"},
                                     {daily, "2024/03/30 09:00:00"},
                                     {daily, "2024/03/31 09:00:00"}}));
    // The same starts are 10:00 in Berlin, kept across the change.
    set_tz("Europe/Berlin");
    // 09:00 UTC is 10:00 in Berlin on 29 March. On the 31st summer time has begun and the answer
    // is still 10:00, which is 08:00 UTC, so the second list is no mere shift of the first by an
    // hour.
    EXPECT_EQ(enumerate(book, "2024/03/29 00:00", "2024/04/01 00:00"),
              (std::vector<answer_t>{{monthly, "2024/03/29 10:00:00"},
                                     {daily, "2024/03/29 10:00:00"},
                                     {daily, "2024/03/30 10:00:00"},
                                     {daily, "2024/03/31 10:00:00"}}));
}

// --- answers that lose to an earlier answer of the including book ---------

// One record of a lost-answer case: the book it belongs to ("" the own book,
// "a" an included book, "a/b" a book that "a" includes), its start, its
// summary (unique in the case), whether it is a daily series, its notice
// lead.
struct placed_t {
    const char* book;
    const char* start;
    const char* summary;
    bool daily = false;
    // In seconds before the start: 3600 puts the notice of a 10:00 record at 09:00.
    std::int32_t lead = 0;
};

// One case: the records to place, the range with both ends included, the kind of search, and the
// full list of answers. The answers are named by summary because the records do not exist yet when
// the table is made, so there is no address to compare.
struct lost_case_t {
    const char* name;
    std::vector<placed_t> records;
    const char* from;
    const char* to;
    // Has no effect when `text` is set, as both searches then use find_text.
    bool notice;
    const char* text;                   // or none
    std::vector<std::string> expected;  // "summary at moment"
};

// gtest shows the parameter of a failed case through this. The case's name says more than the raw
// bytes it would print otherwise.
std::ostream& operator<<(std::ostream& os, const lost_case_t& c)
{
    return os << c.name;
}

// Included books are made in the order first named; each new one goes to
// the front of its including book's list, as include_book puts it.
void place(calendar_c& own, const placed_t& p)
{
    calendar_c* book = &own;
    std::string path = p.book;
    while (!path.empty()) {
        // Takes one name off the path per turn. For "a/b" the first turn has name "a" and leaves
        // "b"; the second has name "b" and leaves "", which ends the loop. For "" the loop does
        // not run and the record goes to the own book.
        const std::size_t slash = path.find('/');
        const std::string name = path.substr(0, slash);
        path = slash == std::string::npos ? "" : path.substr(slash + 1);
        // An included book made for an earlier record is used again. Two records placed in "a"
        // therefore meet in one book, as the case with two records at the later moment needs.
        calendar_c* inner = book->find_included(name);
        if (!inner)
            inner = book->includes.put_front(name, std::make_unique<calendar_c>(true)).book.get();
        book = inner;
    }
    if (p.daily)
        book->repeating.add(series(p.start, UNIT_DAY, 1, p.summary, -1, -1, p.lead));
    else
        book->onetime.add(one_time(p.start, p.summary, p.lead));
}

// The reference search's answers from `from` up to `to` (at most 101), as
// "summary at moment".
std::vector<std::string> oracle_lines(const calendar_c& book, const char* from, const char* to, bool notice,
                                      const std::string* text)
{
    // A separate search with a memory of its own. It takes the book as const, so using it leaves
    // the state of the book's own search alone.
    search_oracle_c oracle;
    oracle.reset(book);
    std::vector<std::string> lines;
    std::time_t t = at(from);
    std::time_t when = 0;
    while (const appointment_c* r = text ? oracle.find_text(book, t, when, *text)
                                         : oracle.find_next(book, t, when, notice)) {
        // Both ends work as in `enumerate`: an answer at exactly `to` counts. The limit on the
        // number of lines turns a search that does not move on into a failed comparison.
        if (when > at(to) || lines.size() > 100)
            break;
        lines.push_back(std::string(r->summary()) + " at " + text_of(when));
        t = when;
    }
    return lines;
}

class LostAnswers : public ::testing::TestWithParam<lost_case_t> {
protected:
    void SetUp() override { set_tz("UTC"); }
};

// When an own answer is earlier, the answer already fetched from an included book is not given
// yet. It must neither be lost nor come twice on the next step, nor overtake another record. Most
// cases put it one second after the winner, where a mistake about which moments are done shows at
// once.
TEST_P(LostAnswers, EveryAnswerComesOnceInTimeOrder)
{
    const lost_case_t& c = GetParam();
    calendar_c book(false);
    for (const placed_t& p : c.records)
        place(book, p);
    // Keeps the text alive for both calls below, which get its address. A case without a text
    // passes a null pointer, and this selects the plain or notice search.
    const std::string text = c.text ? c.text : "";
    std::vector<std::string> got;
    for (const answer_t& a : enumerate(book, c.from, c.to, c.notice, c.text ? &text : nullptr))
        got.push_back(std::string(a.record->summary()) + " at " + a.when);
    EXPECT_EQ(got, c.expected);

    // The straightforward search gives the same answers.
    EXPECT_EQ(oracle_lines(book, c.from, c.to, c.notice, c.text ? &text : nullptr), c.expected);
}

// Order on ties follows the path rule: in the tied case "b" is named after "a", so it stands in
// front and Y comes before X. In NoticeMode A is noticed at 10:00:00 - 3600 s = 09:00:00 and X at
// 09:30:01 - 1800 s = 09:00:01, so the second between them exists only among the notices. The case
// names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostAnswers,
    ::testing::Values(
        lost_case_t{"OwnOneTime",
                    {{"", "1996/01/03 09:00:00", "A"}, {"a", "1996/01/03 09:00:01", "X"}},
                    "1996/01/03 08:00",
                    "1996/01/04 00:00",
                    false,
                    nullptr,
                    {"A at 1996/01/03 09:00:00", "X at 1996/01/03 09:00:01"}},
        lost_case_t{
            "TwoAtTheLaterMoment",
            {{"", "1996/01/03 09:00:00", "A"}, {"a", "1996/01/03 09:00:01", "X1"}, {"a", "1996/01/03 09:00:01", "X2"}},
            "1996/01/03 08:00",
            "1996/01/04 00:00",
            false,
            nullptr,
            {"A at 1996/01/03 09:00:00", "X1 at 1996/01/03 09:00:01", "X2 at 1996/01/03 09:00:01"}},
        lost_case_t{"OwnRecurring",
                    {{"", "1996/01/02 09:00:00", "R", true}, {"a", "1996/01/03 09:00:01", "X"}},
                    "1996/01/03 08:00",
                    "1996/01/04 09:00",
                    false,
                    nullptr,
                    {"R at 1996/01/03 09:00:00", "X at 1996/01/03 09:00:01", "R at 1996/01/04 09:00:00"}},
        lost_case_t{"IncludedRecurring",
                    {{"", "1996/01/03 09:00:00", "A"}, {"a", "1996/01/02 09:00:01", "S", true}},
                    "1996/01/03 08:00",
                    "1996/01/04 09:00:01",
                    false,
                    nullptr,
                    {"A at 1996/01/03 09:00:00", "S at 1996/01/03 09:00:01", "S at 1996/01/04 09:00:01"}},
        // Entries are b, a: the earlier answer is in the second entry.
        lost_case_t{"TwoIncludedBooks",
                    {{"a", "1996/01/03 09:00:00", "X"}, {"b", "1996/01/03 09:00:01", "Y"}},
                    "1996/01/03 08:00",
                    "1996/01/04 00:00",
                    false,
                    nullptr,
                    {"X at 1996/01/03 09:00:00", "Y at 1996/01/03 09:00:01"}},
        lost_case_t{
            "TwoIncludedBooksTiedAfterAnOwnAnswer",
            {{"", "1996/01/03 09:00:00", "A"}, {"a", "1996/01/03 09:00:01", "X"}, {"b", "1996/01/03 09:00:01", "Y"}},
            "1996/01/03 08:00",
            "1996/01/04 00:00",
            false,
            nullptr,
            {"A at 1996/01/03 09:00:00", "Y at 1996/01/03 09:00:01", "X at 1996/01/03 09:00:01"}},
        lost_case_t{"NestedBelowAnOwnAnswer",
                    {{"", "1996/01/03 09:00:00", "A"}, {"a/b", "1996/01/03 09:00:01", "X"}},
                    "1996/01/03 08:00",
                    "1996/01/04 00:00",
                    false,
                    nullptr,
                    {"A at 1996/01/03 09:00:00", "X at 1996/01/03 09:00:01"}},
        lost_case_t{
            "NestedBelowTheIncludedBooksOwnAnswer",
            {{"a", "1996/01/03 09:00:00", "B"}, {"a/b", "1996/01/03 09:00:01", "X"}, {"", "1996/01/03 09:00:02", "A"}},
            "1996/01/03 08:00",
            "1996/01/04 00:00",
            false,
            nullptr,
            {"B at 1996/01/03 09:00:00", "X at 1996/01/03 09:00:01", "A at 1996/01/03 09:00:02"}},
        lost_case_t{"NoticeMode",
                    {{"", "1996/01/03 10:00:00", "A", false, 3600}, {"a", "1996/01/03 09:30:01", "X", false, 1800}},
                    "1996/01/03 08:00",
                    "1996/01/04 00:00",
                    true,
                    nullptr,
                    {"A at 1996/01/03 09:00:00", "X at 1996/01/03 09:00:01"}},
        lost_case_t{"NoticeModeRecurring",
                    {{"", "1996/01/02 09:30:00", "R", true, 1800}, {"a", "1996/01/03 09:00:01", "X"}},
                    "1996/01/03 08:00",
                    "1996/01/04 09:00",
                    true,
                    nullptr,
                    {"R at 1996/01/03 09:00:00", "X at 1996/01/03 09:00:01", "R at 1996/01/04 09:00:00"}},
        lost_case_t{"TextMode",
                    {{"", "1996/01/03 09:00:00", "Dentist A"},
                     {"", "1996/01/03 09:00:00", "other"},
                     {"a", "1996/01/03 09:00:01", "Dentist X"},
                     {"a", "1996/01/03 09:00:00", "lunch"}},
                    "1996/01/03 08:00",
                    "1996/01/04 00:00",
                    false,
                    "Dentist",
                    {"Dentist A at 1996/01/03 09:00:00", "Dentist X at 1996/01/03 09:00:01"}}),
    [](const ::testing::TestParamInfo<lost_case_t>& p) { return std::string(p.param.name); });

// An included answer held back after losing to an own answer serves only a
// search like the one that found it: Find after a view, or a caller that
// went back, is answered by the included book itself.
TEST_F(Search, AHeldIncludedAnswerServesOnlyTheSameSearch)
{
    calendar_c book(false);
    auto* a = added(book.onetime, one_time("1996/01/03 09:00:00", "own"));
    auto inc = std::make_unique<calendar_c>(true);
    auto* early = added(inc->onetime, one_time("1996/01/03 08:30:00", "early"));
    auto* x = added(inc->onetime, one_time("1996/01/03 09:00:01", "lunch"));
    auto* dentist = added(inc->onetime, one_time("1996/01/03 10:00:00", "Dentist"));
    book.includes.put_front("other", std::move(inc));

    // Text mode after a plain search: the held "lunch" does not match.
    book.reset_search();
    std::time_t when = 0;
    // Sets up the situation for all three parts: from 08:45 the own record at 09:00:00 wins, and
    // the included "lunch" at 09:00:01 is held for later.
    ASSERT_EQ(book.find_next(at("1996/01/03 08:45"), when), a);
    // Giving out the held answer without a check would return "lunch", which lacks the text. The
    // included book is asked again in text mode and finds the record of 10:00.
    EXPECT_EQ(book.find_text(when, when, "Dentist"), dentist);
    EXPECT_EQ(text_of(when), "1996/01/03 10:00:00");

    // Going back: the included book is asked from the earlier moment.
    book.reset_search();
    ASSERT_EQ(book.find_next(at("1996/01/03 08:45"), when), a);
    // The held answer belongs to a question from 08:45. Asked from 08:00 the included book has an
    // earlier one, at 08:30, and the held 09:00:01 would jump over it.
    EXPECT_EQ(book.find_next(at("1996/01/03 08:00"), when), early);

    // The same search goes on with the held answer.
    book.reset_search();
    ASSERT_EQ(book.find_next(at("1996/01/03 08:45"), when), a);
    // Same mode and going forward, so the held record is the right answer. The next line shows
    // that it is used up after that and that the included book goes on to its next record.
    EXPECT_EQ(book.find_next(when, when), x);
    EXPECT_EQ(book.find_next(when, when), dentist);
}

// --- series stepped on from one occurrence to the next ----------------------

// One series of a stepping case: until "" for none.
struct stepped_t {
    const char* summary;
    const char* start;
    std::int16_t unit;
    std::int16_t count;
    const char* until = "";
    // Seconds before the start. A negative lead puts the notice after it: with -600 the occurrence
    // at 08:00 is noticed at 08:10.
    std::int32_t lead = 0;
    std::vector<const char*> excluded = {};  // occurrences left out
    // For weekly series. 1 | 8 is Monday and Thursday, 4 | 64 is Wednesday and Sunday. With 0 no
    // set is given and the series keeps to the weekday of its start.
    std::uint8_t weekdays = 0;               // bit 0 Monday
    // Counts the weekday within the month: 5 with weekday 2 is the fifth Wednesday, -1 with
    // weekday 0 the last Monday. With 0 the series goes by the day of the month.
    std::int8_t nth = 0;                     // with nth_weekday, 0 Monday
    std::uint8_t nth_weekday = 0;
    // The number of occurrences after which the series ends, 0 for no such end. One that is left
    // out still counts: four times from Monday 4 March with the 7th excluded gives the 4th, 11th
    // and 14th.
    std::int32_t ends_after = 0;
    // Occurrences changed (change_occurrence) and moved to a moment of their
    // own under a summary of their own.
    struct changed_t {
        // The moment the series itself would have, not the one it is moved to and not its notice.
        const char* original;
        const char* moved_to;
        const char* summary;
    };
    std::vector<changed_t> changed = {};
};

// One case with a zone of its own. All moments in it, those of the series, the range and the
// answers, are local times of that zone.
struct step_case_t {
    const char* name;
    const char* zone;
    std::vector<stepped_t> series;
    const char* from;
    const char* to;
    bool notice;
    std::vector<std::string> expected;  // "summary at moment"
};

std::ostream& operator<<(std::ostream& os, const step_case_t& c)
{
    return os << c.name;
}

// No zone is set here, as each case brings its own and the test sets it.
class SeriesSteps : public ::testing::TestWithParam<step_case_t> {};

TEST_P(SeriesSteps, EachOccurrenceOnceInOrder)
{
    const step_case_t& c = GetParam();
    // Has to come before the records are made: `at` reads the texts below as local time of the
    // zone in force.
    set_tz(c.zone);
    calendar_c book(false);
    for (const stepped_t& s : c.series) {
        auto r = series(s.start, s.unit, s.count, s.summary, -1, -1, s.lead);
        // An empty text leaves the series without an end date. Setting one is skipped altogether,
        // since there is no moment to parse.
        if (*s.until)
            r->set_until_value(at(s.until));
        // The moments are excluded before the weekday set is known, so `exclude` gets a moment and
        // not a checked occurrence. It takes effect once the finished series reaches that moment.
        for (const char* x : s.excluded)
            r->exclude(at(x));
        r->set_weekdays(s.weekdays);
        r->set_nth_weekday(s.nth, s.nth_weekday);
        r->set_ends_after(s.ends_after);
        // Occurrences can be changed only once the series is in the book, because the book keeps
        // the changed one as a record of its own. `r` is empty after the move, so the loop uses
        // the pointer to the held series.
        recurring_appointment_c* held = added(book.repeating, std::move(r));
        for (const stepped_t::changed_t& x : s.changed) {
            // The reference is to a one-time record the book already holds, so the setters below
            // move it within the list. It has the series' lead: "W moved", at 09:00 with 1800
            // seconds, is noticed at 08:30.
            one_time_appointment_c& changed = book.change_occurrence(*held, at(x.original));
            changed.set_start(at(x.moved_to));
            changed.set_summary(x.summary);
        }
    }
    std::vector<std::string> got;
    for (const answer_t& a : enumerate(book, c.from, c.to, c.notice))
        got.push_back(std::string(a.record->summary()) + " at " + a.when);
    EXPECT_EQ(got, c.expected);

    // The reference search has to give the table's answers too. A mistake in the table thus fails
    // both checks, while a mistake in the fast search fails only the one above.
    EXPECT_EQ(oracle_lines(book, c.from, c.to, c.notice, nullptr), c.expected);
}

// Answers at one moment follow the order of the list. In TiedAtEachStep D steps two days from 31
// December, so it is absent on the 3rd and leads A, B and C on the 4th, having the earliest start.
// In RepeatedHour two answers of H read the same because 02:30 happens twice; they are different
// moments, an hour apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesSteps,
    ::testing::Values(
        // Series meet from the heap, from runs of a day and of two days and
        // from the records not begun.
        step_case_t{"TiedAtEachStep",
                    "UTC",
                    {{"D", "1995/12/31 09:00", UNIT_DAY, 2},
                     {"A", "1996/01/01 09:00", UNIT_DAY, 1},
                     {"B", "1996/01/02 09:00", UNIT_DAY, 1},
                     {"C", "1996/01/03 09:00", UNIT_DAY, 1},
                     {"W", "1996/01/04 09:00", UNIT_WEEK, 1}},
                    "1996/01/03 00:00",
                    "1996/01/06 09:00",
                    false,
                    {"A at 1996/01/03 09:00:00", "B at 1996/01/03 09:00:00", "C at 1996/01/03 09:00:00",
                     "D at 1996/01/04 09:00:00", "A at 1996/01/04 09:00:00", "B at 1996/01/04 09:00:00",
                     "C at 1996/01/04 09:00:00", "W at 1996/01/04 09:00:00", "A at 1996/01/05 09:00:00",
                     "B at 1996/01/05 09:00:00", "C at 1996/01/05 09:00:00", "D at 1996/01/06 09:00:00",
                     "A at 1996/01/06 09:00:00", "B at 1996/01/06 09:00:00", "C at 1996/01/06 09:00:00"}},
        // 2011/12/30 does not exist there: its occurrence is the moment of
        // 12/31's, given once.
        step_case_t{"SkippedDay",
                    "Pacific/Apia",
                    {{"W", "2011/12/23 10:00", UNIT_WEEK, 1},
                     {"S", "2011/12/28 10:00", UNIT_DAY, 1},
                     {"T", "2011/12/31 10:00", UNIT_DAY, 1}},
                    "2011/12/29 00:00",
                    "2012/01/01 23:59:59",
                    false,
                    {"S at 2011/12/29 10:00:00", "W at 2011/12/31 10:00:00", "S at 2011/12/31 10:00:00",
                     "T at 2011/12/31 10:00:00", "S at 2012/01/01 10:00:00", "T at 2012/01/01 10:00:00"}},
        step_case_t{"GapInTheLocalTime",
                    "Europe/Berlin",
                    {{"G", "2024/03/29 02:30", UNIT_DAY, 1},
                     {"H", "2024/03/31 00:30", UNIT_HOUR, 1, "2024/03/31 04:59"}},
                    "2024/03/29 00:00",
                    "2024/04/01 23:00",
                    false,
                    {"G at 2024/03/29 02:30:00", "G at 2024/03/30 02:30:00", "H at 2024/03/31 00:30:00",
                     "H at 2024/03/31 01:30:00", "G at 2024/03/31 03:30:00", "H at 2024/03/31 03:30:00",
                     "H at 2024/03/31 04:30:00", "G at 2024/04/01 02:30:00"}},
        // The week after the gap is at 02:30 again, not at the 03:30 of
        // the occurrence in it.
        step_case_t{"WeekOverAGap",
                    "Europe/Berlin",
                    {{"W", "2024/03/24 02:30", UNIT_WEEK, 1}},
                    "2024/03/30 00:00",
                    "2024/04/15 00:00",
                    false,
                    {"W at 2024/03/31 03:30:00", "W at 2024/04/07 02:30:00", "W at 2024/04/14 02:30:00"}},
        // 02:30 comes twice on 10/27: the daily series takes the first, the
        // hourly one both.
        step_case_t{"RepeatedHour",
                    "Europe/Berlin",
                    {{"R", "2024/10/25 02:30", UNIT_DAY, 1},
                     {"H", "2024/10/27 01:30", UNIT_HOUR, 1, "2024/10/27 03:59"}},
                    "2024/10/26 00:00",
                    "2024/10/28 23:00",
                    false,
                    {"R at 2024/10/26 02:30:00", "H at 2024/10/27 01:30:00", "R at 2024/10/27 02:30:00",
                     "H at 2024/10/27 02:30:00", "H at 2024/10/27 02:30:00", "H at 2024/10/27 03:30:00",
                     "R at 2024/10/28 02:30:00"}},
        // In notice mode `until` holds for the notice time: Q's 08:45 is
        // noticed at 08:55, after it.
        step_case_t{"NoticeMode",
                    "UTC",
                    {{"N", "1996/01/01 09:00", UNIT_DAY, 1, "", 1800},
                     {"M", "1996/01/02 09:30", UNIT_WEEK, 1, "", 3600},
                     {"Q", "1996/01/08 08:00", UNIT_MINUTE, 15, "1996/01/08 08:45", -600}},
                    "1996/01/08 00:00",
                    "1996/01/10 23:00",
                    true,
                    {"Q at 1996/01/08 08:10:00", "Q at 1996/01/08 08:25:00", "N at 1996/01/08 08:30:00",
                     "Q at 1996/01/08 08:40:00", "N at 1996/01/09 08:30:00", "M at 1996/01/09 08:30:00",
                     "N at 1996/01/10 08:30:00"}},
        // `until` on an occurrence keeps it, a second before drops it.
        step_case_t{"UntilOnAnOccurrence",
                    "UTC",
                    {{"U", "1996/01/01 09:00", UNIT_DAY, 1, "1996/01/04 09:00"},
                     {"V", "1996/01/01 09:00", UNIT_DAY, 1, "1996/01/03 08:59:59"},
                     {"Q", "1996/01/02 10:00", UNIT_MINUTE, 30, "1996/01/02 11:00"}},
                    "1996/01/02 00:00",
                    "1996/01/06 23:00",
                    false,
                    {"U at 1996/01/02 09:00:00", "V at 1996/01/02 09:00:00", "Q at 1996/01/02 10:00:00",
                     "Q at 1996/01/02 10:30:00", "Q at 1996/01/02 11:00:00", "U at 1996/01/03 09:00:00",
                     "U at 1996/01/04 09:00:00"}},
        // An excluded occurrence is nowhere: on the day the clocks change,
        // the moment a gap moves one to, and the day after both.
        step_case_t{"ExclusionsWhereTheClocksChange",
                    "Europe/Berlin",
                    {{"D", "2024/03/29 10:00", UNIT_DAY, 1, "", 0, {"2024/03/31 10:00", "2024/04/01 10:00"}},
                     {"W", "2024/03/24 02:30", UNIT_WEEK, 1, "", 0, {"2024/03/31 03:30"}}},
                    "2024/03/30 00:00",
                    "2024/04/08 00:00",
                    false,
                    {"D at 2024/03/30 10:00:00", "D at 2024/04/02 10:00:00", "D at 2024/04/03 10:00:00",
                     "D at 2024/04/04 10:00:00", "D at 2024/04/05 10:00:00", "D at 2024/04/06 10:00:00",
                     "W at 2024/04/07 02:30:00", "D at 2024/04/07 10:00:00"}},
        // 10 March 2024 is the day the clocks go forward there.
        step_case_t{"MonthlyExclusionOnTheDayOfTheChange",
                    "America/New_York",
                    {{"M", "2024/01/10 09:00", UNIT_MONTH, 1, "", 0, {"2024/03/10 09:00"}}},
                    "2024/01/11 00:00",
                    "2024/05/11 00:00",
                    false,
                    {"M at 2024/02/10 09:00:00", "M at 2024/04/10 09:00:00", "M at 2024/05/10 09:00:00"}},
        // The start excluded, and in notice mode the exclusion names the
        // occurrence, not its notice (H's notice comes 10 minutes after
        // it; its last, at 20:10, is past the end).
        step_case_t{"ExcludedInNoticeMode",
                    "UTC",
                    {{"N", "1996/01/01 09:00", UNIT_DAY, 1, "", 1800, {"1996/01/01 09:00", "1996/01/02 09:00"}},
                     {"H", "1996/01/01 08:00", UNIT_HOUR, 12, "1996/01/02 20:00", -600, {"1996/01/02 08:00"}}},
                    "1995/12/31 00:00",
                    "1996/01/03 23:00",
                    true,
                    {"H at 1996/01/01 08:10:00", "H at 1996/01/01 20:10:00", "N at 1996/01/03 08:30:00"}},
        // Every occurrence left out: none, however far the search goes.
        step_case_t{"EveryOccurrenceExcluded",
                    "UTC",
                    {{"U",
                      "1996/01/01 09:00",
                      UNIT_DAY,
                      1,
                      "1996/01/03 09:00",
                      0,
                      {"1996/01/01 09:00", "1996/01/02 09:00", "1996/01/03 09:00"}},
                     {"V", "1996/01/04 09:00", UNIT_YEAR, 1, "", 0, {"1997/01/04 09:00"}}},
                    "1995/12/31 00:00",
                    "1998/12/31 00:00",
                    false,
                    {"V at 1996/01/04 09:00:00", "V at 1998/01/04 09:00:00"}},
        // Only January, May, July and October 2024 have a fifth Wednesday.
        step_case_t{"FifthWednesday",
                    "UTC",
                    {{"F", "2024/01/31 10:00", UNIT_MONTH, 1, "", 0, {}, 0, 5, 2}},
                    "2024/01/01 00:00",
                    "2024/12/31 23:00",
                    false,
                    {"F at 2024/01/31 10:00:00", "F at 2024/05/29 10:00:00", "F at 2024/07/31 10:00:00",
                     "F at 2024/10/30 10:00:00"}},
        step_case_t{"LastMondayOfMay",
                    "Europe/Berlin",
                    {{"L", "2024/05/27 09:00", UNIT_YEAR, 1, "", 0, {}, 0, -1, 0},
                     {"Q", "2024/01/01 08:00", UNIT_MONTH, 3, "", 0, {}, 0, -1, 0}},
                    "2024/01/01 00:00",
                    "2026/06/01 00:00",
                    false,
                    {"Q at 2024/01/29 08:00:00", "Q at 2024/04/29 08:00:00", "L at 2024/05/27 09:00:00",
                     "Q at 2024/07/29 08:00:00", "Q at 2024/10/28 08:00:00", "Q at 2025/01/27 08:00:00",
                     "Q at 2025/04/28 08:00:00", "L at 2025/05/26 09:00:00", "Q at 2025/07/28 08:00:00",
                     "Q at 2025/10/27 08:00:00", "Q at 2026/01/26 08:00:00", "Q at 2026/04/27 08:00:00",
                     "L at 2026/05/25 09:00:00"}},
        // Monday and Thursday over the change of clocks, one left out.
        step_case_t{"MondayAndThursday",
                    "Europe/Berlin",
                    {{"M", "2024/03/21 10:00", UNIT_WEEK, 1, "", 0, {"2024/03/28 10:00"}, 1 | 8}},
                    "2024/03/01 00:00",
                    "2024/04/05 00:00",
                    false,
                    {"M at 2024/03/21 10:00:00", "M at 2024/03/25 10:00:00", "M at 2024/04/01 10:00:00",
                     "M at 2024/04/04 10:00:00"}},
        // Every other week on Wednesday and Sunday; that Sunday's 02:30 is
        // in the gap of the change and comes at 03:30.
        step_case_t{"FortnightlyIntoTheGap",
                    "America/New_York",
                    {{"S", "2024/03/06 02:30", UNIT_WEEK, 2, "", 0, {}, 4 | 64}},
                    "2024/03/01 00:00",
                    "2024/03/25 00:00",
                    false,
                    {"S at 2024/03/06 02:30:00", "S at 2024/03/10 03:30:00", "S at 2024/03/20 02:30:00",
                     "S at 2024/03/24 02:30:00"}},
        // A start on no weekday of the set is no occurrence; in notice mode
        // the notice comes the evening before.
        step_case_t{"StartOnAnotherWeekday",
                    "UTC",
                    {{"T", "1996/01/01 09:00", UNIT_WEEK, 1, "1996/01/09 09:00", 43200, {}, 2}},
                    "1995/12/31 00:00",
                    "1996/01/31 00:00",
                    true,
                    {"T at 1996/01/01 21:00:00", "T at 1996/01/08 21:00:00"}},
        // Ends by count over the change of clocks: four days, four hours
        // (one of them after the gap).
        step_case_t{"CountOverTheSpringChange",
                    "Europe/Berlin",
                    {{"D", "2024/03/29 10:00", UNIT_DAY, 1, "", 0, {}, 0, 0, 0, 4},
                     {"H", "2024/03/31 00:30", UNIT_HOUR, 1, "", 0, {}, 0, 0, 0, 4}},
                    "2024/03/28 00:00",
                    "2024/04/05 00:00",
                    false,
                    {"D at 2024/03/29 10:00:00", "D at 2024/03/30 10:00:00", "H at 2024/03/31 00:30:00",
                     "H at 2024/03/31 01:30:00", "H at 2024/03/31 03:30:00", "H at 2024/03/31 04:30:00",
                     "D at 2024/03/31 10:00:00", "D at 2024/04/01 10:00:00"}},
        // Monday and Thursday four times, the first Thursday left out but
        // counted; noticed an hour before.
        step_case_t{"CountOfWeekdaysOverTheChange",
                    "America/New_York",
                    {{"W", "2024/03/04 09:00", UNIT_WEEK, 1, "", 3600, {"2024/03/07 09:00"}, 1 | 8, 0, 0, 4}},
                    "2024/03/01 00:00",
                    "2024/04/01 00:00",
                    true,
                    {"W at 2024/03/04 08:00:00", "W at 2024/03/11 08:00:00", "W at 2024/03/14 08:00:00"}},
        // Three times from 29 February: the day-of-month series steps to
        // 1 March in the years without the day; the fifth Thursday of
        // February comes again only in 2052, past the largest time.
        step_case_t{"CountFromTheTwentyNinthOfFebruary",
                    "UTC",
                    {{"Y", "2024/02/29 10:00", UNIT_YEAR, 1, "", 0, {}, 0, 0, 0, 3},
                     {"F", "2024/02/29 11:00", UNIT_YEAR, 1, "", 0, {}, 0, 5, 3, 3}},
                    "2024/01/01 00:00",
                    "2037/12/31 00:00",
                    false,
                    {"Y at 2024/02/29 10:00:00", "F at 2024/02/29 11:00:00", "Y at 2025/03/01 10:00:00",
                     "Y at 2026/03/01 10:00:00"}},
        // A changed occurrence is a one-time record at its own moment, here
        // before the series' start; the series leaves its original out.
        step_case_t{"ChangedOccurrenceBeforeTheStart",
                    "Europe/Berlin",
                    {{"W",
                      "2024/03/04 10:00",
                      UNIT_WEEK,
                      1,
                      "",
                      1800,
                      {},
                      0,
                      0,
                      0,
                      0,
                      {{"2024/03/11 10:00", "2024/03/01 09:00", "W moved"},
                       {"2024/04/01 10:00", "2024/03/31 02:30", "W into the gap"}}}},
                    "2024/02/28 00:00",
                    "2024/04/09 00:00",
                    true,
                    {"W moved at 2024/03/01 08:30:00", "W at 2024/03/04 09:30:00", "W at 2024/03/18 09:30:00",
                     "W at 2024/03/25 09:30:00", "W into the gap at 2024/03/31 03:00:00", "W at 2024/04/08 09:30:00"}}),
    [](const ::testing::TestParamInfo<step_case_t>& p) { return std::string(p.param.name); });

// --- the fast search against the straightforward one -----------------------

class random_world_c {
public:
    // The seed decides the whole world: the moments, the records, and through `pick` also what a
    // test does with them. The zone must be set before, as `base` is read as local time.
    random_world_c(unsigned seed, const char* base) : rng_(seed)
    {
        base_ = at(base);
        // Now and then a moment one second after another one: an answer of
        // one book just before an answer of another.
        for (int i = 0; i < 24; ++i) {
            // The first moment has no earlier one to follow. The others fall on half hours up to
            // 288 * 1800 s, six days after the base, and one in ten of these is a second late as
            // well.
            if (i > 0 && pick(0, 5) == 0)
                moments_.push_back(moments_[static_cast<std::size_t>(pick(0, i - 1))] + 1);
            else
                moments_.push_back(base_ + pick(0, 6 * 48) * 1800 + (pick(0, 9) == 0 ? 1 : 0));
        }
        // Built last, since the records draw their starts from the finished list of moments.
        book_ = build(0, false);
    }

    // Both ends are included. Every random decision uses this one generator, so an added or
    // removed draw changes everything a seed produces after it. Keep this in mind when a failing
    // seed is to be run again.
    long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng_); }
    template <class T>
    const T& choose(const std::vector<T>& v)
    {
        // The list must not be empty, or the range would be 0 to -1. The result refers into the
        // list; callers that pass a list in braces have to use the value within the same
        // statement, before that list is destroyed.
        return v[static_cast<std::size_t>(pick(0, long(v.size()) - 1))];
    }

    calendar_c& book() { return *book_; }
    // Three in four hit a listed moment exactly, where records start, end and tie. The rest lie up
    // to two hours to either side, so that searches also begin between records.
    std::time_t moment() { return choose(moments_) + (pick(0, 3) == 0 ? pick(-7200, 7200) : 0); }

    std::unique_ptr<one_time_appointment_c> make_one_time(bool readonly)
    {
        auto r = std::make_unique<one_time_appointment_c>(readonly);
        // Up to a dozen records of a book share 24 moments, so several at one moment are common.
        // The two possible creation times below leave some of these ties undecided by creation as
        // well.
        r->set_start(choose(moments_));
        r->set_duration(static_cast<std::int32_t>(choose<long>({0, 1800, 3600})));
        r->set_created(choose<long>({1000, 2000}));
        // Leads from a day before to ten minutes after the start make the order of notices differ
        // from the order of starts, so a search that relied on the list order in notice mode would
        // be caught.
        r->set_notice_lead(static_cast<std::int32_t>(choose<long>({0, 1800, 3600, 86400, -600})));
        r->set_summary(choose<std::string>({"Dentist", "ENT", "meeting", "lunch", ""}));
        r->set_comments(choose<std::string>({"", "see Dentist", "x"}));
        r->set_no_notice(pick(0, 5) == 0);
        return r;
    }

    std::unique_ptr<recurring_appointment_c> make_series(bool readonly)
    {
        auto r = std::make_unique<recurring_appointment_c>(readonly);
        // Two draws in three take unit 2 or 3, the rest any from 0 to 5. The forms with rarer
        // units are still met over many seeds.
        const auto unit = static_cast<std::int16_t>(pick(0, 2) ? pick(2, 3) : pick(0, 5));
        r->set_unit(unit);
        // A step of at least 30 keeps a minute series down to 48 occurrences a day. With steps of
        // one minute there would be 1440, and the walks over several days would grow long.
        r->set_count(static_cast<std::int16_t>(unit == UNIT_MINUTE ? pick(30, 120) : pick(1, 3)));
        // Few distinct starts, so that series meet at the same moments.
        std::time_t start = moments_[static_cast<std::size_t>(pick(0, 5))];
        if (unit >= UNIT_MONTH && pick(0, 1))
            start -= pick(1, 40) * 86400L * 30;  // an older series
        r->set_start(start);
        r->set_duration(static_cast<std::int32_t>(choose<long>({0, 3600})));
        r->set_created(choose<long>({1000, 2000}));
        r->set_notice_lead(static_cast<std::int32_t>(choose<long>({0, 1800, 7200})));
        r->set_summary(choose<std::string>({"Parent meeting", "standup", "Dentist"}));
        // Six draws: a length, an end one second before the start (so a plain search finds
        // nothing), an end at a listed moment, the default end with now and then a count of 0, and
        // twice no end. With a count of 0 a step does not move on, so a search has to give such a
        // record up instead of looping.
        switch (pick(0, 5)) {
        case 0: r->set_for(static_cast<int>(pick(1, 20)), unit); break;
        case 1: r->set_until_value(start - 1); break;
        case 2: r->set_until_value(choose(moments_)); break;
        case 3:
            if (pick(0, 3) == 0)
                r->set_count(0);  // damaged
            break;
        default: r->set_until_value(FOREVER); break;
        }
        r->set_no_notice(pick(0, 5) == 0);
        // Now and then a weekday form: a set of weekdays, an nth weekday.
        if (unit == UNIT_WEEK && pick(0, 2) == 0)
            r->set_weekdays(static_cast<std::uint8_t>(pick(1, 127)));
        if ((unit == UNIT_MONTH || unit == UNIT_YEAR) && pick(0, 1) == 0)
            r->set_nth_weekday(static_cast<std::int8_t>(choose<long>({1, 2, 4, 5, -1})),
                               static_cast<std::uint8_t>(pick(0, 6)));
        // Now and then an end by count, of few occurrences or many.
        if (pick(0, 3) == 0)
            r->set_ends_after(static_cast<std::int32_t>(pick(0, 1) ? pick(1, 5) : pick(6, 400)));
        // Now and then occurrences left out near the moments searched, the
        // start, or a moment on no occurrence.
        if (pick(0, 2) == 0) {
            // Comes last because the occurrences to leave out are computed from the unit, count,
            // end and weekday forms set above. Later rounds also see the exclusions of earlier
            // ones and so pick from what remains.
            for (long n = pick(1, 3); n > 0; --n) {
                const std::time_t from = pick(0, 4) == 0 ? r->start() : choose(moments_) - pick(0, 86400);
                const std::time_t x = stepped_next_time(*r, from, false);
                // 0 means that no occurrence is left from there, and then there is nothing real to
                // exclude. In that case, and once in six otherwise, a moment one second after
                // `from` is excluded, which tests that an exclusion beside an occurrence does no
                // harm.
                r->exclude(x != 0 && pick(0, 5) > 0 ? x : from + 1);
            }
        }
        return r;
    }

    // Fills a book with up to 12 one-time records and 7 series, then with included books built the
    // same way. The top one has up to two of these, each of them up to one, and at depth 2 the
    // recursion ends. Included books and their records are made readonly.
    std::unique_ptr<calendar_c> build(int depth, bool readonly)
    {
        auto b = std::make_unique<calendar_c>(readonly);
        for (long n = pick(0, 12); n > 0; --n)
            b->onetime.add(make_one_time(readonly));
        for (long n = pick(0, 7); n > 0; --n) {
            std::unique_ptr<recurring_appointment_c> made = make_series(readonly);
            recurring_appointment_c* r = made.get();
            // The list can refuse a series. The pointer is dropped then, so that no occurrence is
            // changed for a series the book does not hold.
            if (!b->repeating.add(std::move(made)))
                r = nullptr;
            // Now and then an occurrence changed: moved near a moment
            // searched (before the series' start too) or kept in place.
            if (r && pick(0, 3) == 0) {
                const std::time_t original = stepped_next_time(*r, choose(moments_) - pick(0, 86400), false);
                if (original != 0) {
                    one_time_appointment_c& changed = b->change_occurrence(*r, original);
                    // Two in three are moved, the others stay at the original moment, where only
                    // the changed record may answer and not the series too. One moved record in
                    // four goes another one to four days back, often before the series begins.
                    if (pick(0, 2) > 0)
                        changed.set_start(choose(moments_) - (pick(0, 3) == 0 ? pick(1, 4) * 86400L : 0));
                    changed.set_summary(choose<std::string>({"moved Dentist", "standup, later"}));
                    changed.set_notice_lead(static_cast<std::int32_t>(choose<long>({0, 1800, -600})));
                }
            }
        }
        if (depth < 2) {
            for (long n = pick(0, depth == 0 ? 2 : 1); n > 0; --n)
                b->includes.put_front("inc" + std::to_string(n), build(depth + 1, true));
        }
        return b;
    }

    // Keeps removed records alive: the straightforward search may still
    // compare with the last one it found.
    std::vector<std::unique_ptr<appointment_c>> graveyard;

private:
    std::mt19937 rng_;
    std::time_t base_;
    // The 24 moments that starts, ends and questions are drawn from. The list does not change
    // after construction.
    std::vector<std::time_t> moments_;
    std::unique_ptr<calendar_c> book_;
};

using occurrence_t = std::pair<const appointment_c*, std::time_t>;

// Every occurrence of every record of the book and of the books it includes
// from `from` through `to`, straight from next_time.
void occurrences_of(const calendar_c& book, std::time_t from, std::time_t to, bool notice, const std::string* text,
                    std::vector<occurrence_t>& out)
{
    // Walks one record by itself and keeps no memory between records, so ties and included books
    // need no special care. This makes it an independent measure for searches that do keep such
    // memory.
    auto add = [&](const appointment_c& r) {
        if (text && !app_text_matches(r, *text))
            return;
        for (std::time_t t = from;;) {
            const std::time_t v = r.next_time(t, notice);
            if (v == 0 || v > to)
                break;
            out.emplace_back(&r, v);
            // next_time also answers with an occurrence at `t` itself, so the walk has to move one
            // second on. Asking from `v` again would give the same occurrence without end.
            t = v + 1;
        }
    };
    for (const appointment_c* r : book.onetime)
        add(*r);
    for (const appointment_c* r : book.repeating)
        add(*r);
    for (const auto& e : book.includes.entries())
        occurrences_of(*e->book, from, to, notice, text, out);
}

// The answers of one enumeration are the occurrences in the range, each
// once, in time order.
void expect_each_occurrence_once(const calendar_c& book, std::time_t from, std::time_t to, bool notice,
                                 const std::string* text, std::vector<occurrence_t> answers, const std::string& where)
{
    // Equal neighbours are allowed, since records may share a moment. This has to be checked
    // before the answers are sorted below, which destroys their order.
    for (std::size_t i = 1; i < answers.size(); ++i)
        ASSERT_LE(answers[i - 1].second, answers[i].second) << where << " answer " << i;
    std::vector<occurrence_t> expected;
    occurrences_of(book, from, to, notice, text, expected);
    // The pairs sort by address and then by moment. The order as such means nothing, but
    // set_difference needs both lists sorted alike.
    std::sort(expected.begin(), expected.end());
    std::sort(answers.begin(), answers.end());
    std::vector<occurrence_t> missing, extra;
    std::set_difference(expected.begin(), expected.end(), answers.begin(), answers.end(), std::back_inserter(missing));
    // Repeats count: an occurrence answered twice but expected once is left over here as extra.
    // Comparing the two directions tells a lost occurrence from a surplus one in the message.
    std::set_difference(answers.begin(), answers.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    auto list = [](const std::vector<occurrence_t>& v) {
        std::string s;
        for (const auto& [r, t] : v)
            s += " '" + std::string(r->summary()) + "' at " + text_of(t) + ";";
        return s;
    };
    ASSERT_TRUE(missing.empty() && extra.empty())
        << where << " from " << text_of(from) << " to " << text_of(to) << " notice " << notice << " text "
        << (text ? *text : "-") << "\n  missing:" << list(missing) << "\n  extra:" << list(extra);
}

// Puts one question to both searches and reports the common answer through `next`, `done` and
// `found`. A failed ASSERT only leaves this function, and the results are then not set, so callers
// wrap the call in ASSERT_NO_FATAL_FAILURE.
void compare_step(calendar_c& book, search_oracle_c& oracle, std::time_t t, bool notice, const std::string* text,
                  std::time_t& next, bool& done, const std::string& where, const appointment_c** found = nullptr)
{
    std::time_t w1 = 0, w2 = 0;
    // Both searches remember their last answers, so they must get the same questions in the same
    // order. Asking one of them an extra time would make the later steps differ without any
    // mistake in the search.
    const appointment_c* fast = text ? book.find_text(t, w1, *text) : book.find_next(t, w1, notice);
    const appointment_c* slow = text ? oracle.find_text(book, t, w2, *text) : oracle.find_next(book, t, w2, notice);
    const auto named = [](const appointment_c* r, std::time_t w) {
        return r ? "'" + std::string(r->summary()) + "' at " + text_of(w) : std::string("none");
    };
    // Compares addresses, so at a tie both have to choose the same record, not merely one at the
    // same moment.
    ASSERT_EQ(fast, slow) << where << " t " << text_of(t) << " notice " << notice << ": " << named(fast, w1)
                          << " against " << named(slow, w2);
    // The moments are compared only for an answer, as there is none to compare otherwise. Without
    // one `next` is 0, and callers have to look at `done` first.
    if (fast) {
        ASSERT_EQ(w1, w2) << where << " t " << text_of(t);
    }
    done = fast == nullptr;
    next = w1;
    if (found)
        *found = fast;
}

// A zone and the first day of the random books' week, which holds a change
// of offset (a day skipped on Pacific/Apia).
struct world_zone_t {
    const char* zone;
    const char* base;
};

std::ostream& operator<<(std::ostream& os, const world_zone_t& z)
{
    return os << z.zone << " from " << z.base;
}

class FastSearch : public ::testing::TestWithParam<world_zone_t> {};

TEST_P(FastSearch, AnswersLikeTheStraightforwardSearch)
{
    // Set before the world is made, whose base moment is read as local time.
    set_tz(GetParam().zone);
    const std::vector<std::string> texts = {"ent", "Dentist", "ENT", "x", "meet"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        random_world_c world(seed, GetParam().base);
        calendar_c& book = world.book();
        // New for each seed, like the world, so neither search carries anything over from the book
        // before.
        search_oracle_c oracle;
        const std::string where = std::string(GetParam().zone) + " seed " + std::to_string(seed);
        for (int op = 0; op < 50; ++op) {
            // Shares out the steps: 30 in 100 full enumerations, 20 single questions, 12 removals,
            // 10 additions, 5 records brought back, 15 changes in place, 8 calls to forget.
            // Changes come between searches without a reset, so a search has to notice them by
            // itself.
            const long kind = world.pick(0, 99);
            if (kind < 30) {
                // A view, the alarm or Find: reset, then from each answer.
                const bool notice = world.pick(0, 2) == 0;
                const std::string* text = world.pick(0, 3) == 0 ? &world.choose(texts) : nullptr;
                // The whole range is enumerated; every occurrence in it must
                // come exactly once.
                book.reset_search();
                // Both memories are cleared together; resetting one alone would make them answer
                // differently at the first tie.
                oracle.reset(book);
                const std::time_t from = world.moment();
                // Now and then days on end, so that series step on many times.
                const std::time_t to = from + world.pick(1, world.pick(0, 3) == 0 ? 288 : 96) * 1800;
                std::vector<occurrence_t> answers;
                std::time_t t = from;
                for (int step = 0;; ++step) {
                    // Stops a search that does not move on, also when both searches make the same
                    // mistake and the comparison sees no difference.
                    ASSERT_LT(step, 20000) << where;
                    bool done = false;
                    std::time_t when = 0;
                    const appointment_c* found = nullptr;
                    ASSERT_NO_FATAL_FAILURE(
                        compare_step(book, oracle, t, notice && !text, text, when, done, where, &found));
                    if (done || when > to)
                        break;
                    answers.emplace_back(found, when);
                    t = when;
                }
                // Agreement alone is not enough, as both searches could leave out the same
                // occurrence. The collected answers are therefore held against a plain count over
                // all records.
                ASSERT_NO_FATAL_FAILURE(
                    expect_each_occurrence_once(book, from, to, notice && !text, text, answers, where));
            } else if (kind < 50) {
                // An unrelated moment without reset.
                bool done = false;
                std::time_t next = 0;
                const std::string* text = world.pick(0, 4) == 0 ? &world.choose(texts) : nullptr;
                // Here the state left by earlier steps meets a moment and a mode that may have
                // nothing to do with it. Only the agreement of this one answer matters; `next` and
                // `done` are not used.
                ASSERT_NO_FATAL_FAILURE(
                    compare_step(book, oracle, world.moment(), world.pick(0, 1) == 1, text, next, done, where));
            } else if (kind < 62) {
                // Remove an own record (maybe the last found one).
                const bool onetime = world.pick(0, 1) == 0;
                if (onetime && !book.onetime.empty()) {
                    auto* r = book.onetime.at(static_cast<std::size_t>(world.pick(0, long(book.onetime.size()) - 1)));
                    auto taken = book.onetime.remove(r);
                    ASSERT_TRUE(taken);
                    // Kept alive, so its address cannot be given to a new record. The reference
                    // search could otherwise take the new one for the record it found last.
                    world.graveyard.push_back(std::move(taken));
                } else if (!onetime && !book.repeating.empty()) {
                    auto* r = book.repeating.at(
                        static_cast<std::size_t>(world.pick(0, long(book.repeating.size()) - 1)));
                    auto taken = book.repeating.remove(r);
                    ASSERT_TRUE(taken);
                    world.graveyard.push_back(std::move(taken));
                }
            } else if (kind < 72) {
                if (world.pick(0, 1))
                    book.onetime.add(world.make_one_time(false));
                else
                    book.repeating.add(world.make_series(false));
            } else if (kind < 77) {
                // A removed record comes back.
                if (!world.graveyard.empty()) {
                    // The graveyard holds records by their common base type, while each list takes
                    // its own type. The record is released and cast by what is_recurring says. It
                    // returns at its old address, which a search may still remember as already
                    // answered.
                    appointment_c* r = world.graveyard.back().release();
                    world.graveyard.pop_back();
                    if (r->is_recurring())
                        book.repeating.add(
                            std::unique_ptr<recurring_appointment_c>(static_cast<recurring_appointment_c*>(r)));
                    else
                        book.onetime.add(
                            std::unique_ptr<one_time_appointment_c>(static_cast<one_time_appointment_c*>(r)));
                }
            } else if (kind < 92) {
                // A held record changed in place.
                if (world.pick(0, 1) && !book.onetime.empty()) {
                    // Changes a record that the list holds and may have just answered with. A new
                    // start can move it to another place in the list, and a new lead changes its
                    // place among the notices only.
                    auto* r = book.onetime.at(static_cast<std::size_t>(world.pick(0, long(book.onetime.size()) - 1)));
                    if (world.pick(0, 1)) {
                        r->set_start(world.moment());
                    } else {
                        r->set_notice_lead(static_cast<std::int32_t>(world.pick(0, 4) * 1800));
                    }
                } else if (!book.repeating.empty()) {
                    // Also reached when the draw fell on a one-time record but that list is empty,
                    // so fewer steps go by without effect.
                    auto* r = book.repeating.at(
                        static_cast<std::size_t>(world.pick(0, long(book.repeating.size()) - 1)));
                    switch (world.pick(0, 3)) {
                    case 0:
                        // With its changed occurrences, or alone.
                        if (world.pick(0, 1))
                            book.move_series(*r, world.moment());
                        else
                            r->set_start(world.moment());
                        break;
                    // The new end may lie before the start, which leaves the series without
                    // occurrences, or after an earlier end, which brings some back.
                    case 1: r->set_until_value(world.moment()); break;
                    case 2: r->set_count(static_cast<std::int16_t>(world.pick(1, 3))); break;
                    default: r->set_unit(static_cast<std::int16_t>(world.pick(1, 5))); break;
                    }
                }
            } else {
                if (world.pick(0, 1)) {
                    // The list and the reference search must forget at the same step and for the
                    // same list. If only one of them did, it could answer again with a record the
                    // other one counts as given.
                    book.onetime.forget_last_found();
                    oracle.forget(book.onetime);
                } else {
                    book.repeating.forget_last_found();
                    oracle.forget(book.repeating);
                }
            }
        }
    }
}

// One query's walk over a period: each step asks from the last answer.
struct walk_t {
    // Holds the memory of the search, which for find_next is kept in the book. This is what lets
    // several walks over one book go on side by side.
    occurrence_query query;
    std::time_t t;
    std::time_t to;
    bool notice;
    // Borrowed: the text has to outlive the walk. Null selects `next` with the notice flag.
    const std::string* text;
    std::vector<occurrence_t> answers;
    // Set once the walk is past `to` or has no answer left. `step` does not check it, so callers
    // have to.
    bool done = false;

    walk_t(const calendar_c& book, std::time_t from, std::time_t until, bool notice_mode, const std::string* find)
        : query(book), t(from), to(until), notice(notice_mode), text(find)
    {
    }
    void step()
    {
        std::time_t when = 0;
        const appointment_c* r = text ? query.next_text(t, when, *text) : query.next(t, when, notice);
        if (!r || when > to) {
            done = true;
            return;
        }
        answers.emplace_back(r, when);
        t = when;
    }
};

// Two queries over one book, taking turns a step or two at a time (of
// other modes and periods, and the book's own search beside them): each
// gives what it gives alone.
TEST_P(FastSearch, QueriesTakingTurnsAnswerAsEachAlone)
{
    set_tz(GetParam().zone);
    const std::string text = "ent";
    for (unsigned seed = 1; seed <= 30; ++seed) {
        random_world_c world(seed, GetParam().base);
        // Taken as const: the queries read the book without changing it.
        const calendar_c& book = world.book();
        const std::string where = std::string(GetParam().zone) + " seed " + std::to_string(seed);
        const std::time_t from_a = world.moment();
        const std::time_t from_b = world.moment();
        const bool notice_a = world.pick(0, 1) == 1;
        // The two walks differ in mode, and often in text and period too, so state shared between
        // them by mistake would show in the answers.
        const bool notice_b = !notice_a;
        const std::string* text_b = world.pick(0, 2) == 0 ? &text : nullptr;
        // The yardstick: one walk over two days (96 * 1800 s) with nothing beside it. Both are run
        // to the end before the turns begin.
        const auto alone = [&](std::time_t from, bool notice, const std::string* find) {
            walk_t w(book, from, from + 96 * 1800, notice, find);
            for (int i = 0; !w.done; ++i) {
                // An EXPECT, because an ASSERT returns without a value and cannot stand in a
                // lambda that returns the answers.
                EXPECT_LT(i, 20000) << where;
                w.step();
            }
            return w.answers;
        };
        const auto expected_a = alone(from_a, notice_a, nullptr);
        const auto expected_b = alone(from_b, notice_b, text_b);
        walk_t a(book, from_a, from_a + 96 * 1800, notice_a, nullptr);
        walk_t b(book, from_b, from_b + 96 * 1800, notice_b, text_b);
        calendar_c& own = world.book();
        own.reset_search();
        std::time_t own_t = world.moment();
        // The bound ends the turns if a walk does not finish; its answers then differ from the
        // expected ones and the test fails below.
        for (int i = 0; (!a.done || !b.done) && i < 40000; ++i) {
            if (!a.done)
                a.step();
            // Two steps against one of the other walk, so the two drift apart and do not keep
            // asking about the same stretch of the book.
            for (int k = 0; k < 2 && !b.done; ++k)
                b.step();
            std::time_t when = 0;
            // The book's own search changes mode at every turn, which disturbs whatever it keeps
            // for the last one. When it has no answer it stays where it is and asks again from
            // there.
            if (own.find_next(own_t, when, i % 2 == 0))
                own_t = when;
        }
        EXPECT_EQ(a.answers, expected_a) << where;
        EXPECT_EQ(b.answers, expected_b) << where;
    }
}

// Each base is a few days before a change, so it falls within the six days of moments: 31 March
// and 27 October in Berlin, 10 March and 3 November in New York, the missing 30 December in Apia.
// UTC takes a week without a change, so a failure there points away from the zone handling.
INSTANTIATE_TEST_SUITE_P(Zones, FastSearch,
                         ::testing::Values(world_zone_t{"Europe/Berlin", "2024/03/29 00:00"},
                                           world_zone_t{"UTC", "2024/03/29 00:00"},
                                           world_zone_t{"Europe/Berlin", "2024/10/24 00:00"},
                                           world_zone_t{"America/New_York", "2024/03/07 00:00"},
                                           world_zone_t{"America/New_York", "2024/10/31 00:00"},
                                           world_zone_t{"Pacific/Apia", "2011/12/27 00:00"}));

}  // namespace
