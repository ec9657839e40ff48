// Appointment records and recurrence: defaults, change marks, equality and
// order, next_time of both kinds, the ends of a series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "model/model_env.h"
#include "model/local_zone.h"
#include "model/search_oracle.h"

namespace {

// Fixture for the record tests that are not parameterized. Written times are read and printed in
// the process's zone, so each test gets a known one before its body runs.
class Records : public ::testing::Test {
protected:
    void SetUp() override { set_tz("UTC"); }
};

TEST_F(Records, NewRecordHasItsDefaults)
{
    // The clock must stand before the record is constructed, because the defaults are read from it
    // at construction. 822312000 is 22 January 1996, 12:00 UTC, and both created and start must
    // come out as this value.
    fixed_clock_t clock(822312000);
    const auto a_record = std::make_unique<one_time_appointment_c>(false);
    one_time_appointment_c& a = *a_record;
    EXPECT_TRUE(a.is_sane());
    EXPECT_EQ(a.created(), 822312000);
    EXPECT_EQ(a.start(), 822312000);
    EXPECT_EQ(a.priority(), PRIORITY_MEDIUM);
    EXPECT_EQ(a.status(), STATUS_OPEN);
    EXPECT_EQ(a.summary(), "");
    EXPECT_EQ(a.comments(), "");
    EXPECT_FALSE(a.is_changed());
    EXPECT_FALSE(a.is_recurring());
    EXPECT_FALSE(a.is_readonly());

    // The constructor's argument is the read-only mark: false for the record above, true here.
    // Construction alone must not set the change mark in either kind.
    const auto r_record = std::make_unique<recurring_appointment_c>(true);

    recurring_appointment_c& r = *r_record;
    EXPECT_TRUE(r.is_recurring());
    EXPECT_TRUE(r.is_readonly());
    EXPECT_EQ(r.unit(), UNIT_YEAR);
    EXPECT_EQ(r.count(), 1);
    EXPECT_EQ(r.until(), FOREVER);
    EXPECT_FALSE(r.is_changed());
}

TEST_F(Records, EverySetterMarksTheRecordChanged)
{
    using setter = void (*)(recurring_appointment_c&);
    // Lambdas without captures convert to plain function pointers, so one table can hold all the
    // calls. A recurring record is used because it has the setters of both the common fields and
    // the series.
    const setter setters[] = {
        [](recurring_appointment_c& r) { r.set_start(1); },
        [](recurring_appointment_c& r) { r.set_duration(1); },
        [](recurring_appointment_c& r) { r.set_notice_lead(1); },
        [](recurring_appointment_c& r) { r.set_summary("x"); },
        [](recurring_appointment_c& r) { r.set_comments("x"); },
        [](recurring_appointment_c& r) { r.set_priority(PRIORITY_HIGH); },
        [](recurring_appointment_c& r) { r.set_status(STATUS_CLOSED); },
        [](recurring_appointment_c& r) { r.set_unit(UNIT_DAY); },
        [](recurring_appointment_c& r) { r.set_count(2); },
        [](recurring_appointment_c& r) { r.set_until(0); },
        [](recurring_appointment_c& r) { r.set_for(3, UNIT_DAY); },
        [](recurring_appointment_c& r) { r.set_created(5); },
    };
    // Each setter gets a fresh record, so a mark left by one cannot hide that the next sets none.
    // The mark tells that a setter ran, not that a value differs: set_until(0) on a new yearly
    // record gives FOREVER, which it already had, and still has to mark it.
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        const auto r_record = std::make_unique<recurring_appointment_c>(false);
        recurring_appointment_c& r = *r_record;
        setters[i](r);
        EXPECT_TRUE(r.is_changed()) << "setter " << i;
        r.clear_changed();
        EXPECT_FALSE(r.is_changed());
    }
}

TEST_F(Records, DestroyedRecordFailsItsGuard)
{
    // Records live on the heap only; the guard is their root's, which is
    // looked at in storage of its own.
    alignas(diagnosable_c) unsigned char storage[sizeof(diagnosable_c)];
    // Placement new into aligned storage lets the destructor run while the bytes stay readable,
    // which a heap record would not allow once its memory is given back.
    auto* r = new (storage) diagnosable_c;
    EXPECT_TRUE(r->is_sane());
    // The offset is taken while the object still lives. After the destructor the member may no
    // longer be reached through r, so only the raw bytes of the storage are read.
    const auto offset = reinterpret_cast<unsigned char*>(&r->magic) - storage;
    r->~diagnosable_c();
    // Starts at a value other than the expected 0, so the check passes only if the copied bytes
    // really are zero.
    std::uint32_t magic = 1;
    std::memcpy(&magic, storage + offset, sizeof magic);
    EXPECT_EQ(magic, 0u);
}

struct one_time_case {
    const char* query;
    bool notice;
    const char* expected;
};

class OneTimeNext : public ::testing::TestWithParam<one_time_case> {
protected:
    void SetUp() override { set_tz("UTC"); }
};

TEST_P(OneTimeNext, FindsItsOnlyOccurrenceWhileNotPast)
{
    // The lead of 1800 seconds puts the notice time at 09:30 for a start at 10:00. With notice
    // set, next_time compares the query with 09:30 and returns that moment instead of the start.
    std::unique_ptr<one_time_appointment_c> a(one_time("1996/01/03 10:00", "", 1800));
    const auto& c = GetParam();
    EXPECT_EQ(text_of(a->next_time(at(c.query), c.notice)), c.expected);
}

// Both limits are inclusive: a query at exactly 10:00:00, or 09:30:00 for the notice, still finds
// the appointment, and one second later gives none. A query a year earlier finds it as well, as
// there is no limit on how far ahead it lies.
INSTANTIATE_TEST_SUITE_P(Cases, OneTimeNext,
                         ::testing::Values(one_time_case{"1996/01/03 10:00", false, "1996/01/03 10:00:00"},
                                           one_time_case{"1996/01/03 10:00:01", false, "none"},
                                           one_time_case{"1996/01/03 09:30", true, "1996/01/03 09:30:00"},
                                           one_time_case{"1996/01/03 09:30:01", true, "none"},
                                           one_time_case{"1995/01/01 00:00", false, "1996/01/03 10:00:00"}));

TEST_F(Records, NoticeLeadZeroMakesTheNoticeTimeTheStart)
{
    std::unique_ptr<one_time_appointment_c> a(one_time("1996/01/03 10:00"));
    // The notice time is start minus lead, so a lead of 0 leaves 10:00, and the query at that very
    // second still finds it.
    EXPECT_EQ(a->next_time(at("1996/01/03 10:00"), true), at("1996/01/03 10:00"));
}

