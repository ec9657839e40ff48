// All-day records: their occurrences at local midnight (or a date's first
// moment), their ends on whole dates and their notices at 09:00 of the date
// less the lead, in every search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/local_zone.h"
#include "model_env.h"

namespace {

// Holds all-day records to local calendar rules in zones whose clocks change, so that a day of 23
// or 25 hours still counts as one date. The table tests build one record, put it in a book, ask
// for occurrences or notices and compare the answers as local text. The random test fills a book
// with drawn records and compares its notices with a reference reckoned from plain date fields.
// The tests set the zone before they turn a date into a moment, because the same text means
// another moment in another zone. The book keeps search state, so a walk begins with reset_search
// and passes the moment found last.
constexpr std::int32_t DAY = 86400;

// An all-day record of `days` dates from the midnight of a local date.
template <class R>
R& make_all_day(R& r, const char* date, int days, std::int32_t lead = 0)
{
    r.set_start(at(date));
    // The length is given as 86400 seconds a date, yet the end has to fall on a date. Three dates
    // from 7 March 2026 in New York are 259200 seconds here, while the span expected up to 10
    // March lasts 71 hours.
    r.set_duration(days * DAY);
    r.set_notice_lead(lead);
    r.set_all_day(true);
    return r;
}

// The caller owns the result and can still change it, as the weekday and exclusion tests do,
// before a book takes it over. The make_all_day call sets start, length and lead once more and
// raises the flag.
std::unique_ptr<recurring_appointment_c> all_day_series(const char* date, std::int16_t unit, std::int16_t count = 1,
                                                        int days = 1, std::int32_t lead = 0)
{
    auto r = series(date, unit, count, "series", -1, -1, lead);
    make_all_day(*r, date, days, lead);
    return r;
}

// "start - end" of the occurrences from `from` on, as the book's search
// finds them.
std::vector<std::string> spans(calendar_c& book, const char* from, int count)
{
    std::vector<std::string> out;
    // Drops what an earlier search left in the book, so that the walk depends on `from` alone.
    book.reset_search();
    std::time_t t = at(from), when = 0;
    while (out.size() < static_cast<std::size_t>(count)) {
        const appointment_c* r = book.find_next(t, when, false);
        // A search that runs dry gives a shorter list, which then fails the comparison instead of
        // looping for ever.
        if (!r)
            break;
        // The end is asked for the occurrence found, not for the record's start, because the
        // length in seconds depends on the date: 29 March 2026 in Berlin ends after 23 hours.
        out.push_back(text_of(when) + " - " + text_of(occurrence_end(*r, when)));
        // The next search starts at the very moment just found. The book's search state is what
        // makes it go on to the following occurrence rather than return this one again.
        t = when;
    }
    return out;
}

// One row of the span table. The number of texts in `expected` is also the number of occurrences
// asked for, so a row can stop wherever its point is made.
struct span_case_t {
    const char* name;
    const char* zone;
    const char* start;
    std::int16_t unit;
    // A bit mask, 0 where the series has no choice of weekdays. The row with 0x48 sets bits 3 and
    // 6, and its dates are Thursday 1, Sunday 4 and Thursday 8 November 2018.
    std::uint8_t weekdays;
    int days;
    // May lie after the start, which skips the first occurrences: the Berlin spring row starts on
    // 22 March, is asked from the 23rd and answers with the 29th.
    const char* from;
    std::vector<std::string> expected;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const span_case_t& c)
{
    return os << c.name;
}

class AllDaySpans : public ::testing::TestWithParam<span_case_t> {};

TEST_P(AllDaySpans, OccurOnMidnightsAndEndOnWholeDates)
{
    const span_case_t& c = GetParam();
    set_tz(c.zone);
    calendar_c book(false);
    auto r = all_day_series(c.start, c.unit, 1, c.days);
    // Has to come before the add, since the move leaves `r` empty.
    r->set_weekdays(c.weekdays);
    book.repeating.add(std::move(r));
    EXPECT_EQ(spans(book, c.from, static_cast<int>(c.expected.size())), c.expected);
}

// The lambda at the end turns the row's name into the test's name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    HardCases, AllDaySpans,
    ::testing::Values(
        // The spring day has 23 hours, the autumn one 25.
        span_case_t{"WeeklyOverSpringInBerlin",
                    "Europe/Berlin",
                    "2026/03/22 00:00",
                    UNIT_WEEK,
                    0,
                    1,
                    "2026/03/23 00:00",
                    {"2026/03/29 00:00:00 - 2026/03/30 00:00:00", "2026/04/05 00:00:00 - 2026/04/06 00:00:00"}},
        span_case_t{"WeeklyOverAutumnInBerlin",
                    "Europe/Berlin",
                    "2026/03/22 00:00",
                    UNIT_WEEK,
                    0,
                    1,
                    "2026/10/20 00:00",
                    {"2026/10/25 00:00:00 - 2026/10/26 00:00:00"}},
        // Three dates across the change: still ends at midnight.
        span_case_t{"ThreeDaysOverSpringInNewYork",
                    "America/New_York",
                    "2026/03/07 00:00",
                    UNIT_YEAR,
                    0,
                    3,
                    "2026/03/01 00:00",
                    {"2026/03/07 00:00:00 - 2026/03/10 00:00:00"}},
        // Midnight of 4 November 2018 never came: the day began at 01:00.
        span_case_t{"DailyOverAMissingMidnight",
                    "America/Sao_Paulo",
                    "2018/11/03 00:00",
                    UNIT_DAY,
                    0,
                    1,
                    "2018/11/03 00:00",
                    {"2018/11/03 00:00:00 - 2018/11/04 01:00:00", "2018/11/04 01:00:00 - 2018/11/05 00:00:00",
                     "2018/11/05 00:00:00 - 2018/11/06 00:00:00"}},
        // Begun on that day, at its first moment: the next dates at midnight.
        span_case_t{"DailyBegunOnAMissingMidnight",
                    "America/Sao_Paulo",
                    "2018/11/04 01:00",
                    UNIT_DAY,
                    0,
                    1,
                    "2018/11/04 00:00",
                    {"2018/11/04 01:00:00 - 2018/11/05 00:00:00", "2018/11/05 00:00:00 - 2018/11/06 00:00:00"}},
        span_case_t{"SundaysAndWednesdaysOverAMissingMidnight",
                    "America/Sao_Paulo",
                    "2018/10/31 00:00",
                    UNIT_WEEK,
                    0x48,  // Thursday, Sunday
                    1,
                    "2018/11/01 00:00",
                    {"2018/11/01 00:00:00 - 2018/11/02 00:00:00", "2018/11/04 01:00:00 - 2018/11/05 00:00:00",
                     "2018/11/08 00:00:00 - 2018/11/09 00:00:00"}},
        // Beirut's clocks go forward at midnight on the last Sunday of
        // March: the month step on that date lands on 01:00, the next month
        // is on midnight again.
        span_case_t{"MonthlyOverAMissingMidnightInBeirut",
                    "Asia/Beirut",
                    "2027/01/28 00:00",
                    UNIT_MONTH,
                    0,
                    1,
                    "2027/02/01 00:00",
                    {"2027/02/28 00:00:00 - 2027/03/01 00:00:00", "2027/03/28 01:00:00 - 2027/03/29 00:00:00",
                     "2027/04/28 00:00:00 - 2027/04/29 00:00:00"}},
        span_case_t{"MonthlyBegunOnAMissingMidnightInBeirut",
                    "Asia/Beirut",
                    "2027/03/28 01:00",
                    UNIT_MONTH,
                    0,
                    1,
                    "2027/03/28 00:00",
                    {"2027/03/28 01:00:00 - 2027/03/29 00:00:00", "2027/04/28 00:00:00 - 2027/04/29 00:00:00"}}),
    [](const auto& named) { return std::string(named.param.name); });

