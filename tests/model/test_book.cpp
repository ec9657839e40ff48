// The appointment book and its lists: sorted insertion, removal, change
// tracking, included books and the consistency check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "format/calfile.h"
#include "model/model_env.h"

namespace {

// Exercises the book and its lists through small books built in memory, with the order of records
// checked by address and their marks checked after each kind of change. Records pass to a list as
// unique_ptr and come back from it the same way, so many tests keep a raw pointer to recognise a
// record after the handover. Adding marks a list as changed, while loading does not. Runs of
// loaded records take a path of their own: claim_loaded first, then append_claimed, or
// release_claimed and a plain insertion where the run does not follow the list.
class Book : public ::testing::Test {
protected:
    void SetUp() override { set_tz("UTC"); }

    // Collects addresses rather than contents, so a comparison also tells equal records apart.
    template <class List>
    static std::vector<const app_base_c*> order(const List& list)
    {
        std::vector<const app_base_c*> v;
        for (const app_base_c* r : list)
            v.push_back(r);
        return v;
    }
};

TEST_F(Book, AddKeepsTheListSortedWhateverTheArrivalOrder)
{
    app_book_c book(false);
    // The last two fall on one day and arrive with the later hour first, so sorting by date alone
    // would not pass.
    const char* starts[] = {"1996/01/05 10:00", "1996/01/01 10:00", "1996/01/09 10:00", "1996/01/03 10:00",
                            "1996/01/03 09:00"};
    for (const char* s : starts)
        EXPECT_TRUE(book.onetime.add(one_time(s)));
    std::vector<std::string> texts;
    for (const app_base_c* r : book.onetime)
        texts.push_back(text_of(r->start()));
    EXPECT_EQ(texts, (std::vector<std::string>{"1996/01/01 10:00:00", "1996/01/03 09:00:00", "1996/01/03 10:00:00",
                                               "1996/01/05 10:00:00", "1996/01/09 10:00:00"}));
}

TEST_F(Book, RecordsThatTieOnAllKeysKeepTheirOrderWhateverTheArrival)
{
    auto a_made = one_time("1996/01/03 10:00");
    auto b_made = one_time("1996/01/03 10:00");
    b_made->set_created(a_made->created());
    // Asked before the records are handed over. Start, text and creation time are equal, so what
    // remains to decide is is_less itself, and the list has to agree with it.
    const bool a_first = is_less(*a_made, *b_made);
    app_book_c book(false);
    // Added in the reverse of the order made, so that keeping the order of arrival would show if
    // is_less puts the first one made in front.
    auto* b = added(book.onetime, std::move(b_made));
    auto* a = added(book.onetime, std::move(a_made));
    EXPECT_EQ(order(book.onetime), (std::vector<const app_base_c*>{a_first ? a : b, a_first ? b : a}));
}

// add_all and add_new against one add after another: the same records in
// the same order with the same marks, over random batches into random lists
// with many ties (few starts, texts and creation moments).
TEST_F(Book, BatchAddsGiveTheListOfOneAddAfterAnother)
{
    std::mt19937 rng(7);
    const auto random_record = [&rng] {
        // Four starts, two texts, two lengths and three creation times make 48 different records,
        // few enough for up to 22 draws to collide often.
        static const char* starts[] = {"1996/01/01 10:00", "1996/01/01 11:00", "1996/01/02 10:00", "1996/01/03 10:00"};
        auto r = one_time(starts[rng() % 4], rng() % 2 ? "a" : "b");
        r->set_duration(static_cast<std::int32_t>(rng() % 2) * 60);
        r->set_created(static_cast<std::time_t>(800000000 + rng() % 3));
        if (rng() % 2)
            r->clear_changed();
        return r;
    };
    // Creation time and mark are set from the source explicitly, so the books begin with records
    // that `content` cannot tell apart.
    const auto clone = [](const app_1time_c& r) {
        auto c = std::make_unique<app_1time_c>(r);
        c->set_created(r.created());
        if (!r.is_changed())
            c->clear_changed();
        return c;
    };
    // What the list holds, as the texts a record is known by, in order.
    const auto content = [](const list_1time_c& list) {
        // Compares what the records say, since the clones in the four books have different
        // addresses. The mark is part of the text, so a wrongly set or cleared one shows up.
        std::vector<std::string> v;
        for (const app_base_c* r : list)
            v.push_back(text_of(r->start()) + " " + std::to_string(r->duration()) + " " + std::string(r->summary()) +
                        " " + std::to_string(r->created()) + (r->is_changed() ? " changed" : ""));
        return v;
    };
    for (int round = 0; round < 300; ++round) {
        // 0: add of each, 1: add_all, 2: add of each in sorted order not
        // contained by then, 3: add_new.
        app_book_c books[4] = {app_book_c(false), app_book_c(false), app_book_c(false), app_book_c(false)};
        // The starting records go in by insert_loaded, which leaves list and records unmarked, so
        // marks seen later come from the batch.
        for (std::size_t i = 0, held = rng() % 12; i < held; ++i) {
            const auto r = random_record();
            for (auto& b : books)
                b.onetime.insert_loaded(clone(*r));
        }
        std::vector<std::unique_ptr<app_1time_c>> all, sorted, news;
        // Runs from 0 to 11; the empty batch checks that a call with nothing to add treats the
        // list's mark as no call at all does.
        const std::size_t batch = rng() % 12;
        for (std::size_t i = 0; i < batch; ++i) {
            const auto r = random_record();
            books[0].onetime.add(clone(*r));
            all.push_back(clone(*r));
            sorted.push_back(clone(*r));
            news.push_back(clone(*r));
        }
        // The importers' way before: in sorted order, each one not contained by then.
        std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return is_less(*x, *y); });
        std::size_t added = 0;
        // The order of the two conditions matters: contains reads the record before add moves it
        // away. As records go in one by one, the second of two equal ones in the batch is already
        // contained and is not counted.
        for (auto& r : sorted)
            if (!books[2].onetime.contains(*r) && books[2].onetime.add(std::move(r)))
                ++added;
        // The whole batch is taken, duplicates too, and the vector is left empty.
        EXPECT_EQ(books[1].onetime.add_all(all), batch);
        EXPECT_TRUE(all.empty());
        EXPECT_EQ(content(books[1].onetime), content(books[0].onetime)) << "round " << round;
        EXPECT_EQ(books[1].onetime.is_changed(), books[0].onetime.is_changed());
        // Counts what was taken in, so equal records within the batch count once and those the
        // list held before do not count.
        EXPECT_EQ(books[3].onetime.add_new(news), added);
        EXPECT_EQ(content(books[3].onetime), content(books[2].onetime)) << "round " << round;
        EXPECT_EQ(books[3].onetime.is_changed(), books[2].onetime.is_changed());
    }
}