TEST_F(Records, EqualityComparesStartDurationLeadAndTextsOnly)
{
    const auto a_record = std::make_unique<one_time_appointment_c>(false);
    one_time_appointment_c& a = *a_record;
    const auto b_record = std::make_unique<one_time_appointment_c>(false);
    one_time_appointment_c& b = *b_record;
    // Both records are given the same five compared fields, so whatever is set on b afterwards is
    // the only difference left between them.
    for (one_time_appointment_c* r : {&a, &b}) {
        r->set_start(1000);
        r->set_duration(3600);
        r->set_notice_lead(1800);
        r->set_summary("Dentist");
        r->set_comments("bring card");
    }
    // Priority, status and created differ from here on, and the two records must still be equal.
    b.set_priority(PRIORITY_HIGH);
    b.set_status(STATUS_CANCELLED);
    b.set_created(5);
    EXPECT_TRUE(is_equal(a, b));
    EXPECT_TRUE(is_equal(a, a));

    // One change for each compared field, as small as it can be: a second more, or one letter in
    // the other case, which shows that the texts are compared with regard to case.
    const std::vector<void (*)(one_time_appointment_c&)> differences = {
        [](one_time_appointment_c& r) { r.set_start(1001); },
        [](one_time_appointment_c& r) { r.set_duration(3601); },
        [](one_time_appointment_c& r) { r.set_notice_lead(0); },
        [](one_time_appointment_c& r) { r.set_summary("dentist"); },
        [](one_time_appointment_c& r) { r.set_comments("bring Card"); },
    };
    for (std::size_t i = 0; i < differences.size(); ++i) {
        // A new copy of a for each change, so exactly one field differs when the two are compared.
        const auto c_record = std::make_unique<one_time_appointment_c>(a);
        one_time_appointment_c& c = *c_record;
        differences[i](c);
        EXPECT_FALSE(is_equal(a, c)) << "difference " << i;
    }

    // Recurring records compare by the same fields only.
    const auto r1_record = std::make_unique<recurring_appointment_c>(false);
    recurring_appointment_c& r1 = *r1_record;
    const auto r2_record = std::make_unique<recurring_appointment_c>(false);
    recurring_appointment_c& r2 = *r2_record;
    // Unit, count and until take no part in the comparison: a yearly series without end equals one
    // of every 3 days with an end if the common fields agree.
    r2.set_unit(UNIT_DAY);
    r2.set_count(3);
    r2.set_until(12345);
    // A new record's start comes from the clock, and the second could turn between the two
    // constructions, so r2 takes r1's start.
    r2.set_start(r1.start());
    EXPECT_TRUE(is_equal(r1, r2));
}

TEST_F(Records, OrderIsStartDurationCreatedThenIdentity)
{
    const auto a_record = std::make_unique<one_time_appointment_c>(false);
    one_time_appointment_c& a = *a_record;
    const auto b_record = std::make_unique<one_time_appointment_c>(false);
    one_time_appointment_c& b = *b_record;
    // Each step below levels the field decided before it and then lets the next one decide. First
    // the start: 100 comes before 200, asked in both directions.
    a.set_start(100);
    b.set_start(200);
    EXPECT_TRUE(is_less(a, b));
    EXPECT_FALSE(is_less(b, a));
    b.set_start(100);
    // With equal starts the shorter duration comes first, so b with 30 is before a with 60.
    a.set_duration(60);
    b.set_duration(30);
    EXPECT_TRUE(is_less(b, a));
    b.set_duration(60);
    // With start and duration equal the earlier created decides: 9 before 10.
    a.set_created(10);
    b.set_created(9);
    EXPECT_TRUE(is_less(b, a));
    b.set_created(10);
    // A full tie: a fixed order between the two, never a record before
    // itself.
    const bool ab = is_less(a, b);
    // Which of the two comes first is left open. Exactly one direction must hold, or sorted
    // containers would take two different records for the same one.
    EXPECT_NE(ab, is_less(b, a));
    EXPECT_FALSE(is_less(a, a));
    // Making and releasing other records in between must not turn the order of a tied pair, since
    // a container sorted by it relies on the answer staying the same.
    for (int i = 0; i < 3; ++i) {
        const auto noise = std::make_unique<one_time_appointment_c>(false);
        EXPECT_EQ(is_less(a, b), ab);
    }
}

// Texts whose lengths sit at the edges of how they are kept: a length byte
// each up to 254 and 255, 32-bit lengths beyond; bytes that look like a
// length or end a C string.
struct texts_case {
    const char* what;
    std::string summary;
    std::string comments;
};

// Texts shared by the tests that store them through make and those that use the setters. Those
// with zero bytes are built with an explicit length, because a plain literal would end at the
// first zero.
std::vector<texts_case> hard_texts()
{
    // The room cases count both texts and two length bytes. "abc" with "def" needs 3 + 3 + 2 = 8
    // and "defg" makes it 9; 200 + 54 + 2 = 256 fills the largest room and 55 goes one past it.
    // The 70000 bytes also exceed what a 16-bit length could hold.
    return {
        {"both empty", "", ""},
        {"summary only", "Dentist", ""},
        {"comments only", "", "Room 157\r\nBring the papers"},
        {"longest short summary", std::string(254, 's'), std::string(255, 'c')},
        {"summary of 255", std::string(255, 's'), "c"},
        {"comments of 256", "s", std::string(256, 'c')},
        {"empty summary, long comments", "", std::string(300, 'c')},
        {"long summary, empty comments", std::string(70000, 's'), ""},
        {"marker bytes", std::string("\xff\xff\x00\x01", 4), std::string("\x00\xff", 2)},
        {"marker bytes, long", std::string(255, '\xff'), std::string(3, '\0')},
        // A record made as read keeps short texts of up to 256 bytes, with
        // their two length bytes, in its own block.
        {"fills a room of 8", "abc", "def"},
        {"one past a room of 8", "abc", "defg"},
        {"fills the largest room", std::string(200, 's'), std::string(54, 'c')},
        {"one past the largest room", std::string(200, 's'), std::string(55, 'c')},
    };
}

// Fills the common fields with fixed values, among them a priority and a status unlike the
// defaults, so that a field lost on the way into a record shows. check_texts_of_made compares with
// the same numbers, so the two have to change together.
appointment_fields_t fields_with(std::string_view summary, std::string_view comments)
{
    appointment_fields_t f;
    f.created = 822312000;
    f.start = 822315600;
    f.duration = 3600;
    f.notice_lead = 900;
    f.summary = summary;
    f.comments = comments;
    f.priority = PRIORITY_HIGH;
    f.status = STATUS_CLOSED;
    return f;
}

// The setters as they change texts made to fit their record: each kind of
// record, texts growing past the room, shrinking into it, and set from the
// record's own texts.
template <class R>
void check_texts_of_made(const texts_case& c, std::unique_ptr<R> r)
{
    // The caller hands over the record, which is then taken through growing, swapping and
    // shrinking. The order matters, as each step starts from the texts the step before left
    // behind.
    EXPECT_EQ(r->summary(), c.summary);
    EXPECT_EQ(r->comments(), c.comments);
    // A record made from fields it was read with starts unmarked, although it did not get its
    // values from the defaults.
    EXPECT_FALSE(r->is_changed());
    EXPECT_EQ(r->start(), 822315600);
    EXPECT_EQ(r->created(), 822312000);
    EXPECT_EQ(r->notice_lead(), 900);
    EXPECT_EQ(r->priority(), PRIORITY_HIGH);
    EXPECT_EQ(r->status(), STATUS_CLOSED);
    // 300 more bytes take the summary past the largest room of 256 whatever the case held.
    // "Dentist" becomes 307 bytes long.
    const std::string longer = c.summary + std::string(300, 'x');
    r->set_summary(longer);
    EXPECT_EQ(r->summary(), longer);
    EXPECT_EQ(r->comments(), c.comments);
    // Swaps the texts by passing the record its own ones. They have to be read before their
    // storage is overwritten or released, otherwise the new texts would be made from damaged
    // bytes.
    r->set_texts(r->comments(), r->summary());
    EXPECT_EQ(r->summary(), c.comments);
    EXPECT_EQ(r->comments(), longer);
    // Back from the long text to the original pair, so a record that had outgrown its room takes
    // short texts again.
    r->set_texts(c.summary, c.comments);
    EXPECT_EQ(r->summary(), c.summary);
    EXPECT_EQ(r->comments(), c.comments);
    // One text set from the other within the same record; the summary is both the source and the
    // text that has to be kept.
    r->set_comments(r->summary());
    EXPECT_EQ(r->comments(), c.summary);
    EXPECT_TRUE(r->is_changed());
}