// The flag is set on a series that steps by the clock, and the record has to behave as a timed one
// until its unit is changed to days.
TEST(AllDay, SeriesOfMinutesAndHoursAreNeverAllDay)
{
    set_tz("Europe/Berlin");
    for (const std::int16_t unit : {UNIT_MINUTE, UNIT_HOUR}) {
        auto r = all_day_series("2026/03/28 00:00", unit, 90, 1, 0);
        EXPECT_FALSE(r->all_day());
        EXPECT_EQ(r->days(), 0);
        // Asked a minute after the start, so the answer is the first step. 90 minutes give 01:30.
        // 90 hours are 3 days and 18 hours, and the hour skipped on 29 March moves the clock
        // reading from 18:00 to 19:00.
        EXPECT_EQ(text_of(r->next_time(at("2026/03/28 00:01"), false)),
                  unit == UNIT_MINUTE ? "2026/03/28 01:30:00" : "2026/03/31 19:00:00");
        // A timed record ends after its seconds. From midnight on 29 March, 86400 seconds reach
        // 01:00 on the 30th, where an all-day record would have ended at midnight.
        EXPECT_EQ(occurrence_end(*r, at("2026/03/29 00:00")) - at("2026/03/29 00:00"), DAY);
        // With no lead, the notice of a timed record is its start, not 09:00.
        EXPECT_EQ(r->next_time(at("2026/03/28 00:00"), true), at("2026/03/28 00:00"));
        // The flag is kept: as a series of days the record is all-day again.
        r->set_unit(UNIT_DAY);
        EXPECT_TRUE(r->all_day());
    }
}