TEST_F(Book, ARecordIsHeldByOneListOnlyOnce)
{
    app_book_c book(false), other(false);
    auto made = one_time("1996/01/03 10:00");
    // Kept because the unique_ptr gives the record up on the next line.
    auto* a = made.get();
    EXPECT_TRUE(book.onetime.add(std::move(made)));
    // Handed in again as if it were the caller's: the list keeps it.
    EXPECT_FALSE(book.onetime.add(std::unique_ptr<app_1time_c>(a)));
    // Another list must refuse it as well, and must let go of the pointer without deleting the
    // record, which the first list still owns.
    EXPECT_FALSE(other.onetime.add(std::unique_ptr<app_1time_c>(a)));
    EXPECT_FALSE(book.onetime.add(nullptr));
    EXPECT_EQ(book.onetime.size(), 1u);
    EXPECT_TRUE(other.onetime.empty());
}

TEST_F(Book, RemoveTakesOutTheEqualRecordAndMarksTheListEitherWay)
{
    app_book_c book(false);
    auto* a = added(book.onetime, one_time("1996/01/03 10:00", "A"));
    auto* b = added(book.onetime, one_time("1996/01/04 10:00", "B"));
    // Clears the marks left by the two adds, so that the mark checked below can come only from the
    // failed removal.
    book.clear_changed();

    // Not in the list: nothing taken out, but the list counts as changed.
    const auto stranger = one_time("1996/01/05 10:00", "C");
    EXPECT_FALSE(book.onetime.remove(stranger.get()));
    EXPECT_EQ(order(book.onetime), (std::vector<const app_base_c*>{a, b}));
    EXPECT_TRUE(book.onetime.is_changed());

    // The record itself: it goes back to the caller.
    const auto taken = book.onetime.remove(a);
    EXPECT_TRUE(taken);
    EXPECT_EQ(taken.get(), a);
    // A record handed back has no owner, which is what lets a list take it again later.
    EXPECT_EQ(a->owner(), nullptr);
    EXPECT_EQ(order(book.onetime), (std::vector<const app_base_c*>{b}));

    // An equal copy takes out the held record, which goes to the caller;
    // the copy stays the caller's as well.
    const auto copy = std::make_unique<app_1time_c>(*b);
    EXPECT_TRUE(book.onetime.contains(*copy));
    const auto taken_for_copy = book.onetime.remove(copy.get());
    EXPECT_TRUE(taken_for_copy);
    // The held record comes back, not the copy passed in. Both are now the caller's, in two
    // separate unique_ptrs.
    EXPECT_EQ(taken_for_copy.get(), b);
    EXPECT_EQ(b->owner(), nullptr);
    EXPECT_TRUE(book.onetime.empty());
    EXPECT_FALSE(book.onetime.contains(*copy));
}