TEST_F(Records, RecordsMadeAsReadKeepTheirTexts)
{
    for (const auto& c : hard_texts()) {
        SCOPED_TRACE(c.what);
        const appointment_fields_t f = fields_with(c.summary, c.comments);
        check_texts_of_made(c, one_time_appointment_c::make(f, false));
        series_fields_t sf;
        // Assigns only the base part, so the series gets the same common fields as the one-time
        // record, and the three fields of its own are set after it.
        static_cast<appointment_fields_t&>(sf) = f;
        sf.unit = UNIT_MONTH;
        sf.count = 2;
        // make keeps a 0 as the until it was given. This differs from set_until(0), which asks for
        // a default end.
        sf.until = 0;
        auto r = recurring_appointment_c::make(sf, true);
        EXPECT_TRUE(r->is_recurring());
        EXPECT_TRUE(r->is_readonly());
        EXPECT_EQ(r->unit(), UNIT_MONTH);
        EXPECT_EQ(r->count(), 2);
        EXPECT_EQ(r->until(), 0);
        // The record is given up here, so everything particular to a series is checked before this
        // call.
        check_texts_of_made(c, std::move(r));
    }
}

// The identity: derived from created, start and summary while none is
// stored; stored from the old fields at the first change of one of them
// once the record is in a calendar, so an event published under it keeps
// it; a stored one stays through every edit and goes with a copy.
TEST_F(Records, IdentityIsDerivedUntilStoredAndThenStays)
{
    // The first two parts are created and start written in UTC: 1000000000 is 9 September 2001,
    // 01:46:40, and the start lies 3600 seconds later at 02:46:40.
    const std::string dentist = "20010909T014640Z-20010909T024640Z-ac6aa784@dravix";
    EXPECT_EQ(derived_uid(1000000000, 1000003600, "Dentist"), dentist);

    // Being built: what it is given makes its identity.
    one_time_appointment_c built;
    // Created is set twice on purpose. While the record belongs to no calendar a change stores
    // nothing, so uid stays empty and identity follows the last values given.
    built.set_created(999999999);
    built.set_start(1000003600);
    built.set_created(1000000000);
    built.set_summary("Dentist");
    EXPECT_EQ(built.uid(), "");
    EXPECT_EQ(built.identity(), dentist);

    // Gives a new record with the same three identity fields at each call, so every one of them
    // begins with the identity in dentist.
    const auto dentist_record = [] {
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_created(1000000000);
        r->set_start(1000003600);
        r->set_summary("Dentist");
        return r;
    };
    calendar_c book;
    // The calendar takes over the record here, and from this point a change of created, start or
    // summary has an identity to keep.
    one_time_appointment_c* held = added(book.onetime, dentist_record());
    // Fields the identity is not made of store nothing.
    held->set_duration(60);
    held->set_notice_lead(600);
    held->set_comments("Bring the card");
    held->set_priority(PRIORITY_HIGH);
    // Setting the value a field already has counts as no change of identity, so the uid is still
    // empty after it.
    held->set_start(1000003600);  // the same value
    EXPECT_EQ(held->uid(), "");

    // The first real change. The uid has to be made from the old start 1000003600 before
    // 1000090000 replaces it, which is why it equals dentist and not an identity with the new
    // time.
    held->set_start(1000090000);
    EXPECT_EQ(held->uid(), dentist);
    // The uid is stored by now, so further edits of the same fields must neither replace it nor
    // make it anew, and storing it must leave both texts whole.
    held->set_summary("Dentist, moved");
    held->set_created(5);
    EXPECT_EQ(held->identity(), dentist);
    EXPECT_EQ(held->summary(), "Dentist, moved");
    EXPECT_EQ(held->comments(), "Bring the card");

    // Each field the identity is made of stores it on its own.
    for (int field = 0; field < 3; ++field) {
        SCOPED_TRACE(field);
        one_time_appointment_c* other = added(book.onetime, dentist_record());
        ASSERT_EQ(other->uid(), "");
        // The record was built with setters, which mark it. Clearing the mark makes the check at
        // the end of the round speak for this one change.
        other->clear_changed();
        if (field == 0)
            other->set_created(7);
        else if (field == 1)
            other->set_start(7);
        else
            other->set_texts("Other", "");
        EXPECT_EQ(other->uid(), dentist);
        EXPECT_TRUE(other->is_changed());
    }

    recurring_appointment_c* s = added(book.repeating, series("2024/01/15 10:00", UNIT_WEEK, 1, "Stand-up"));
    // A uid given from outside takes the place of the derived one. It survives changes of start
    // and summary, and the copy constructor carries it along.
    s->set_uid("0a1b2c3d-phone@example.org");
    s->set_start(at("2024/01/16 10:00"));
    s->set_summary("Stand-up, Tuesdays");
    EXPECT_EQ(s->identity(), "0a1b2c3d-phone@example.org");
    EXPECT_EQ(recurring_appointment_c(*s).uid(), "0a1b2c3d-phone@example.org");
    // An empty uid removes the stored one. The identity is then derived again, from the present
    // start and summary and not from those the series began with.
    s->set_uid("");
    EXPECT_EQ(s->identity(), derived_uid(s->created(), at("2024/01/16 10:00"), "Stand-up, Tuesdays"));
}

TEST_F(Records, TextsKeepTheirBytesAtEveryLength)
{
    for (const auto& c : hard_texts()) {
        SCOPED_TRACE(c.what);
        const auto a_record = std::make_unique<one_time_appointment_c>(false);
        one_time_appointment_c& a = *a_record;
        // Both texts set in one call on a new record; the part below reaches the same pair by
        // single setters.
        a.set_texts(c.summary, c.comments);
        EXPECT_EQ(a.summary(), c.summary);
        EXPECT_EQ(a.comments(), c.comments);

        // One at a time, each setter keeping the other text.
        const auto r_record = std::make_unique<recurring_appointment_c>(false);
        recurring_appointment_c& r = *r_record;
        // Comments first, then the summary, so the second call has to carry over a text that is
        // already there, at each length in the list.
        r.set_comments(c.comments);
        r.set_summary(c.summary);
        EXPECT_EQ(r.summary(), c.summary);
        EXPECT_EQ(r.comments(), c.comments);
        // Shrinking the summary to one byte and growing it again must not touch the comments, even
        // where the change crosses a limit of the storage.
        r.set_summary("x");
        EXPECT_EQ(r.comments(), c.comments);
        r.set_summary(c.summary);
        r.set_comments("");
        EXPECT_EQ(r.summary(), c.summary);
        EXPECT_EQ(r.comments(), "");

        // A copy has texts of its own.
        auto copy = std::make_unique<one_time_appointment_c>(a);
        a.set_texts("other", "other");
        EXPECT_EQ(copy->summary(), c.summary);
        EXPECT_EQ(copy->comments(), c.comments);
    }
}