// One row of the notice table. `expected` is the first notice at or after `from`, or "none" when
// the record has no more.
struct notice_case_t {
    const char* name;
    const char* zone;
    bool recurring;
    std::int32_t lead;
    const char* date;
    const char* from;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const notice_case_t& c)
{
    return os << c.name;
}

class AllDayNotices : public ::testing::TestWithParam<notice_case_t> {};

// The record's next_time, the book's search and, for a series, its next
// notice after one found (the search's own step) agree.
TEST_P(AllDayNotices, AtNineLessTheLead)
{
    const notice_case_t& c = GetParam();
    set_tz(c.zone);
    calendar_c book(false);
    // The book owns the record in both branches; this pointer only looks at it and stays good as
    // long as the book does.
    const appointment_c* r = nullptr;
    if (c.recurring) {
        r = added(book.repeating, all_day_series(c.date, UNIT_DAY, 7, 1, c.lead));
    } else {
        auto one = std::make_unique<one_time_appointment_c>(false);
        make_all_day(*one, c.date, 1, c.lead);
        r = added(book.onetime, std::move(one));
    }
    EXPECT_EQ(text_of(r->next_time(at(c.from), true)), c.expected);
    std::time_t when = 0;
    book.reset_search();
    const bool found = book.find_next(at(c.from), when, true) != nullptr;
    // `when` is read only after a hit; with no record found the text is written out here.
    EXPECT_EQ(found ? text_of(when) : "none", c.expected);
    if (found) {
        // The notice windows tell the occurrence by its notice.
        const std::time_t occurrence = occurrence_of_notice(*r, when);
        // An occurrence is its own next occurrence, which proves that the moment traced back from
        // the notice is a real one. For the notice at 09:00 on 29 March with a day's lead, that is
        // midnight on the 30th.
        EXPECT_EQ(r->next_time(occurrence, false), occurrence);
        EXPECT_EQ(notice_moment(*r, occurrence), when);
    }
    if (c.recurring) {
        // A week later, at the same local time.
        std::time_t next = 0;
        // No reset here: the search goes on from the notice just found, so this tests its own step
        // and not a fresh start.
        ASSERT_TRUE(book.find_next(when, next, true));
        EXPECT_EQ(local_format(next, "%H:%M"), local_format(when, "%H:%M"));
        // Compared in local seconds, because real time differs over a change of clocks: from 09:00
        // on 28 March to 09:00 on 4 April 2026 Berlin passes 167 hours, not 168.
        EXPECT_EQ(local_zone::to_local(next) - local_zone::to_local(when), 7 * DAY);
    }
}