TEST_F(Book, ContainsLooksForAnEqualRecord)
{
    app_book_c book(false);
    book.onetime.add(one_time("1996/01/03 10:00", "Dentist"));
    book.onetime.add(one_time("1996/01/03 10:00", "Haircut"));
    const auto probe = one_time("1996/01/03 10:00", "Haircut");
    // Priority has no part in equality, so the probe still matches. The summary does, down to
    // upper and lower case, as the next change shows.
    probe->set_priority(PRIORITY_LOW);
    EXPECT_TRUE(book.onetime.contains(*probe));
    probe->set_summary("haircut");
    EXPECT_FALSE(book.onetime.contains(*probe));
    // `holds` asks about this very object, where `contains` accepts an equal one.
    EXPECT_FALSE(book.onetime.holds(probe.get()));
}

TEST_F(Book, LoadedRecordsGoToTheirPlaceWithoutMarkingAnything)
{
    app_book_c book(false);
    // The last two arrive out of order, so the record of 3 January has to be put in before the
    // end, at index 2.
    for (const char* s : {"1996/01/01 10:00", "1996/01/02 10:00", "1996/01/04 10:00", "1996/01/03 10:00"}) {
        auto made = one_time(s);
        auto* r = made.get();
        // A new record starts out marked as changed; loading it is what clears the mark.
        EXPECT_TRUE(r->is_changed());
        EXPECT_TRUE(book.onetime.insert_loaded(std::move(made)));
        EXPECT_FALSE(r->is_changed());
    }
    EXPECT_FALSE(book.is_changed());
    EXPECT_EQ(text_of(book.onetime.at(2)->start()), "1996/01/03 10:00:00");
}

TEST_F(Book, ChangeTrackingCollectsBookListsAndRecords)
{
    app_book_c book(false);
    EXPECT_FALSE(book.is_changed());
    book.set_title("Work");
    EXPECT_TRUE(book.is_changed());
    book.clear_changed();
    book.set_last_notified(5);
    EXPECT_TRUE(book.is_changed());
    book.clear_changed();

    book.onetime.add(one_time("1996/01/03 10:00"));
    EXPECT_TRUE(book.onetime.is_changed());
    EXPECT_TRUE(book.is_changed());
    // Clearing the book reaches down to its lists and their records, as the checks on the next two
    // lines need.
    book.clear_changed();
    EXPECT_FALSE(book.is_changed());
    EXPECT_FALSE(book.onetime.front()->is_changed());

    book.repeating.add(series("1996/01/03 10:00", UNIT_DAY));
    EXPECT_TRUE(book.is_changed());
    book.clear_changed();

    // A record changed in place, no list changed.
    book.repeating.front()->set_status(STATUS_CLOSED);
    // `changed` is the book's own flag and stays down. is_changed() also asks the lists and their
    // records, which is how a change in place is noticed.
    EXPECT_FALSE(book.changed);
    EXPECT_TRUE(book.is_changed());
    book.repeating.front()->clear_changed();
    EXPECT_FALSE(book.is_changed());

    // Included books are never considered.
    auto inc = std::make_unique<app_book_c>(true);
    // Marks the included book itself, so the check below would fail if the including book looked
    // into it.
    inc->set_title("changed");
    book.includes.put_front("other", std::move(inc));
    EXPECT_FALSE(book.is_changed());
}

