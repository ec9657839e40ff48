// The appointment book and its lists: sorted insertion, removal, change
// tracking, included books and the consistency check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "format/calfile.h"
#include "model/model_env.h"

namespace {

class Calendar : public ::testing::Test {
protected:
    void SetUp() override { set_tz("UTC"); }

    template <class List>
    static std::vector<const appointment_c*> order(const List& list)
    {
        std::vector<const appointment_c*> v;
        for (const appointment_c* r : list)
            v.push_back(r);
        return v;
    }
};

TEST_F(Calendar, AddKeepsTheListSortedWhateverTheArrivalOrder)
{
    calendar_c book(false);
    const char* starts[] = {"1996/01/05 10:00", "1996/01/01 10:00", "1996/01/09 10:00", "1996/01/03 10:00",
                            "1996/01/03 09:00"};
    for (const char* s : starts)
        EXPECT_TRUE(book.onetime.add(one_time(s)));
    std::vector<std::string> texts;
    for (const appointment_c* r : book.onetime)
        texts.push_back(text_of(r->start()));
    EXPECT_EQ(texts, (std::vector<std::string>{"1996/01/01 10:00:00", "1996/01/03 09:00:00", "1996/01/03 10:00:00",
                                               "1996/01/05 10:00:00", "1996/01/09 10:00:00"}));
}

TEST_F(Calendar, RecordsThatTieOnAllKeysKeepTheirOrderWhateverTheArrival)
{
    auto a_made = one_time("1996/01/03 10:00");
    auto b_made = one_time("1996/01/03 10:00");
    b_made->set_created(a_made->created());
    const bool a_first = is_less(*a_made, *b_made);
    calendar_c book(false);
    auto* b = added(book.onetime, std::move(b_made));
    auto* a = added(book.onetime, std::move(a_made));
    EXPECT_EQ(order(book.onetime), (std::vector<const appointment_c*>{a_first ? a : b, a_first ? b : a}));
}

// Many records at one moment, as an import of one event many times brings
// them: the list keeps them in the order they were made, each alike record
// once (the first made), and none alike to one the list held before.
// An appointment without notice is not equal to one with it: equal ones
// are still found when one of that kind stands between them.
TEST_F(Calendar, AddNewFindsEqualsAcrossOnesWithoutNotice)
{
    one_time_list_c list(false);
    std::vector<std::unique_ptr<one_time_appointment_c>> rs;
    rs.push_back(one_time("1996/01/03 10:00", "Dentist"));
    rs.push_back(one_time("1996/01/03 10:00", "Dentist"));
    rs.back()->set_no_notice(true);
    rs.push_back(one_time("1996/01/03 10:00", "Dentist"));
    EXPECT_EQ(list.add_new(rs), std::size_t{2});
    EXPECT_EQ(list.size(), std::size_t{2});
}

TEST_F(Calendar, ManyRecordsAtOneMomentKeepTheOrderTheyWereMadeIn)
{
    constexpr int N = 5000;
    one_time_list_c list(false);
    auto held = one_time("1996/01/03 10:00", "s7");
    held->set_created(100);
    added(list, std::move(held));
    std::vector<std::unique_ptr<one_time_appointment_c>> rs;
    for (int i = 0; i < N; ++i) {
        // Summaries s0 to s9 over and over, 0 and 1 of them alike again
        // every 2,500; all made in one second.
        auto r = one_time("1996/01/03 10:00", "s" + std::to_string(i % 10) + (i % 2500 < 10 ? "" : std::to_string(i)));
        r->set_created(100);
        rs.push_back(std::move(r));
    }
    // Handed over in another order than made.
    std::reverse(rs.begin(), rs.end());
    EXPECT_EQ(list.add_new(rs), std::size_t{N - 10 - 1});
    std::vector<std::string> summaries;
    for (const appointment_c* r : list)
        summaries.push_back(std::string(r->summary()));
    ASSERT_EQ(summaries.size(), std::size_t{N - 10});
    EXPECT_EQ(summaries[0], "s7");  // held before: made first
    const std::vector<std::string> first = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s8", "s9", "s010"};
    EXPECT_EQ(std::vector<std::string>(summaries.begin() + 1, summaries.begin() + 11), first);
    EXPECT_EQ(summaries[2499], "s92499");
    EXPECT_EQ(summaries[2500], "s02510");  // s0 to s9 of 2,500 were alike again
    EXPECT_EQ(summaries.back(), "s94999");
}

// add_all and add_new against one add after another: the same records in
// the same order with the same marks, over random batches into random lists
// with many ties (few starts, texts and creation moments).
TEST_F(Calendar, BatchAddsGiveTheListOfOneAddAfterAnother)
{
    std::mt19937 rng(7);
    const auto random_record = [&rng] {
        static const char* starts[] = {"1996/01/01 10:00", "1996/01/01 11:00", "1996/01/02 10:00", "1996/01/03 10:00"};
        auto r = one_time(starts[rng() % 4], rng() % 2 ? "a" : "b");
        r->set_duration(static_cast<std::int32_t>(rng() % 2) * 60);
        r->set_created(static_cast<std::time_t>(800000000 + rng() % 3));
        if (rng() % 2)
            r->clear_changed();
        return r;
    };
    const auto clone = [](const one_time_appointment_c& r) {
        auto c = std::make_unique<one_time_appointment_c>(r);
        c->set_created(r.created());
        if (!r.is_changed())
            c->clear_changed();
        return c;
    };
    // What the list holds, as the texts a record is known by, in order.
    const auto content = [](const one_time_list_c& list) {
        std::vector<std::string> v;
        for (const appointment_c* r : list)
            v.push_back(text_of(r->start()) + " " + std::to_string(r->duration()) + " " + std::string(r->summary()) +
                        " " + std::to_string(r->created()) + (r->is_changed() ? " changed" : ""));
        return v;
    };
    for (int round = 0; round < 300; ++round) {
        // 0: add of each, 1: add_all, 2: add of each in sorted order not
        // contained by then, 3: add_new.
        calendar_c books[4] = {calendar_c(false), calendar_c(false), calendar_c(false), calendar_c(false)};
        for (std::size_t i = 0, held = rng() % 12; i < held; ++i) {
            const auto r = random_record();
            for (auto& b : books)
                b.onetime.insert_loaded(clone(*r));
        }
        std::vector<std::unique_ptr<one_time_appointment_c>> all, sorted, news;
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
        for (auto& r : sorted)
            if (!books[2].onetime.contains(*r) && books[2].onetime.add(std::move(r)))
                ++added;
        EXPECT_EQ(books[1].onetime.add_all(all), batch);
        EXPECT_TRUE(all.empty());
        EXPECT_EQ(content(books[1].onetime), content(books[0].onetime)) << "round " << round;
        EXPECT_EQ(books[1].onetime.is_changed(), books[0].onetime.is_changed());
        EXPECT_EQ(books[3].onetime.add_new(news), added);
        EXPECT_EQ(content(books[3].onetime), content(books[2].onetime)) << "round " << round;
        EXPECT_EQ(books[3].onetime.is_changed(), books[2].onetime.is_changed());
    }
}

TEST_F(Calendar, ARecordIsHeldByOneListOnlyOnce)
{
    calendar_c book(false), other(false);
    auto made = one_time("1996/01/03 10:00");
    auto* a = made.get();
    EXPECT_TRUE(book.onetime.add(std::move(made)));
    // Handed in again as if it were the caller's: the list keeps it.
    EXPECT_FALSE(book.onetime.add(std::unique_ptr<one_time_appointment_c>(a)));
    EXPECT_FALSE(other.onetime.add(std::unique_ptr<one_time_appointment_c>(a)));
    EXPECT_FALSE(book.onetime.add(nullptr));
    EXPECT_EQ(book.onetime.size(), 1u);
    EXPECT_TRUE(other.onetime.empty());
}

TEST_F(Calendar, RemoveTakesOutTheEqualRecordAndMarksTheListEitherWay)
{
    calendar_c book(false);
    auto* a = added(book.onetime, one_time("1996/01/03 10:00", "A"));
    auto* b = added(book.onetime, one_time("1996/01/04 10:00", "B"));
    book.clear_changed();

    // Not in the list: nothing taken out, but the list counts as changed.
    const auto stranger = one_time("1996/01/05 10:00", "C");
    EXPECT_FALSE(book.onetime.remove(stranger.get()));
    EXPECT_EQ(order(book.onetime), (std::vector<const appointment_c*>{a, b}));
    EXPECT_TRUE(book.onetime.is_changed());

    // The record itself: it goes back to the caller.
    const auto taken = book.onetime.remove(a);
    EXPECT_TRUE(taken);
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(a->owner(), nullptr);
    EXPECT_EQ(order(book.onetime), (std::vector<const appointment_c*>{b}));

    // An equal copy takes out the held record, which goes to the caller;
    // the copy stays the caller's as well.
    const auto copy = std::make_unique<one_time_appointment_c>(*b);
    EXPECT_TRUE(book.onetime.contains(*copy));
    const auto taken_for_copy = book.onetime.remove(copy.get());
    EXPECT_TRUE(taken_for_copy);
    EXPECT_EQ(taken_for_copy.get(), b);
    EXPECT_EQ(b->owner(), nullptr);
    EXPECT_TRUE(book.onetime.empty());
    EXPECT_FALSE(book.onetime.contains(*copy));
}

TEST_F(Calendar, ContainsLooksForAnEqualRecord)
{
    calendar_c book(false);
    book.onetime.add(one_time("1996/01/03 10:00", "Dentist"));
    book.onetime.add(one_time("1996/01/03 10:00", "Haircut"));
    const auto probe = one_time("1996/01/03 10:00", "Haircut");
    probe->set_priority(PRIORITY_LOW);
    EXPECT_TRUE(book.onetime.contains(*probe));
    probe->set_summary("haircut");
    EXPECT_FALSE(book.onetime.contains(*probe));
    EXPECT_FALSE(book.onetime.holds(probe.get()));
}

TEST_F(Calendar, LoadedRecordsGoToTheirPlaceWithoutMarkingAnything)
{
    calendar_c book(false);
    for (const char* s : {"1996/01/01 10:00", "1996/01/02 10:00", "1996/01/04 10:00", "1996/01/03 10:00"}) {
        auto made = one_time(s);
        auto* r = made.get();
        EXPECT_TRUE(r->is_changed());
        EXPECT_TRUE(book.onetime.insert_loaded(std::move(made)));
        EXPECT_FALSE(r->is_changed());
    }
    EXPECT_FALSE(book.is_changed());
    EXPECT_EQ(text_of(book.onetime.at(2)->start()), "1996/01/03 10:00:00");
}

TEST_F(Calendar, ChangeTrackingCollectsBookListsAndRecords)
{
    calendar_c book(false);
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
    book.clear_changed();
    EXPECT_FALSE(book.is_changed());
    EXPECT_FALSE(book.onetime.front()->is_changed());

    book.repeating.add(series("1996/01/03 10:00", UNIT_DAY));
    EXPECT_TRUE(book.is_changed());
    book.clear_changed();

    // A record changed in place, no list changed.
    book.repeating.front()->set_status(STATUS_CLOSED);
    EXPECT_FALSE(book.changed);
    EXPECT_TRUE(book.is_changed());
    book.repeating.front()->clear_changed();
    EXPECT_FALSE(book.is_changed());

    // Included books are never considered.
    auto inc = std::make_unique<calendar_c>(true);
    inc->set_title("changed");
    book.includes.put_front("other", std::move(inc));
    EXPECT_FALSE(book.is_changed());
}

TEST_F(Calendar, AHeldRecordWhoseStartChangesMovesToItsPlace)
{
    calendar_c book(false);
    auto* a = added(book.onetime, one_time("1996/01/01 10:00"));
    auto* b = added(book.onetime, one_time("1996/01/02 10:00"));
    a->set_start(at("1996/01/03 10:00"));
    EXPECT_EQ(order(book.onetime), (std::vector<const appointment_c*>{b, a}));
    EXPECT_TRUE(book.onetime.remove(a));
}

TEST_F(Calendar, ListsInheritTheReadOnlyChoice)
{
    calendar_c ro("Team", true);
    EXPECT_EQ(ro.title, "Team");
    EXPECT_TRUE(ro.is_readonly());
    EXPECT_TRUE(ro.onetime.is_readonly());
    EXPECT_TRUE(ro.repeating.is_readonly());
    calendar_c rw(false);
    EXPECT_FALSE(rw.onetime.is_readonly());
    EXPECT_TRUE(rw.exportable);
    EXPECT_EQ(rw.last_notified, 0);
}

TEST_F(Calendar, IncludedBooksAreFoundByExactNameNewestFirst)
{
    calendar_c book(false);
    book.includes.put_front("A", std::make_unique<calendar_c>("first", true));
    book.includes.put_front("B", std::make_unique<calendar_c>("second", true));
    ASSERT_EQ(book.includes.size(), 2u);
    EXPECT_EQ(book.includes.entries()[0]->name, "B");
    EXPECT_EQ(book.includes.entries()[1]->name, "A");
    ASSERT_NE(book.find_included("A"), nullptr);
    EXPECT_EQ(book.find_included("A")->title, "first");
    EXPECT_EQ(book.find_included("a"), nullptr);
    EXPECT_FALSE(book.changed);
}

// By address: an equal record of another book is not held, nor is one
// taken out of the book.
TEST_F(Calendar, HoldsRecordsOfItsListsAndOfIncludedBooksByAddress)
{
    calendar_c book(false), other(false);
    auto* a = added(book.onetime, one_time("1996/01/03 10:00", "Dentist"));
    auto* s = added(book.repeating, series("1996/01/01 09:00", UNIT_WEEK));
    auto* gone = added(book.onetime, one_time("1996/01/04 10:00"));
    auto included = std::make_unique<calendar_c>("Family", true);
    auto loaded = std::make_unique<one_time_appointment_c>(true);
    auto* c = loaded.get();
    c->set_start(at("1996/01/05 12:00"));
    included->onetime.insert_loaded(std::move(loaded));
    book.includes.put_front("family", std::move(included));
    auto* twin = added(other.onetime, one_time("1996/01/03 10:00", "Dentist"));

    EXPECT_TRUE(book.holds_record(a));
    EXPECT_TRUE(book.holds_record(s));
    EXPECT_TRUE(book.holds_record(c));
    EXPECT_FALSE(book.find_included("family")->holds_record(a));
    EXPECT_FALSE(book.holds_record(twin));
    EXPECT_FALSE(book.holds_record(nullptr));
    const auto taken = book.onetime.remove(gone);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(book.holds_record(gone));
}

struct include_case {
    const char* name;
    int (*operation)(calendar_c&);
    const char* message;
};

class IncludeFailure : public ::testing::TestWithParam<include_case> {};

TEST_P(IncludeFailure, LeavesTheBookAsItWasWithItsMessage)
{
    calendar_c book(false);
    book.includes.put_front("data/team", std::make_unique<calendar_c>(true));
    EXPECT_EQ(GetParam().operation(book), -1);
    EXPECT_EQ(book.error_text(), GetParam().message);
    EXPECT_EQ(book.includes.size(), 1u);
    EXPECT_FALSE(book.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeFailure,
    ::testing::Values(include_case{"twice", [](calendar_c& b) { return include_book(b, "data/team"); },
                                   "Appointment book is already included."},
                      include_case{"missing_file", [](calendar_c& b) { return include_book(b, "no/such/calendar"); },
                                   "Error reading file."},
                      include_case{"exclude_unknown", [](calendar_c& b) { return b.exclude_book("data/Team"); },
                                   "Book is not included."},
                      include_case{"replace_unknown",
                                   [](calendar_c& b) {
                                       return b.replace_included("data/Team", std::make_unique<calendar_c>(true));
                                   },
                                   "Book is not included."}),
    [](const ::testing::TestParamInfo<include_case>& p) { return std::string(p.param.name); });

TEST_F(Calendar, ExcludeDestroysTheIncludedBookAndMarksTheBook)
{
    calendar_c book(false);
    book.includes.put_front("A", std::make_unique<calendar_c>(true));
    book.includes.put_front("B", std::make_unique<calendar_c>(true));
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
TEST_F(Calendar, ReplaceIncludedKeepsThePlaceAndMarksNothing)
{
    calendar_c book(false);
    book.includes.put_front("A", std::make_unique<calendar_c>("old A", true));
    book.includes.put_front("B", std::make_unique<calendar_c>("B", true));
    std::time_t when = 0;
    book.reset_search();
    book.find_next(at("1996/01/01 00:00"), when);
    auto fresh = std::make_unique<calendar_c>("new A", true);
    auto loaded = std::make_unique<one_time_appointment_c>(true);
    auto* c = loaded.get();
    c->set_start(at("1996/01/05 12:00"));
    fresh->onetime.insert_loaded(std::move(loaded));

    EXPECT_EQ(book.replace_included("A", std::move(fresh)), 0);
    ASSERT_EQ(book.includes.size(), 2u);
    EXPECT_EQ(book.includes.entries()[0]->name, "B");
    EXPECT_EQ(book.includes.entries()[1]->name, "A");
    EXPECT_EQ(book.find_included("A")->title, "new A");
    EXPECT_FALSE(book.is_changed());
    book.reset_search();
    EXPECT_EQ(book.find_next(at("1996/01/01 00:00"), when), c);
    EXPECT_EQ(when, at("1996/01/05 12:00"));
}

TEST_F(Calendar, ABrokenRecordEndsTheProgramWithTheCheckedCondition)
{
    calendar_c book(false);
    book.onetime.add(one_time("1996/01/03 10:00"));
    EXPECT_TRUE(book.is_sane());
    EXPECT_DEATH(
        {
            book.onetime.front()->magic = 0;
            (void)book.is_changed();
        },
        "Assertion failed: app->is_sane \\(\\), file .*calendar.cpp, line [0-9]+");
}

// An occurrence the clocks pushed out of their gap (02:30 shown at 03:30)
// stays its day's when the series moves to another time of day.
TEST_F(Calendar, AnExclusionOnTheDayTheClocksSkipMovesWithItsDay)
{
    set_tz("Europe/Berlin");
    calendar_c book(false);
    recurring_appointment_c* daily = added(book.repeating, series("2027/03/25 02:30", UNIT_DAY, 1, "Daily"));
    const std::time_t on_gap_day = daily->next_time(at("2027/03/28 00:00"), false);
    ASSERT_EQ(text_of(on_gap_day), "2027/03/28 03:30:00");
    daily->exclude(on_gap_day);
    book.move_series(*daily, at("2027/03/25 10:00"));
    EXPECT_EQ(daily->exclusions(), std::vector<std::time_t>{at("2027/03/28 10:00")});
    EXPECT_EQ(text_of(daily->next_time(at("2027/03/28 00:00"), false)), "2027/03/29 10:00:00");
    book.move_series(*daily, at("2027/03/25 02:30"));
    EXPECT_EQ(daily->exclusions(), std::vector<std::time_t>{on_gap_day});
}

// A changed occurrence is a one-time record with the series' identity and
// fields; the series leaves its original out. Moving the series moves the
// moments they replace like its exclusions (local time across the change
// of clocks, seconds for hours); one moved to a moment of its own stays.
TEST_F(Calendar, ChangedOccurrencesGoWithTheirSeries)
{
    set_tz("Europe/Berlin");
    calendar_c book(false);
    recurring_appointment_c* weekly = added(book.repeating, series("2024/03/18 10:00", UNIT_WEEK, 1, "Weekly"));
    weekly->set_notice_lead(600);
    weekly->exclude(at("2024/04/01 10:00"));
    added(book.onetime, one_time("2024/03/25 10:00", "Unrelated"));
    const std::string identity = weekly->identity();
    book.clear_changed();

    one_time_appointment_c& texts = book.change_occurrence(*weekly, at("2024/03/25 10:00"));
    EXPECT_TRUE(book.is_changed());
    EXPECT_EQ(weekly->uid(), identity);
    EXPECT_EQ(texts.uid(), identity);
    EXPECT_EQ(text_of(texts.start()), "2024/03/25 10:00:00");
    EXPECT_EQ(text_of(texts.replaces()), "2024/03/25 10:00:00");
    EXPECT_EQ(texts.summary(), "Weekly");
    EXPECT_EQ(texts.duration(), 3600);
    EXPECT_EQ(texts.notice_lead(), 600);
    texts.set_summary("Weekly, in room 2");
    EXPECT_EQ(&book.change_occurrence(*weekly, at("2024/03/25 10:00")), &texts);
    one_time_appointment_c& moved = book.change_occurrence(*weekly, at("2024/04/08 10:00"));
    moved.set_start(at("2024/04/09 15:00"));
    EXPECT_EQ(book.changed_occurrences(*weekly), (std::vector<one_time_appointment_c*>{&texts, &moved}));
    EXPECT_EQ(book.onetime.size(), 3u);

    const auto shown = [&] {
        std::vector<std::string> v;
        book.reset_search();
        std::time_t when = 0;
        for (const appointment_c* r = book.find_next(at("2024/03/18 00:00"), when, false);
             r && when < at("2024/04/17 00:00"); r = book.find_next(when, when, false))
            v.push_back(std::string(r->summary()) + " " + text_of(when));
        return v;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"Weekly 2024/03/18 10:00:00", "Unrelated 2024/03/25 10:00:00",
                                                 "Weekly, in room 2 2024/03/25 10:00:00", "Weekly 2024/04/09 15:00:00",
                                                 "Weekly 2024/04/15 10:00:00"}));

    // An hour later on the Tuesdays, the summer ones as the winter ones.
    book.move_series(*weekly, at("2024/03/19 11:00"));
    EXPECT_EQ(weekly->uid(), identity);
    EXPECT_EQ(weekly->exclusions(),
              (std::vector<std::time_t>{at("2024/03/26 11:00"), at("2024/04/02 11:00"), at("2024/04/09 11:00")}));
    EXPECT_EQ(text_of(texts.replaces()), "2024/03/26 11:00:00");
    EXPECT_EQ(text_of(texts.start()), "2024/03/26 11:00:00");
    EXPECT_EQ(text_of(moved.replaces()), "2024/04/09 11:00:00");
    EXPECT_EQ(text_of(moved.start()), "2024/04/09 15:00:00");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Weekly 2024/03/19 11:00:00", "Unrelated 2024/03/25 10:00:00",
                                                 "Weekly, in room 2 2024/03/26 11:00:00", "Weekly 2024/04/09 15:00:00",
                                                 "Weekly 2024/04/16 11:00:00"}));

    // A bare set_start leaves them where they are.
    weekly->set_start(at("2024/03/19 12:00"));
    EXPECT_EQ(text_of(texts.replaces()), "2024/03/26 11:00:00");

    // Hours move by seconds: the occurrence after the gap stays the fourth.
    recurring_appointment_c* hourly = added(book.repeating, series("2024/03/31 00:30", UNIT_HOUR, 1, "Hourly"));
    one_time_appointment_c& after_gap = book.change_occurrence(*hourly, at("2024/03/31 03:30"));
    book.move_series(*hourly, at("2024/03/31 00:45"));
    EXPECT_EQ(text_of(after_gap.replaces()), "2024/03/31 03:45:00");
    EXPECT_EQ(text_of(after_gap.start()), "2024/03/31 03:45:00");

    const std::unique_ptr<recurring_appointment_c> taken = book.remove_series(weekly);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(book.remove_series(weekly));
    std::vector<std::string> left;
    for (const one_time_appointment_c* r : book.onetime)
        left.emplace_back(r->summary());
    EXPECT_EQ(left, (std::vector<std::string>{"Unrelated", "Hourly"}));
}

}  // namespace