// The lead is taken off the clock reading, not off elapsed time. On 1 November 2026 New York
// repeats an hour, so nine elapsed hours before 09:00 would be 01:00, while the row expects
// midnight.
INSTANTIATE_TEST_SUITE_P(HardCases, AllDayNotices,
                         ::testing::Values(notice_case_t{"NoLead", "Europe/Berlin", false, 0, "2026/06/10 00:00",
                                                         "2026/06/01 00:00", "2026/06/10 09:00:00"},
                                           notice_case_t{"HalfAnHour", "Europe/Berlin", false, 1800, "2026/06/10 00:00",
                                                         "2026/06/01 00:00", "2026/06/10 08:30:00"},
                                           // A day is the day before at nine, also over the change of clocks.
                                           notice_case_t{"ADayOverSpring", "Europe/Berlin", false, DAY,
                                                         "2026/03/30 00:00", "2026/03/01 00:00", "2026/03/29 09:00:00"},
                                           notice_case_t{"ADayOnSpringDay", "Europe/Berlin", true, DAY,
                                                         "2026/03/29 00:00", "2026/03/01 00:00", "2026/03/28 09:00:00"},
                                           notice_case_t{"NineHoursIsMidnight", "America/New_York", true, 9 * 3600,
                                                         "2026/11/01 00:00", "2026/10/01 00:00", "2026/11/01 00:00:00"},
                                           // Asked for after the notice but before the day: the next one.
                                           notice_case_t{"PassedNotice", "America/New_York", true, 1800,
                                                         "2026/11/01 00:00", "2026/11/01 08:31", "2026/11/08 08:30:00"},
                                           notice_case_t{"PassedOneTime", "America/New_York", false, 1800,
                                                         "2026/11/01 00:00", "2026/11/01 08:31", "none"},
                                           notice_case_t{"MissingMidnight", "America/Sao_Paulo", true, 0,
                                                         "2018/11/04 01:00", "2018/11/01 00:00",
                                                         "2018/11/04 09:00:00"}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(AllDay, NoNoticeAndExclusionsHoldInNoticeMode)
{
    set_tz("Europe/Berlin");
    auto r = all_day_series("2026/03/27 00:00", UNIT_DAY, 1, 1, 1800);
    // An exclusion names the occurrence, here the midnight of the date, and has to silence that
    // date's notice too. The search from 08:31 on the 28th has just missed that day's 08:30, skips
    // the 29th and lands on the 30th.
    r->exclude(at("2026/03/29 00:00"));
    EXPECT_EQ(text_of(r->next_time(at("2026/03/28 08:31"), true)), "2026/03/30 08:30:00");
    r->set_no_notice(true);
    EXPECT_EQ(r->next_time(at("2026/03/28 00:00"), true), 0);
}

// The reference: a series' dates by calendar arithmetic on mktime's
// fields, each date's notice at 09:00 less the lead in local time.
struct drawn_t {
    // Ties a notice found in the book to the drawn record. The summaries r0 to r11 are unique
    // within a seed, which the lookups below rely on.
    std::string summary;
    bool recurring;
    int year, month, day;
    std::int16_t unit, count;
    // Split by the reference into whole dates and a rest: 2 * DAY + 1800 goes two dates back and
    // half an hour before nine, so 08:30.
    std::int32_t lead;
};

std::vector<std::pair<std::time_t, std::string>> reference_notices(const std::vector<drawn_t>& records,
                                                                   std::time_t from, std::time_t to)
{
    std::vector<std::pair<std::time_t, std::string>> out;
    for (const drawn_t& d : records) {
        // 400 steps are enough for the densest series: daily from 1 March 2026 with a lead of
        // seven days passes 1 February 2027 after 344 steps.
        for (int k = 0; k < 400; ++k) {
            // Reckoned afresh from the start for every step, so no error can add up. The fields
            // may run out of range, such as day 40 or month 14, and are normalised when the moment
            // is made.
            int y = d.year, m = d.month, day = d.day;
            if (d.recurring) {
                switch (d.unit) {
                case UNIT_DAY: day += k * d.count; break;
                case UNIT_WEEK: day += 7 * k * d.count; break;
                case UNIT_MONTH: m += k * d.count; break;
                default: y += k * d.count; break;
                }
            } else if (k > 0) {
                break;
            }
            // Whole days back by the date, the rest by the clock.
            const std::time_t notice = local_moment(y, m, day - d.lead / DAY, 9, -(d.lead % DAY) / 60);
            // The notices of one record rise with k, so the first one past `to` ends it. Those
            // before `from` are merely skipped, as later steps may still fall inside.
            if (notice > to)
                break;
            if (notice >= from)
                out.emplace_back(notice, d.summary);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class AllDayReference : public ::testing::TestWithParam<const char*> {};

TEST_P(AllDayReference, RandomRecordsAcrossChangesOfClocks)
{
    set_tz(GetParam());
    // Leads whose notice never falls into the hours the clocks change.
    const std::int32_t leads[] = {0, 1800, 3600, 9 * 3600, DAY, 2 * DAY + 1800, 7 * DAY};
    const std::int16_t units[] = {UNIT_DAY, UNIT_WEEK, UNIT_MONTH, UNIT_YEAR};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        // Plain remainders of the generator, whose sequence the C++ standard fixes, make a seed
        // draw the same records on any platform; the library's distributions do not promise that.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        calendar_c book(false);
        std::vector<drawn_t> drawn;
        for (int i = 0; i < 12; ++i) {
            // Near both changes of 2026; days up to the 28th keep months plain.
            drawn_t d{"r" + std::to_string(i),
                      pick(3) != 0,
                      2026,
                      pick(2) == 0 ? 3 : 10,
                      1 + pick(28),
                      units[pick(4)],
                      static_cast<std::int16_t>(1 + pick(3)),
                      leads[pick(7)]};
            char date[32];
            std::snprintf(date, sizeof date, "%d/%d/%d 00:00", d.year, d.month, d.day);
            if (d.recurring) {
                // The length of one to three dates is not kept in `drawn`, because a notice hangs
                // on the first date alone.
                auto r = all_day_series(date, d.unit, d.count, 1 + pick(3), d.lead);
                r->set_summary(d.summary);
                book.repeating.add(std::move(r));
            } else {
                auto r = std::make_unique<one_time_appointment_c>(false);
                make_all_day(*r, date, 1 + pick(3), d.lead);
                r->set_summary(d.summary);
                book.onetime.add(std::move(r));
            }
            drawn.push_back(d);
        }
        // The earliest notice possible is that of 1 March with seven days' lead, 22 February at
        // 09:00, so the range starts before them all.
        const std::time_t from = at("2026/02/20 00:00"), to = at("2027/02/01 00:00");
        std::vector<std::pair<std::time_t, std::string>> got;
        book.reset_search();
        std::time_t t = from, when = 0;
        while (const appointment_c* r = book.find_next(t, when, true)) {
            if (when > to)
                break;
            got.emplace_back(when, std::string(r->summary()));
            t = when;
        }
        // Records with a notice at the same moment come in the book's order, while the reference
        // orders them by summary; sorting both makes them comparable.
        std::sort(got.begin(), got.end());
        const auto expected = reference_notices(drawn, from, to);
        ASSERT_EQ(got, expected) << GetParam() << " seed " << seed;
        // Each record's own next notice from random moments.
        for (int i = 0; i < 40; ++i) {
            const std::time_t probe = from + static_cast<std::time_t>(random() % static_cast<unsigned>(to - from));
            for (const drawn_t& d : drawn) {
                // `expected` is sorted by moment, so the first match at or after the probe is the
                // record's next notice.
                std::time_t want = 0;
                for (const auto& [moment, summary] : expected)
                    if (summary == d.summary && moment >= probe) {
                        want = moment;
                        break;
                    }
                const appointment_c* r = nullptr;
                for (const auto& held : book.onetime.records())
                    if (held->summary() == d.summary)
                        r = held.get();
                for (const auto& held : book.repeating.records())
                    if (held->summary() == d.summary)
                        r = held.get();
                ASSERT_NE(r, nullptr);
                // Zero means no further notice within the range. A series may still have one after
                // `to`, which the reference does not know, so nothing is compared then.
                if (want != 0) {
                    EXPECT_EQ(text_of(r->next_time(probe, true)), text_of(want))
                        << GetParam() << " seed " << seed << " " << d.summary << " from " << text_of(probe);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, AllDayReference, ::testing::Values("Europe/Berlin", "America/New_York"));

}  // namespace