// The setters against a plain pair of strings over random texts, each set
// now and then from the record's own texts (the old ones are read while the
// new are made) and carried on in a copy.
TEST_F(Records, TextSettersAgreeWithPlainStrings)
{
    // The fixed seed repeats the same rounds on each run, so the round and step in a failure
    // message can be found again.
    std::mt19937 rng(20240611);
    // Both ends are included, so pick(0, 9) can reach each of the ten lengths below.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto random_text = [&]() {
        // Lengths at the edges of the storage, with one byte added half the time: 254 gives 254 or
        // 255, 255 gives 255 or 256. The doubled 0 makes empty texts more frequent.
        static const int lengths[] = {0, 0, 1, 7, 30, 253, 254, 255, 256, 600};
        std::string t(static_cast<std::size_t>(lengths[pick(0, 9)] + pick(0, 1)), ' ');
        // About a quarter of the bytes become 0xFF and the rest take any value, zero included, so
        // texts often hold bytes that could be mistaken for a length or an end.
        for (char& ch : t)
            ch = static_cast<char>(pick(0, 3) == 0 ? 0xFF : pick(0, 255));
        return t;
    };
    for (int round = 0; round < 200; ++round) {
        // Half the rounds begin with a record made to fit its texts.
        std::string summary, comments;
        auto r = std::make_unique<one_time_appointment_c>(false);
        // Odd rounds start from a record made with its texts, even ones from an empty record grown
        // by setters. The plain strings are given the same start.
        if (round % 2 == 1) {
            summary = random_text();
            comments = random_text();
            r = one_time_appointment_c::make(fields_with(summary, comments), false);
        }
        for (int step = 0; step < 20; ++step) {
            switch (pick(0, 7)) {
            // The assignment inside the call updates the plain string and passes its new value on,
            // so both sides get the same bytes.
            case 0: r->set_summary(summary = random_text()); break;
            case 1: r->set_comments(comments = random_text()); break;
            case 2:
                summary = random_text();
                comments = random_text();
                r->set_texts(summary, comments);
                break;
            case 3: {
                // A cut at a random place in the comments. It may equal their size, which substr
                // allows and which gives an empty summary; an empty text has only the cut at 0.
                const std::size_t from = comments.empty()
                                             ? 0
                                             : static_cast<std::size_t>(pick(0, static_cast<int>(comments.size())));
                summary = comments.substr(from);
                // The new summary is a piece of the record's own comments, so the source lies
                // inside the storage that is being remade.
                r->set_summary(r->comments().substr(from));
                break;
            }
            case 4:
                comments = summary;
                r->set_comments(r->summary());
                break;
            case 5:
                // The plain strings are swapped by themselves and the record by its own texts, and
                // both ways must end with the same pair.
                std::swap(summary, comments);
                r->set_texts(r->comments(), r->summary());
                break;
            // The copy is complete before the assignment releases the old record. The following
            // steps then work on the copy, so a fault in copying shows later as well.
            case 6: r = std::make_unique<one_time_appointment_c>(*r); break;
            // Reached for 7 only. The new record is made from the old one's texts, and the old one
            // is released after that.
            default: r = one_time_appointment_c::make(fields_with(r->summary(), r->comments()), false); break;
            }
            // Stops at the first difference, because every later step would build on texts that
            // have already parted.
            ASSERT_EQ(r->summary(), summary) << "round " << round << " step " << step;
            ASSERT_EQ(r->comments(), comments) << "round " << round << " step " << step;
        }
    }
}

// --- recurrence ------------------------------------------------------------

struct series_case {
    const char* name;
    const char* tz;
    const char* start;
    std::int16_t unit;
    std::int16_t count;
    int for_n;  // -1: no end
    int for_unit;
    std::vector<const char*> occurrences;  // the first ones, then "none" if the series ends
};

// Lets a failing case print its name; without this operator the test library would print the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const series_case& c)
{
    return os << c.name;
}

class SeriesOccurrences : public ::testing::TestWithParam<series_case> {};

TEST_P(SeriesOccurrences, FollowEachOtherInLocalTime)
{
    const auto& c = GetParam();
    set_tz(c.tz);
    std::unique_ptr<recurring_appointment_c> r(series(c.start, c.unit, c.count, "", c.for_n, c.for_unit));
    // One hour before the start, so the first answer must be the start itself, or none for a
    // series that has no occurrence.
    std::time_t t = at(c.start) - 3600;
    for (const char* expected : c.occurrences) {
        const std::time_t v = r->next_time(t, false);
        EXPECT_EQ(text_of(v), expected) << "after " << text_of(t);
        // The stepping oracle must give the same moment, so a wrong table entry can be told from a
        // wrong next_time.
        EXPECT_EQ(v, stepped_next_time(*r, t, false));
        if (v == 0)
            break;
        // Asking at the very second of an occurrence gives that occurrence. Only with one second
        // more does the search move on, as the next line does.
        EXPECT_EQ(r->next_time(v, false), v);
        t = v + 1;
    }
}

// Months step from the last occurrence: 31 January 1995 goes to 3 March, as February has 28 days,
// and then to 3 April. Days count from the start's time of day: 02:30 becomes 03:30 on 31 March
// 2024, when the clocks skip that hour, and is 02:30 again the next day, while the quarterly
// series stays at 03:30. The 90-minute series ends at 13:59:59, so 14:30 is out. The last argument
// names each test, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesOccurrences,
    ::testing::Values(
        series_case{"daily",
                    "UTC",
                    "1995/05/01 10:00",
                    UNIT_DAY,
                    1,
                    -1,
                    -1,
                    {"1995/05/01 10:00:00", "1995/05/02 10:00:00", "1995/05/03 10:00:00"}},
        series_case{"every_2_weeks_on_monday",
                    "UTC",
                    "1996/01/01 10:00",
                    UNIT_WEEK,
                    2,
                    -1,
                    -1,
                    {"1996/01/01 10:00:00", "1996/01/15 10:00:00", "1996/01/29 10:00:00"}},
        series_case{"monthly_from_31_january_common_year",
                    "UTC",
                    "1995/01/31 09:00",
                    UNIT_MONTH,
                    1,
                    -1,
                    -1,
                    {"1995/01/31 09:00:00", "1995/03/03 09:00:00", "1995/04/03 09:00:00", "1995/05/03 09:00:00"}},
        series_case{"yearly_from_29_february",
                    "UTC",
                    "1996/02/29 09:00",
                    UNIT_YEAR,
                    1,
                    -1,
                    -1,
                    {"1996/02/29 09:00:00", "1997/03/01 09:00:00", "1998/03/01 09:00:00"}},
        series_case{"every_day_for_7_days",
                    "UTC",
                    "1995/05/01 10:00",
                    UNIT_DAY,
                    1,
                    7,
                    UNIT_DAY,
                    {"1995/05/01 10:00:00", "1995/05/02 10:00:00", "1995/05/03 10:00:00", "1995/05/04 10:00:00",
                     "1995/05/05 10:00:00", "1995/05/06 10:00:00", "1995/05/07 10:00:00", "none"}},
        series_case{"every_90_minutes_for_4_hours",
                    "UTC",
                    "1995/05/01 10:00",
                    UNIT_MINUTE,
                    90,
                    4,
                    UNIT_HOUR,
                    {"1995/05/01 10:00:00", "1995/05/01 11:30:00", "1995/05/01 13:00:00", "none"}},
        // Days and weeks keep the local time of day across the clock changes.
        series_case{"daily_across_spring_change",
                    "Europe/Berlin",
                    "2024/03/29 09:00",
                    UNIT_DAY,
                    1,
                    -1,
                    -1,
                    {"2024/03/29 09:00:00", "2024/03/30 09:00:00", "2024/03/31 09:00:00", "2024/04/01 09:00:00"}},
        series_case{"weekly_across_autumn_change",
                    "Europe/Berlin",
                    "2024/10/21 09:00",
                    UNIT_WEEK,
                    1,
                    -1,
                    -1,
                    {"2024/10/21 09:00:00", "2024/10/28 09:00:00", "2024/11/04 09:00:00"}},
        series_case{"daily_at_a_time_missing_on_one_day",
                    "Europe/Berlin",
                    "2024/03/30 02:30",
                    UNIT_DAY,
                    1,
                    -1,
                    -1,
                    {"2024/03/30 02:30:00", "2024/03/31 03:30:00", "2024/04/01 02:30:00"}},
        // Months keep it too.
        series_case{"monthly_across_spring_change",
                    "Europe/Berlin",
                    "2024/02/15 10:00",
                    UNIT_MONTH,
                    1,
                    -1,
                    -1,
                    {"2024/02/15 10:00:00", "2024/03/15 10:00:00", "2024/04/15 10:00:00"}},
        series_case{"monthly_across_autumn_change",
                    "Europe/Berlin",
                    "2024/09/15 10:00",
                    UNIT_MONTH,
                    1,
                    -1,
                    -1,
                    {"2024/09/15 10:00:00", "2024/10/15 10:00:00", "2024/11/15 10:00:00"}},
        // A step into the gap moves the time of day, and a step over the end
        // of a month the day; later steps start from there.
        series_case{"quarterly_into_the_gap_then_over_a_month_end",
                    "Europe/Berlin",
                    "2023/12/31 02:30",
                    UNIT_MONTH,
                    3,
                    -1,
                    -1,
                    {"2023/12/31 02:30:00", "2024/03/31 03:30:00", "2024/07/01 03:30:00", "2024/10/01 03:30:00"}},
        series_case{"until_before_start", "UTC", "1995/05/01 10:00", UNIT_DAY, 1, 0, UNIT_DAY, {"none"}},
        series_case{"damaged_unit", "UTC", "1995/05/01 10:00", 6, 1, -1, -1, {"none"}},
        series_case{"damaged_count", "UTC", "1995/05/01 10:00", UNIT_DAY, 0, -1, -1, {"none"}},
        series_case{"negative_count", "UTC", "1995/05/01 10:00", UNIT_MONTH, -3, -1, -1, {"none"}}),
    [](const ::testing::TestParamInfo<series_case>& p) { return std::string(p.param.name); });