TEST_F(Book, AHeldRecordWhoseStartChangesMovesToItsPlace)
{
    app_book_c book(false);
    auto* a = added(book.onetime, one_time("1996/01/01 10:00"));
    auto* b = added(book.onetime, one_time("1996/01/02 10:00"));
    // Changing the start of a held record puts it in its new place at once; the caller need not
    // take it out first.
    a->set_start(at("1996/01/03 10:00"));
    EXPECT_EQ(order(book.onetime), (std::vector<const app_base_c*>{b, a}));
    // The moved record can still be found and taken out, so the lookup agrees with the new order.
    EXPECT_TRUE(book.onetime.remove(a));
}

TEST_F(Book, ListsInheritTheReadOnlyChoice)
{
    app_book_c ro("Team", true);
    EXPECT_EQ(ro.title, "Team");
    EXPECT_TRUE(ro.is_readonly());
    EXPECT_TRUE(ro.onetime.is_readonly());
    EXPECT_TRUE(ro.repeating.is_readonly());
    app_book_c rw(false);
    EXPECT_FALSE(rw.onetime.is_readonly());
    EXPECT_TRUE(rw.exportable);
    EXPECT_TRUE(rw.includes_read_ok);
    EXPECT_EQ(rw.last_notified, 0);
}

TEST_F(Book, IncludedBooksAreFoundByExactNameNewestFirst)
{
    app_book_c book(false);
    book.includes.put_front("A", std::make_unique<app_book_c>("first", true));
    book.includes.put_front("B", std::make_unique<app_book_c>("second", true));
    ASSERT_EQ(book.includes.size(), 2u);
    EXPECT_EQ(book.includes.entries()[0]->name, "B");
    EXPECT_EQ(book.includes.entries()[1]->name, "A");
    // A fresh entry starts with a cache of 0.
    EXPECT_EQ(book.includes.entries()[0]->cache, 0);
    ASSERT_NE(book.find_included("A"), nullptr);
    EXPECT_EQ(book.find_included("A")->title, "first");
    EXPECT_EQ(book.find_included("a"), nullptr);
    // put_front leaves the book unmarked; the caller decides whether an inclusion is a change.
    EXPECT_FALSE(book.changed);
}

// By address: an equal record of another book is not held, nor is one
// taken out of the book.
TEST_F(Book, HoldsRecordsOfItsListsAndOfIncludedBooksByAddress)
{
    app_book_c book(false), other(false);
    auto* a = added(book.onetime, one_time("1996/01/03 10:00", "Dentist"));
    auto* s = added(book.repeating, series("1996/01/01 09:00", UNIT_WEEK));
    auto* gone = added(book.onetime, one_time("1996/01/04 10:00"));
    auto included = std::make_unique<app_book_c>("Family", true);
    auto loaded = std::make_unique<app_1time_c>(true);
    auto* c = loaded.get();
    c->set_start(at("1996/01/05 12:00"));
    // Filled before it is moved into the book, since `included` is empty afterwards.
    included->onetime.insert_loaded(std::move(loaded));
    book.includes.put_front("family", std::move(included));
    // Equal to `a` in start and text but held by another book, so a comparison by content would
    // wrongly count it as held here.
    auto* twin = added(other.onetime, one_time("1996/01/03 10:00", "Dentist"));

    EXPECT_TRUE(book.holds_record(a));
    EXPECT_TRUE(book.holds_record(s));
    EXPECT_TRUE(book.holds_record(c));
    // Looking goes from a book down to those it includes, not back up to the one that includes it.
    EXPECT_FALSE(book.find_included("family")->holds_record(a));
    EXPECT_FALSE(book.holds_record(twin));
    EXPECT_FALSE(book.holds_record(nullptr));
    // Keeping the result keeps the record alive, so the question about `gone` below is asked with
    // a valid pointer.
    const auto taken = book.onetime.remove(gone);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(book.holds_record(gone));
}

// One failing operation and its message. The operation is a plain function pointer, which the
// lambdas in the table convert to because they capture nothing.
struct include_case {
    const char* name;
    int (*operation)(app_book_c&);
    const char* message;
};

class IncludeFailure : public ::testing::TestWithParam<include_case> {};