TEST(SeriesNotice, GivesTheNoticeTimeOfTheFirstOccurrenceNotBeforeT)
{
    set_tz("UTC");
    std::unique_ptr<recurring_appointment_c> r(series("1995/05/01 10:00", UNIT_DAY, 1, "", -1, -1, 1800));
    EXPECT_EQ(text_of(r->next_time(at("1995/05/01 10:00"), false)), "1995/05/01 10:00:00");
    EXPECT_EQ(text_of(r->next_time(at("1995/05/01 10:00:01"), false)), "1995/05/02 10:00:00");
    // The notice of 2 May was due at 09:30, one minute before the query, so the answer is that of
    // 3 May, although the occurrence of 2 May is still to come.
    EXPECT_EQ(text_of(r->next_time(at("1995/05/02 09:31"), true)), "1995/05/03 09:30:00");
    // The notice time, not the occurrence, must not lie after the end.
    r->set_until_value(at("1995/05/03 09:45"));
    EXPECT_EQ(text_of(r->next_time(at("1995/05/02 09:31"), true)), "1995/05/03 09:30:00");
    EXPECT_EQ(text_of(r->next_time(at("1995/05/02 10:00:01"), false)), "none");
}

TEST(SeriesOverlap, TimeThatOccursTwiceGivesTheEarlierMomentEveryTime)
{
    set_tz("Europe/Berlin");
    // A monthly and a daily series that both reach 27 October at 02:30, the hour that comes twice
    // that night, so that both ways of stepping are tried.
    std::unique_ptr<recurring_appointment_c> r(series("2024/09/27 02:30", UNIT_MONTH));
    std::unique_ptr<recurring_appointment_c> d(series("2024/10/20 02:30", UNIT_DAY, 7));
    // This is 00:30 UTC. The same clock time comes again 3600 seconds later in winter time, and
    // that later moment must not be the answer.
    const std::time_t summer = 1729989000;  // 27 October 2024, 02:30 CEST
    // One winter and one summer date, to leave mktime in either state before the questions are
    // asked.
    for (const char* before : {"2024/01/10 10:00", "2024/07/10 10:00"}) {
        at(before);  // mktime's answer for such times depends on its previous call
        EXPECT_EQ(r->next_time(at("2024/10/01 00:00"), false), summer);
        EXPECT_EQ(d->next_time(at("2024/10/21 00:00"), false), summer);
        EXPECT_EQ(stepped_next_time(*r, at("2024/10/01 00:00"), false), summer);
    }
}

// Exclusions are kept sorted, each once, go with a copy, and move with the
// series' start: by local time for days and longer units (the summer
// occurrence moves by the same hour as the winter start), by seconds for
// minutes and hours.
TEST(SeriesExclusions, AreKeptInOrderAndMoveWithTheStart)
{
    set_tz("Europe/Berlin");
    auto weekly = series("2024/03/18 10:00", UNIT_WEEK);
    // Given out of order and with one date twice; 25 March is then excluded once more. The list
    // must come out sorted, with each moment once.
    weekly->set_exclusions({at("2024/04/08 10:00"), at("2024/03/25 10:00"), at("2024/04/08 10:00")});
    weekly->exclude(at("2024/03/25 10:00"));
    EXPECT_EQ(weekly->exclusions(), (std::vector<std::time_t>{at("2024/03/25 10:00"), at("2024/04/08 10:00")}));
    EXPECT_TRUE(weekly->is_excluded(at("2024/04/08 10:00")));
    EXPECT_EQ(recurring_appointment_c(*weekly).exclusions(), weekly->exclusions());
    // The Mondays are 18 and 25 March and 1, 8 and 15 April. With 25 March excluded the search
    // from the 19th goes on to 1 April, and from 2 April it passes the 8th and gives the 15th.
    EXPECT_EQ(text_of(weekly->next_time(at("2024/03/19 00:00"), false)), "2024/04/01 10:00:00");
    EXPECT_EQ(text_of(weekly->next_time(at("2024/04/02 00:00"), false)), "2024/04/15 10:00:00");

    // The start moves by a day and an hour, and each exclusion with it: 25 March 10:00 to 26 March
    // 11:00, 8 April 10:00 to 9 April 11:00. Otherwise they would no longer meet an occurrence and
    // the skipped dates would come back.
    weekly->set_start(at("2024/03/19 11:00"));
    EXPECT_EQ(weekly->exclusions(), (std::vector<std::time_t>{at("2024/03/26 11:00"), at("2024/04/09 11:00")}));
    EXPECT_EQ(text_of(weekly->next_time(at("2024/04/02 12:00"), false)), "2024/04/16 11:00:00");

    auto hourly = series("2024/03/31 00:30", UNIT_HOUR);
    // The series runs 00:30, 01:30, 03:30, 04:30, since 02:30 does not exist that night. Moving
    // the start by 900 seconds moves the exclusion to 03:45, so the next occurrence found is
    // 04:45.
    hourly->exclude(at("2024/03/31 03:30"));  // the one after the gap
    hourly->set_start(at("2024/03/31 00:45"));
    EXPECT_EQ(text_of(hourly->exclusions().front()), "2024/03/31 03:45:00");
    EXPECT_EQ(text_of(hourly->next_time(at("2024/03/31 02:00"), false)), "2024/03/31 04:45:00");
}

TEST(SeriesEnd, DefaultEndsOfSetUntilZero)
{
    set_tz("UTC");
    const std::time_t start = at("1996/01/01 10:00");
    // The default end depends on the unit: an hour for minutes, a day for hours, 7 days for days,
    // 30 for weeks, 365 for months, none for years. One second is taken off so that an occurrence
    // exactly at the end of the span is outside: a daily series gets 7 occurrences, not 8.
    struct {
        std::int16_t unit;
        std::time_t until;
    } cases[] = {
        {UNIT_MINUTE, start + 3600 - 1},     {UNIT_HOUR, start + 86400 - 1},         {UNIT_DAY, start + 7 * 86400 - 1},
        {UNIT_WEEK, start + 30 * 86400 - 1}, {UNIT_MONTH, start + 365L * 86400 - 1}, {UNIT_YEAR, FOREVER},
    };
    for (const auto& c : cases) {
        const auto r_record = std::make_unique<recurring_appointment_c>(false);
        recurring_appointment_c& r = *r_record;
        // Start and unit come before set_until(0), because the default end is computed from both.
        r.set_start(start);
        r.set_unit(c.unit);
        r.set_until(0);
        EXPECT_EQ(r.until(), c.until) << "unit " << c.unit;
    }
    const auto r_record = std::make_unique<recurring_appointment_c>(false);
    recurring_appointment_c& r = *r_record;
    r.set_start(start);
    // Any value other than 0 is taken as it stands, here an end five seconds after the start.
    r.set_until(start + 5);
    EXPECT_EQ(r.until(), start + 5);
    // 99 years of 365 days from 1996 lead far past 2038, and the end becomes FOREVER instead of
    // wrapping round.
    r.set_for(99, UNIT_YEAR);  // beyond the largest time value
    EXPECT_EQ(r.until(), FOREVER);
}