TEST_P(IncludeFailure, LeavesTheBookAsItWasWithItsMessage)
{
    app_book_c book(false);
    // The name the cases play against: one includes it a second time, and two ask for "data/Team",
    // which differs in one capital and therefore is not found.
    book.includes.put_front("data/team", std::make_unique<app_book_c>(true));
    EXPECT_EQ(GetParam().operation(book), -1);
    EXPECT_EQ(book.error_text(), GetParam().message);
    // A refused operation neither adds nor drops an entry, so the book passed to replace_included
    // does not slip in under the unknown name.
    EXPECT_EQ(book.includes.size(), 1u);
    EXPECT_FALSE(book.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeFailure,
    ::testing::Values(include_case{"twice", [](app_book_c& b) { return include_book(b, "data/team"); },
                                   "Appointment book is already included."},
                      include_case{"missing_file", [](app_book_c& b) { return include_book(b, "no/such/calendar"); },
                                   "Error reading file."},
                      include_case{"exclude_unknown", [](app_book_c& b) { return b.exclude_book("data/Team"); },
                                   "Book is not included."},
                      include_case{"replace_unknown",
                                   [](app_book_c& b) {
                                       return b.replace_included("data/Team", std::make_unique<app_book_c>(true));
                                   },
                                   "Book is not included."}),
    [](const ::testing::TestParamInfo<include_case>& p) { return std::string(p.param.name); });

TEST_F(Book, ExcludeDestroysTheIncludedBookAndMarksTheBook)
{
    app_book_c book(false);
    book.includes.put_front("A", std::make_unique<app_book_c>(true));
    book.includes.put_front("B", std::make_unique<app_book_c>(true));
    // Set beforehand to show that a success does not clear the message; callers have to go by the
    // return value.
    book.set_error_text("earlier failure");
    EXPECT_EQ(book.exclude_book("A"), 0);
    EXPECT_TRUE(book.changed);
    EXPECT_EQ(book.find_included("A"), nullptr);
    EXPECT_NE(book.find_included("B"), nullptr);
    EXPECT_EQ(book.error_text(), "earlier failure");  // successes keep the last message
}

// A refreshed cache: the new book takes the old one's place in the
// include list, the list's order and the book's marks stay, and the search
// finds the new book's records from the start.
TEST_F(Book, ReplaceIncludedKeepsThePlaceAndMarksNothing)
{
    app_book_c book(false);
    book.includes.put_front("A", std::make_unique<app_book_c>("old A", true));
    book.includes.put_front("B", std::make_unique<app_book_c>("B", true));
    std::time_t when = 0;
    book.reset_search();
    // Run for its effect on the search state, not for its answer: the book has now searched the
    // old A, and nothing of that may turn up once A is replaced.
    book.find_next(at("1996/01/01 00:00"), when);
    auto fresh = std::make_unique<app_book_c>("new A", true);
    auto loaded = std::make_unique<app_1time_c>(true);
    auto* c = loaded.get();
    c->set_start(at("1996/01/05 12:00"));
    fresh->onetime.insert_loaded(std::move(loaded));

    // Returns 0 on success and takes over the new book; the pointer `c` stays good because the
    // record moves along with it.
    EXPECT_EQ(book.replace_included("A", std::move(fresh)), 0);
    ASSERT_EQ(book.includes.size(), 2u);
    EXPECT_EQ(book.includes.entries()[0]->name, "B");
    EXPECT_EQ(book.includes.entries()[1]->name, "A");
    EXPECT_EQ(book.find_included("A")->title, "new A");
    EXPECT_FALSE(book.is_changed());
    book.reset_search();
    // The record exists only in the new book, so finding it proves that the search reaches the
    // replacement.
    EXPECT_EQ(book.find_next(at("1996/01/01 00:00"), when), c);
    EXPECT_EQ(when, at("1996/01/05 12:00"));
}

TEST_F(Book, ABrokenRecordEndsTheProgramWithTheCheckedCondition)
{
    app_book_c book(false);
    book.onetime.add(one_time("1996/01/03 10:00"));
    EXPECT_TRUE(book.is_sane());
    // The block runs in a child process, so the spoiled magic and the abort do not touch this one.
    // The second argument is a regular expression matched against the child's error output, hence
    // the doubled backslashes.
    EXPECT_DEATH(
        {
            book.onetime.front()->magic = 0;
            (void)book.is_changed();
        },
        "Assertion failed: app->is_sane \\(\\), file .*calendar.cpp, line [0-9]+");
}

// The runs of a large read: claimed on the thread that made them while they
// are in order and unowned, then appended while each follows the list's
// last record, or released and inserted as any loaded record is.

// A record of the tables below: its start's day and hour in January 1996,
// and the order in which the case makes it (ties order by that).
struct claim_record_t {
    // One digit, because the date text is made by putting a single "0" in front.
    int day;
    int hour;
    // Also the record's index in the vector of made records, so within a case the numbers of
    // `held` and `run` together must run from 0 without gaps.
    int made;
};

// One row of the table below. `claimed` and `appended` are the results expected of claim_loaded
// and append_claimed; a run that is not claimed is not offered for appending, so its `appended` is
// false.
struct claim_case {
    const char* name;
    std::vector<claim_record_t> held;  // in the list before
    std::vector<claim_record_t> run;   // in the order handed to claim_loaded
    bool claimed;
    bool appended;
};

// A run can be in order in itself and still not fit the list. In "tying the last record, made
// before it" the held record was made second, so the run is claimed, but its first record sorts
// before the list's last and append_claimed refuses it.
TEST_F(Book, ClaimedRunsAreAppendedOnlyWhereTheyFollowTheList)
{
    // clang-format off
    const claim_case cases[] = {
        {"after the last record", {{1, 10, 0}}, {{2, 10, 1}, {3, 10, 2}}, true, true},
        {"into an empty list", {}, {{2, 10, 0}, {3, 10, 1}}, true, true},
        {"an empty run", {{1, 10, 0}}, {}, true, true},
        {"out of order", {}, {{3, 10, 0}, {2, 10, 1}}, false, false},
        {"out of order at its end", {}, {{1, 10, 0}, {2, 10, 1}, {3, 10, 2}, {2, 11, 3}}, false, false},
        {"a tie made later first", {}, {{2, 10, 1}, {2, 10, 0}}, false, false},
        {"a tie in the order made", {}, {{2, 10, 0}, {2, 10, 1}}, true, true},
        {"before the last record", {{5, 10, 0}}, {{2, 10, 1}, {3, 10, 2}}, true, false},
        {"among the records", {{1, 10, 0}, {3, 10, 1}}, {{2, 10, 2}, {4, 10, 3}}, true, false},
        {"tying the last record, made after it", {{2, 10, 0}}, {{2, 10, 1}, {3, 10, 2}}, true, true},
        {"tying the last record, made before it", {{2, 10, 1}}, {{2, 10, 0}, {3, 10, 2}}, true, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made in the order of `made`, so that ties order by it.
        std::vector<claim_record_t> records = c.held;
        records.insert(records.end(), c.run.begin(), c.run.end());
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.made < b.made; });
        std::vector<std::unique_ptr<app_1time_c>> made;
        for (const auto& r : records) {
            made.push_back(
                one_time(("1996/01/0" + std::to_string(r.day) + " " + std::to_string(r.hour) + ":00").c_str(), "r"));
            // The same creation time throughout, so that records with equal starts are told apart
            // by the order in which they were made.
            made.back()->set_created(800000000);
        }
        list_1time_c list(false);
        std::vector<std::unique_ptr<app_1time_c>> rs;
        for (const auto& r : c.held)
            list.insert_loaded(std::move(made[static_cast<std::size_t>(r.made)]));
        for (const auto& r : c.run)
            rs.push_back(std::move(made[static_cast<std::size_t>(r.made)]));
        // The addresses in the order handed in, to check later that a refusal or a release gives
        // back the same records in the same places.
        std::vector<const app_1time_c*> handed;
        for (const auto& r : rs)
            handed.push_back(r.get());
        // The expected end state, reckoned without the calls under test: held and handed records
        // sorted by is_less. The three ways through the loop have to arrive at it.
        std::vector<const app_base_c*> all = order(list);
        all.insert(all.end(), handed.begin(), handed.end());
        std::sort(all.begin(), all.end(), [](const app_base_c* a, const app_base_c* b) { return is_less(*a, *b); });

        app_list_base::records_t run;
        ASSERT_EQ(list.claim_loaded(rs, run), c.claimed);
        // Claiming does not touch the list; its records wait in `run` until they are appended.
        EXPECT_EQ(list.size(), c.held.size());
        if (!c.claimed) {
            // Nothing taken, nothing changed.
            EXPECT_TRUE(run.empty());
            ASSERT_EQ(rs.size(), handed.size());
            for (std::size_t i = 0; i < rs.size(); ++i) {
                EXPECT_EQ(rs[i].get(), handed[i]);
                // A refusal is complete: even records looked at before the misplaced one have no
                // owner and keep their mark.
                EXPECT_EQ(rs[i]->owner(), nullptr);
                EXPECT_TRUE(rs[i]->is_changed());
            }
            list.insert_loaded_all(rs);
        } else {
            EXPECT_TRUE(rs.empty());
            ASSERT_EQ(run.size(), handed.size());
            for (std::size_t i = 0; i < run.size(); ++i) {
                EXPECT_EQ(run[i].get(), handed[i]);
                // The list already counts as the holder although its size has not grown. That is
                // why a claimed run must end up either appended or released.
                EXPECT_TRUE(list.holds(run[i].get()));
                EXPECT_FALSE(run[i]->is_changed());
            }
            ASSERT_EQ(list.append_claimed(run), c.appended);
            if (c.appended) {
                EXPECT_TRUE(run.empty());
            } else {
                // A refused append leaves list and run as they were, so the run can still be
                // released.
                EXPECT_EQ(list.size(), c.held.size());
                ASSERT_EQ(run.size(), handed.size());
                // Gives the records back without an owner, which they need before
                // insert_loaded_all can take them.
                list.release_claimed(run, rs);
                EXPECT_TRUE(run.empty());
                ASSERT_EQ(rs.size(), handed.size());
                for (std::size_t i = 0; i < rs.size(); ++i) {
                    EXPECT_EQ(rs[i].get(), handed[i]);
                    EXPECT_EQ(rs[i]->owner(), nullptr);
                }
                list.insert_loaded_all(rs);
            }
        }
        EXPECT_EQ(order(list), all);
        EXPECT_FALSE(list.is_changed());
        for (const app_base_c* r : list)
            EXPECT_FALSE(r->is_changed());
    }
}