TEST(SeriesEnd, DayAndWeekEndsCountCalendarDays)
{
    set_tz("Europe/Berlin");
    const auto r_record = std::make_unique<recurring_appointment_c>(false);
    recurring_appointment_c& r = *r_record;
    r.set_start(at("2024/03/28 10:00"));
    r.set_unit(UNIT_DAY);
    // Seven calendar days from 28 March 10:00 end one second before 4 April 10:00 local time. The
    // clocks go forward in between, so 7 times 86400 seconds would give 10:59:59 instead and let
    // in an eighth occurrence.
    r.set_for(7, UNIT_DAY);
    EXPECT_EQ(text_of(r.until()), "2024/04/04 09:59:59");
    // 3 April is the seventh day counted from 28 March, and one second after its occurrence the
    // series is over.
    EXPECT_EQ(text_of(r.next_time(at("2024/04/03 09:00"), false)), "2024/04/03 10:00:00");
    EXPECT_EQ(text_of(r.next_time(at("2024/04/03 10:00:01"), false)), "none");
    r.set_for(1, UNIT_WEEK);
    EXPECT_EQ(text_of(r.until()), "2024/04/04 09:59:59");
    // Hours stay fixed counts of seconds.
    r.set_for(24, UNIT_HOUR);
    EXPECT_EQ(text_of(r.until()), "2024/03/29 09:59:59");
    // From 30 March 10:00 the 24 hours run across the change, so the end reads 10:59:59 on the
    // clock and not 09:59:59.
    r.set_start(at("2024/03/30 10:00"));
    r.set_for(24, UNIT_HOUR);
    EXPECT_EQ(text_of(r.until()), "2024/03/31 10:59:59");
}

// A negative set_n leaves the end as a new record has it, without limit; n and u are what get_for
// must answer.
struct for_case {
    const char* tz;
    std::int16_t unit;  // the series' own unit
    int set_n;
    int set_unit;
    int n;
    int u;
};

std::ostream& operator<<(std::ostream& os, const for_case& c)
{
    return os << c.tz << " unit " << c.unit << " for " << c.set_n << " x " << c.set_unit;
}

class GetFor : public ::testing::TestWithParam<for_case> {};

TEST_P(GetFor, ReducesToTheLargestWholeUnit)
{
    const auto& c = GetParam();
    set_tz(c.tz);
    const auto r_record = std::make_unique<recurring_appointment_c>(false);
    recurring_appointment_c& r = *r_record;
    r.set_start(at("2024/03/20 10:00"));
    r.set_unit(c.unit);
    if (c.set_n >= 0)
        r.set_for(c.set_n, c.set_unit);
    // Neither -1 is an expected answer, so a result that get_for leaves unset shows as a failure.
    int n = -1, u = -1;
    r.get_for(n, u);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(u, c.u);
}

// An end is given in the largest unit that divides it: 120 minutes become 2 hours, 48 hours 2
// days, 14 days 2 weeks, and 10 days stay as they are. A monthly series that ends after 14 days
// holds no whole month and gives 0 years. Without an end the answer is FOR_EVER_COUNT in the
// series' own unit.
INSTANTIATE_TEST_SUITE_P(Cases, GetFor,
                         ::testing::Values(for_case{"UTC", UNIT_DAY, 14, UNIT_DAY, 2, UNIT_WEEK},
                                           for_case{"UTC", UNIT_WEEK, 52, UNIT_WEEK, 1, UNIT_YEAR},
                                           for_case{"UTC", UNIT_MINUTE, 120, UNIT_MINUTE, 2, UNIT_HOUR},
                                           for_case{"UTC", UNIT_HOUR, 48, UNIT_HOUR, 2, UNIT_DAY},
                                           for_case{"UTC", UNIT_MONTH, 24, UNIT_MONTH, 2, UNIT_YEAR},
                                           for_case{"UTC", UNIT_MONTH, 14, UNIT_DAY, 0, UNIT_YEAR},
                                           for_case{"UTC", UNIT_MINUTE, 1, UNIT_YEAR, 1, UNIT_YEAR},
                                           for_case{"UTC", UNIT_DAY, 365, UNIT_DAY, 1, UNIT_YEAR},
                                           for_case{"UTC", UNIT_DAY, 10, UNIT_DAY, 10, UNIT_DAY},
                                           for_case{"UTC", UNIT_MONTH, 5, UNIT_MONTH, 5, UNIT_MONTH},
                                           for_case{"UTC", UNIT_YEAR, -1, 0, FOR_EVER_COUNT, UNIT_YEAR},
                                           for_case{"UTC", UNIT_DAY, -1, 0, FOR_EVER_COUNT, UNIT_DAY},
                                           // Across the spring change: days and weeks count calendar days.
                                           for_case{"Europe/Berlin", UNIT_DAY, 14, UNIT_DAY, 2, UNIT_WEEK},
                                           for_case{"Europe/Berlin", UNIT_WEEK, 3, UNIT_WEEK, 3, UNIT_WEEK},
                                           for_case{"Europe/Berlin", UNIT_DAY, 1, UNIT_YEAR, 1, UNIT_YEAR},
                                           for_case{"Europe/Berlin", UNIT_HOUR, 48, UNIT_HOUR, 2, UNIT_DAY}));

// An end by count: the until on the n-th occurrence, excluded ones
// counted, each weekday of a set counted, months without the nth weekday
// passed; the day-of-month series keep their own rule (a 29 February
// steps to 1 March in the years without one).
struct count_case {
    const char* name;
    const char* tz;
    const char* start;
    std::int16_t unit;
    std::int16_t count;
    std::int32_t ends_after;
    const char* last;  // the until
    // One bit for each weekday beginning with Monday: 1 is Monday, 4 Wednesday, 8 Thursday, and
    // 127 the whole week. 0 means no set.
    std::uint8_t weekdays = 0;
    // Which one of its weekday in the month: 5 is the fifth, -1 the last, 0 no such rule.
    std::int8_t nth = 0;
    // A number here, not a bit as in weekdays: 0 is Monday, 1 Tuesday, 2 Wednesday.
    std::uint8_t nth_weekday = 0;
    const char* excluded = "";
};

std::ostream& operator<<(std::ostream& os, const count_case& c)
{
    return os << c.name;
}

class EndsAfter : public ::testing::TestWithParam<count_case> {};

TEST_P(EndsAfter, PutsTheUntilOnTheLastOccurrence)
{
    const count_case& c = GetParam();
    set_tz(c.tz);
    auto r = series(c.start, c.unit, c.count);
    // An empty text means that nothing is excluded. at is called for real dates only.
    if (*c.excluded)
        r->exclude(at(c.excluded));
    r->set_weekdays(c.weekdays);
    r->set_nth_weekday(c.nth, c.nth_weekday);
    // Set after the rule is complete, so the until is worked out once from the whole rule; later
    // changes to the rule are the subject of a test of their own.
    r->set_ends_after(c.ends_after);
    EXPECT_EQ(r->ends_after(), c.ends_after);
    EXPECT_EQ(text_of(r->until()), c.last);
    // The last occurrence is found; none after it.
    if (r->until() != FOREVER) {
        EXPECT_EQ(r->next_time(r->until(), false), r->until());
        EXPECT_EQ(r->next_time(r->until() + 1, false), 0);
    }
}

// Monday and Thursday from Thursday 21 March give the 21st, 25th, 28th and 1 April as the fourth.
// A start that is not on the set's weekday does not count: from Monday 1 January 1996 the
// Wednesdays are the 3rd and the 10th. Fifth Wednesdays of 2024 fall on 31 January, 29 May and 31
// July, the months between having four. Counts that cannot be reached end at 2038/01/19 03:14:07.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndsAfter,
    ::testing::Values(
        count_case{"DailyOverTheSpringChange", "Europe/Berlin", "2024/03/29 10:00", UNIT_DAY, 1, 4,
                   "2024/04/01 10:00:00"},
        count_case{"WeeklyOverTheSpringChange", "America/New_York", "2024/03/03 09:00", UNIT_WEEK, 1, 3,
                   "2024/03/17 09:00:00"},
        count_case{"FortnightlyOverTheAutumnChange", "America/New_York", "2024/10/20 09:00", UNIT_WEEK, 2, 2,
                   "2024/11/03 09:00:00"},
        count_case{"HourlyOverTheGap", "Europe/Berlin", "2024/03/31 00:30", UNIT_HOUR, 1, 4, "2024/03/31 04:30:00"},
        count_case{"MonthlyOverTheChange", "America/New_York", "2024/02/10 09:00", UNIT_MONTH, 1, 2,
                   "2024/03/10 09:00:00"},
        count_case{"AnExcludedOccurrenceCounts", "UTC", "1996/01/01 09:00", UNIT_DAY, 1, 3, "1996/01/03 09:00:00", 0, 0,
                   0, "1996/01/02 09:00"},
        count_case{"TwentyNinthOfFebruary", "Europe/Berlin", "2024/02/29 10:00", UNIT_YEAR, 1, 3,
                   "2026/03/01 10:00:00"},
        count_case{"ThirtyFirstOfTheMonth", "UTC", "2024/01/31 10:00", UNIT_MONTH, 1, 3, "2024/04/02 10:00:00"},
        count_case{"MondayAndThursday", "Europe/Berlin", "2024/03/21 10:00", UNIT_WEEK, 1, 4, "2024/04/01 10:00:00",
                   1 | 8},
        count_case{"StartOnAnotherWeekday", "UTC", "1996/01/01 09:00", UNIT_WEEK, 1, 2, "1996/01/10 09:00:00", 4},
        count_case{"FifthWednesday", "UTC", "2024/01/31 10:00", UNIT_MONTH, 1, 3, "2024/07/31 10:00:00", 0, 5, 2},
        count_case{"LastMondayOfMay", "Europe/Berlin", "2024/05/27 09:00", UNIT_YEAR, 1, 3, "2026/05/25 09:00:00", 0,
                   -1, 0},
        count_case{"BeyondTheLargestTime", "UTC", "2024/01/01 10:00", UNIT_MINUTE, 30, 2000000000,
                   "2038/01/19 03:14:07"},
        count_case{"DaysBeyondTheLargestTime", "UTC", "2024/01/01 10:00", UNIT_DAY, 1, 100000, "2038/01/19 03:14:07"},
        count_case{"WeekdaysBeyondTheLargestTime", "UTC", "2024/01/01 10:00", UNIT_WEEK, 1, 100000,
                   "2038/01/19 03:14:07", 127}),
    [](const ::testing::TestParamInfo<count_case>& p) { return std::string(p.param.name); });

// The count holds through changes of the rule and the start; an explicit
// end replaces it, 0 leaves the until alone.
TEST(SeriesEnd, ACountKeepsItsEndThroughChanges)
{
    set_tz("Europe/Berlin");
    auto r = series("2024/03/25 10:00", UNIT_WEEK);
    // Three Mondays: 25 March, 1 April and 8 April. Every change below has to work the until out
    // again for three occurrences of the new rule.
    r->set_ends_after(3);
    EXPECT_EQ(text_of(r->until()), "2024/04/08 10:00:00");
    r->set_start(at("2024/03/26 11:00"));
    EXPECT_EQ(text_of(r->until()), "2024/04/09 11:00:00");
    // Every second week from 26 March gives 9 and 23 April. The same count of 2 then serves as two
    // days after the next change: 26, 28 and 30 March.
    r->set_count(2);
    EXPECT_EQ(text_of(r->until()), "2024/04/23 11:00:00");
    r->set_unit(UNIT_DAY);
    EXPECT_EQ(text_of(r->until()), "2024/03/30 11:00:00");
    r->set_unit(UNIT_WEEK);
    r->set_count(1);
    // With two weekdays each one counts: Tuesday 26 March, Friday 29 March, Tuesday 2 April.
    r->set_weekdays(2 | 16);  // Tuesday and Friday
    EXPECT_EQ(text_of(r->until()), "2024/04/02 11:00:00");
    r->set_unit(UNIT_MONTH);
    // The last Tuesdays are 26 March, 30 April and 28 May.
    r->set_nth_weekday(-1, 1);  // the last Tuesday
    EXPECT_EQ(text_of(r->until()), "2024/05/28 11:00:00");
    EXPECT_EQ(recurring_appointment_c(*r).ends_after(), 3);

    r->set_ends_after(0);
    EXPECT_EQ(text_of(r->until()), "2024/05/28 11:00:00");
    // The three ways to give an explicit end. Each has to drop the count, even when the end is
    // FOREVER.
    for (const auto& end : std::vector<std::function<void(recurring_appointment_c&)>>{
             [](recurring_appointment_c& s) { s.set_for(2, UNIT_MONTH); },
             [](recurring_appointment_c& s) { s.set_until(at("2025/01/01 00:00")); },
             [](recurring_appointment_c& s) { s.set_until_value(FOREVER); }}) {
        r->set_ends_after(3);
        end(*r);
        EXPECT_EQ(r->ends_after(), 0);
        const std::time_t until = r->until();
        // Moving the start would work the until out again if the count were still in force. Now it
        // has to stay, and the start is put back so each round begins alike.
        r->set_start(at("2024/04/02 11:00"));
        EXPECT_EQ(r->until(), until);
        r->set_start(at("2024/03/26 11:00"));
    }
}

TEST(SeriesEnd, DamagedSeriesAnswerWithoutFault)
{
    set_tz("UTC");
    const auto r_record = std::make_unique<recurring_appointment_c>(false);
    recurring_appointment_c& r = *r_record;
    r.set_start(at("1996/01/01 10:00"));
    // A unit outside the known ones together with a count of 0, such as damaged data could bring
    // in. The calls below must answer quietly rather than divide by zero or read past a table.
    r.set_unit(9);
    r.set_count(0);
    r.set_for(3, UNIT_DAY);
    int n = -1, u = -1;
    r.get_for(n, u);
    // For an unknown unit get_for gives 0 and hands the unit back as it is, although the end was
    // set in days.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(u, 9);
    const std::time_t until = r.until();
    r.set_until(0);  // no default end for an unknown unit
    EXPECT_EQ(r.until(), until);
    // A length in an unknown unit leaves the end as it was.
    r.set_for(3, 12);
    EXPECT_EQ(r.until(), until);
    EXPECT_EQ(r.next_time(at("1995/01/01 10:00"), false), 0);
    EXPECT_STREQ(recurring_appointment_c::unit_name(9), "");
    EXPECT_EQ(recurring_appointment_c::unit_seconds(-1), 0);
    // An end far from what set_for makes still fits the editor's count.
    r.set_unit(UNIT_MINUTE);
    // One second before FOREVER is a real end. From 1996 it is some 22 million minutes away, and
    // that count must stay below FOR_EVER_COUNT or it would be read as a series without end.
    r.set_until_value(FOREVER - 1);
    r.get_for(n, u);
    EXPECT_LT(n, FOR_EVER_COUNT);
}