// A record that a list holds, this one or another, is not claimed: its
// list keeps it.
TEST_F(Book, RecordsHeldByAListAreNotClaimed)
{
    for (const bool same_list : {true, false}) {
        SCOPED_TRACE(same_list ? "held by the list" : "held by another list");
        list_1time_c list(false), other(false);
        auto* held = added(same_list ? list : other, one_time("1996/01/02 10:00"));
        std::vector<std::unique_ptr<app_1time_c>> rs;
        // A record that could be claimed by itself stands first, so the checks below show that one
        // held record turns the whole run down and leaves this one untouched.
        rs.push_back(one_time("1996/01/01 10:00"));
        // A second unique_ptr to a record that a list owns. It is released at the end of the loop
        // body, as otherwise the record would be deleted twice.
        rs.emplace_back(held);
        app_list_base::records_t run;
        EXPECT_FALSE(list.claim_loaded(rs, run));
        ASSERT_EQ(rs.size(), 2u);
        EXPECT_EQ(rs[1].get(), held);
        EXPECT_EQ(rs[0]->owner(), nullptr);
        EXPECT_TRUE(rs[0]->is_changed());
        EXPECT_EQ(held->owner(), same_list ? &list : &other);
        (void)rs[1].release();
        EXPECT_EQ(list.size(), same_list ? 1u : 0u);
    }
}