// Minutes, hours, months and years end a series after their nominal
// lengths (a month 30 days, a year 365), whatever the calendar says.
TEST(SetFor, NominalUnitsEndTheSeriesAfterTheirLength)
{
    set_tz("Europe/Berlin");
    struct nominal_case {
        int n;
        int unit;
        const char* until;
    };
    // All from 10:00 on 20 March 2024 and one second short of the full length: 90 minutes lead to
    // 11:30, so the end is 11:29:59. Thirty days cross the change to summer time, which makes
    // 10:00 read as 11:00.
    const nominal_case cases[] = {
        {90, UNIT_MINUTE, "2024/03/20 11:29:59"},
        {30, UNIT_HOUR, "2024/03/21 15:59:59"},
        {1, UNIT_MONTH, "2024/04/19 10:59:59"},  // 30 days, the clocks went forward
        {1, UNIT_YEAR, "2025/03/20 09:59:59"},   // 365 days
    };
    for (const nominal_case& c : cases) {
        const auto r = std::make_unique<recurring_appointment_c>(false);
        r->set_start(at("2024/03/20 10:00"));
        // The unit passed here is that of the length only. The series itself keeps the yearly unit
        // it was made with.
        r->set_for(c.n, c.unit);
        EXPECT_EQ(r->until(), at(c.until)) << c.n << " x unit " << c.unit;
    }
}

// A hold looks at the zone once, on the first sync inside it; the zone
// changed inside is seen at the first sync after the last hold ends.
TEST(ZoneHold, LooksOnceUntilTheLastHoldEnds)
{
    set_tz("UTC");
    // Brings the stored zone up to date first, so g0 belongs to UTC and any later increase comes
    // from this test.
    local_zone::sync();
    const unsigned g0 = local_zone::generation();
    {
        // The scopes decide this test: a hold ends with its block, and the inner one ends while
        // the outer still stands.
        const local_zone::hold_t outer;
        set_tz("Europe/Berlin");
        local_zone::sync();
        const unsigned g1 = local_zone::generation();
        EXPECT_GT(g1, g0);  // the first sync inside looks
        EXPECT_EQ(local_zone::to_local(0), 3600);
        {
            const local_zone::hold_t inner;
            set_tz("America/New_York");
            // The zone is New York by now, but the hold has had its one look, so neither this sync
            // nor the one after the inner block may see it.
            local_zone::sync();
        }
        local_zone::sync();
        EXPECT_EQ(local_zone::generation(), g1);
        EXPECT_EQ(local_zone::to_local(0), 3600);
    }
    local_zone::sync();
    // Two changes have been taken in since g0, Berlin inside the hold and New York after it. Time
    // 0 then reads five hours behind UTC.
    EXPECT_GT(local_zone::generation(), g0 + 1);
    EXPECT_EQ(local_zone::to_local(0), -5 * 3600);
    // Leaves the process in UTC, with the stored zone matching it.
    set_tz("UTC");
    local_zone::sync();
    EXPECT_EQ(local_zone::to_local(0), 0);
}

// Near a change from_local keeps make_time's answers; asked again, and
// after the zone changed, it still answers as make_time does.
TEST(ZoneNearChange, FromLocalAnswersAsMakeTimeAgainAndInAnotherZone)
{
    // The hour skipped and the hour repeated in Berlin and New York, with the seconds next to
    // them, the day left out in Apia at the end of 2011, the half hour repeated on Lord Howe, and
    // a noon away from the change.
    struct case_t {
        const char* local;  // near a change in one of the zones
    } const cases[] = {
        {"2020/03/29 02:30:00"}, {"2020/03/29 01:59:59"}, {"2020/03/29 03:00:00"}, {"2020/10/25 02:30:00"},
        {"2020/10/25 03:00:00"}, {"2020/03/08 02:30:00"}, {"2020/11/01 01:30:00"}, {"2020/03/28 12:00:00"},
        {"2011/12/30 12:00:00"}, {"2020/04/05 01:45:00"},
    };
    std::vector<std::int64_t> locals;
    for (const case_t& c : cases) {
        std::tm f{};
        ASSERT_EQ(std::sscanf(c.local, "%d/%d/%d %d:%d:%d", &f.tm_year, &f.tm_mon, &f.tm_mday, &f.tm_hour, &f.tm_min,
                              &f.tm_sec),
                  6);
        // A tm counts its years from 1900 and its months from 0.
        f.tm_year -= 1900;
        f.tm_mon -= 1;
        // Kept as seconds of the written date and time without any zone, so the same values can be
        // asked of each zone in turn.
        locals.push_back(civil_seconds(f));
    }
    // Berlin stands first and last, so answers found for it must be right again after three other
    // zones came between.
    for (const char* zone :
         {"Europe/Berlin", "America/New_York", "Pacific/Apia", "Australia/Lord_Howe", "Europe/Berlin"}) {
        set_tz(zone);
        local_zone::sync();
        // The second round asks the same times again with the zone unchanged, where an answer kept
        // from the first must not differ.
        for (int round = 0; round < 2; ++round) {
            for (const std::int64_t local : locals)
                EXPECT_EQ(local_zone::from_local(local), local_zone::make_time(civil_fields(local)))
                    << zone << " " << local << " round " << round;
        }
    }
    set_tz("UTC");
    local_zone::sync();
}

// The closed forms against stepping from start, in zones with odd changes:
// half-hour shifts, changes at midnight, a day skipped.
class SteppedAgreement : public ::testing::TestWithParam<const char*> {};

TEST_P(SteppedAgreement, NextTimeEqualsSteppingFromStart)
{
    set_tz(GetParam());
    std::mt19937 rng(20240331);
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    // Read after the zone is set, as at depends on it. The six years include the day that Apia
    // skipped.
    const std::time_t from = at("2008/01/01 00:00"), to = at("2014/01/01 00:00");
    for (int i = 0; i < 250; ++i) {
        const auto r_record = std::make_unique<recurring_appointment_c>(false);
        recurring_appointment_c& r = *r_record;
        const auto unit = static_cast<std::int16_t>(pick(UNIT_MINUTE, UNIT_YEAR));
        r.set_unit(unit);
        // Minutes and hours take counts of 7 or more to keep the stepping short: 20 days in steps
        // of 7 minutes are about 4100 steps, in steps of 1 minute 28800.
        r.set_count(static_cast<std::int16_t>(unit <= UNIT_HOUR ? pick(7, 90) : pick(1, 3)));
        // Starts on round quarter hours, often at night and at month ends.
        std::time_t start = from + pick(0, (to - from) / 900) * 900;
        // About a third of the starts move to a day from 28 to 31 and an hour from 0 to 3, where
        // month ends and clock changes meet. make_time turns a day the month lacks into one of the
        // next month.
        if (pick(0, 2) == 0) {
            std::tm f{};
            localtime_r(&start, &f);
            f.tm_mday = static_cast<int>(pick(28, 31));
            f.tm_hour = static_cast<int>(pick(0, 3));
            start = local_zone::make_time(f);
        }
        r.set_start(start);
        // Leads of 0, 30, 60 or 90 minutes, so some notice times fall on the other side of a clock
        // change than their occurrence.
        r.set_notice_lead(static_cast<std::int32_t>(pick(0, 3) * 1800));
        // Half the series get an end up to three years after the start. Queries reach up to five
        // years ahead for days and longer units, so some of them lie past it.
        if (pick(0, 1))
            r.set_until_value(start + pick(0, 3L * 365 * 86400));
        const long span = unit <= UNIT_HOUR ? 20L * 86400 : 5L * 365 * 86400;
        for (int j = 0; j < 10; ++j) {
            // Begins a day before the start, so the search is also tried where the first
            // occurrence is the answer.
            const std::time_t t = start + pick(-86400, span);
            const bool notice = pick(0, 1) == 1;
            // Stops at the first difference; the message names everything needed to build the
            // series again except its end and lead.
            ASSERT_EQ(r.next_time(t, notice), stepped_next_time(r, t, notice))
                << GetParam() << " unit " << unit << " count " << r.count() << " start " << text_of(start) << " t "
                << text_of(t) << " notice " << notice;
        }
    }
}

// Lord Howe shifts by half an hour, Sao Paulo changed at midnight, Apia left out a day, and
// Kolkata and UTC have no change in these years.
INSTANTIATE_TEST_SUITE_P(Zones, SteppedAgreement,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                                           "America/Sao_Paulo", "Pacific/Apia", "Asia/Kolkata"));

}  // namespace