// The last found record, once removed, is found again when it comes back in
// an appended run, as when it comes back by insert or an append in order.
TEST_F(Book, TheLastFoundRecordIsAttachedAgainWhenItsRunIsAppended)
{
    list_1time_c list(false);
    added(list, one_time("1996/01/01 10:00", "first"));
    auto* found = added(list, one_time("1996/01/02 10:00", "found"));
    std::time_t when = 0;
    // Starts after the first record, so the second becomes the one the list remembers as last
    // found.
    ASSERT_EQ(list.find_next(at("1996/01/01 12:00"), when, nullptr, false), found);
    std::vector<std::unique_ptr<app_1time_c>> rs;
    rs.push_back(list.remove(found));
    ASSERT_EQ(rs.back().get(), found);
    // The list must not keep pointing at a record it no longer owns, as the caller could delete
    // it.
    EXPECT_EQ(list.last_found(), nullptr);
    rs.push_back(one_time("1996/01/03 10:00", "after"));
    app_list_base::records_t run;
    ASSERT_TRUE(list.claim_loaded(rs, run));
    EXPECT_EQ(list.last_found(), nullptr);  // not the list's yet
    ASSERT_TRUE(list.append_claimed(run));
    EXPECT_EQ(list.last_found(), found);
    // Searching from the record's own moment goes on to the one after it, which works because the
    // list knows it again as last found; otherwise it would come back a second time.
    EXPECT_EQ(list.find_next(when, when, nullptr, false), list.back());
}

}  // namespace
