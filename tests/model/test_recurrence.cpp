// Month and year series far from their start: the search goes over the
// occurrences that keep their local fields without stepping through them,
// so it is checked against plain stepping from start over random series in
// zones with odd changes, and on a table of the cases where the fields
// change (a month's end, a gap in local time); the zone's gaps, which that
// search relies on; and next_after, which steps a series on by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "model/local_zone.h"
#include "model/recurrence.h"
#include "model/model_env.h"

namespace {

// Every occurrence from start up to the first one after `last`, each the
// previous one moved in local time and read by make_time. Ends early where
// make_time gives a negative value (the series ends there).
std::vector<std::time_t> stepped_occurrences(std::time_t start, std::int16_t unit, int count, std::time_t last)
{
    std::vector<std::time_t> out{start};
    std::time_t c = start;
    while (c <= last) {
        std::tm f{};
        localtime_r(&c, &f);
        if (unit == UNIT_MONTH)
            f.tm_mon += count;
        else
            f.tm_year += count;
        c = local_zone::make_time(f);
        if (c < 0)
            break;
        out.push_back(c);
    }
    return out;
}

// The first listed occurrence c with c - lead >= t, less the lead; 0 for
// none or when that lies after until.
std::time_t first_from(const std::vector<std::time_t>& occurrences, std::time_t t, std::int32_t lead,
                       std::time_t until = FOREVER)
{
    if (t > until)
        return 0;
    for (std::time_t c : occurrences) {
        if (c - lead >= t)
            return c - lead <= until ? c - lead : 0;
    }
    return 0;
}

std::string local_seconds_text(std::int64_t local)
{
    std::tm f = civil_fields(local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &f);
    return buf;
}

std::int64_t local_seconds_of(const char* text)
{
    std::tm f{};
    EXPECT_EQ(std::sscanf(text, "%d/%d/%d %d:%d:%d", &f.tm_year, &f.tm_mon, &f.tm_mday, &f.tm_hour, &f.tm_min,
                          &f.tm_sec),
              6)
        << text;
    f.tm_year -= 1900;
    f.tm_mon -= 1;
    return civil_seconds(f);
}

class MonthJump : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { set_tz("UTC"); }
};

TEST_P(MonthJump, FarTargetsAnswerAsSteppingFromStart)
{
    set_tz(GetParam());
    std::mt19937 rng(20111230);
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    // Series end with the 32-bit time values at the latest.
    const std::time_t last_target = FOREVER;
    for (int i = 0; i < 160; ++i) {
        std::tm f{};
        f.tm_year = static_cast<int>(pick(1970, 2037) - 1900);
        f.tm_mon = static_cast<int>(pick(0, 11));
        f.tm_mday = static_cast<int>(pick(1, 31));
        // Often in the small hours, where the zones' gaps lie, and often
        // inside one or on its first second.
        const long kind = pick(0, 2);
        const long second = kind == 0 ? pick(0, 86399) : kind == 1 ? pick(0, 4 * 3600 - 1) : pick(0, 15) * 900;
        f.tm_hour = static_cast<int>(second / 3600);
        f.tm_min = static_cast<int>(second / 60 % 60);
        f.tm_sec = static_cast<int>(second % 60);
        const std::time_t start = local_zone::make_time(f);
        const auto unit = static_cast<std::int16_t>(pick(0, 1) ? UNIT_MONTH : UNIT_YEAR);
        const auto count = static_cast<std::int16_t>(pick(1, 40));
        const auto lead = static_cast<std::int32_t>(pick(0, 2) * 1800);
        const std::time_t until = pick(0, 3) ? FOREVER : static_cast<std::time_t>(start + pick(0, FOREVER - start));
        const std::vector<std::time_t> occurrences = stepped_occurrences(start, unit, count, last_target);

        const auto r_record = std::make_unique<recurring_appointment_c>(false);

        recurring_appointment_c& r = *r_record;
        r.set_start(start);
        r.set_unit(unit);
        r.set_count(count);
        r.set_notice_lead(lead);
        r.set_until_value(until);
        // Targets at, just before and just after occurrences and anywhere,
        // in random order: the record keeps what it found, a copy starts
        // afresh.
        std::vector<std::time_t> targets;
        for (int j = 0; j < 4; ++j) {
            const std::time_t c = occurrences[static_cast<std::size_t>(pick(0, long(occurrences.size()) - 1))];
            targets.push_back(static_cast<std::time_t>(c + pick(-1, 1)));
            targets.push_back(static_cast<std::time_t>(start + pick(-86400, last_target - start)));
        }
        std::shuffle(targets.begin(), targets.end(), rng);
        for (std::time_t t : targets) {
            t = std::min(t, last_target);
            const bool notice = lead > 0 && pick(0, 1) == 1;
            const std::time_t expected = first_from(occurrences, t, notice ? lead : 0, until);
            const auto fresh_record = std::make_unique<recurring_appointment_c>(r);
            const recurring_appointment_c& fresh = *fresh_record;
            const auto where = [&] {
                return std::string(GetParam()) + " start " + text_of(start) + " unit " + std::to_string(unit) +
                       " count " + std::to_string(count) + " until " + text_of(until) + " t " + text_of(t) +
                       " notice " + std::to_string(notice);
            };
            ASSERT_EQ(fresh.next_time(t, notice), expected) << "fresh, " << where();
            ASSERT_EQ(r.next_time(t, notice), expected) << "kept, " << where();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, MonthJump,
                         ::testing::Values("Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe", "Pacific/Apia",
                                           "America/St_Johns", "UTC"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

struct jump_case {
    const char* name;
    const char* tz;
    const char* start;
    std::int16_t unit;
    std::int16_t count;
    const char* target;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const jump_case& c)
{
    return os << c.name;
}

class MonthJumpCase : public ::testing::TestWithParam<jump_case> {
protected:
    void TearDown() override { set_tz("UTC"); }
};

TEST_P(MonthJumpCase, FindsTheOccurrenceAfterTheFieldsChanged)
{
    const jump_case& c = GetParam();
    set_tz(c.tz);
    std::unique_ptr<recurring_appointment_c> r(series(c.start, c.unit, c.count));
    EXPECT_EQ(text_of(r->next_time(at(c.target), false)), c.expected);
    const std::vector<std::time_t> steps = stepped_occurrences(r->start(), c.unit, c.count, at(c.target));
    EXPECT_EQ(text_of(first_from(steps, at(c.target), 0)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonthJumpCase,
                         ::testing::Values(
                             // 31 February 2010 is 3 March, and the 3rd it stays.
                             jump_case{"the_31st_runs_into_march", "Europe/Berlin", "2010/01/31 10:00", UNIT_MONTH, 1,
                                       "2020/06/10 00:00", "2020/07/03 10:00:00"},
                             jump_case{"29_february_yearly", "Europe/Berlin", "2012/02/29 09:00", UNIT_YEAR, 1,
                                       "2020/02/15 00:00", "2020/03/01 09:00:00"},
                             // Four steps keep the 31st, the fifth runs over the end of September.
                             jump_case{"the_31st_every_2_months", "Europe/Berlin", "2010/01/31 10:00", UNIT_MONTH, 2,
                                       "2020/06/10 00:00", "2020/08/01 10:00:00"},
                             // 27 March 2011 02:30 did not exist: 03:30 from then on.
                             jump_case{"gap_hit_once_moves_the_time", "Europe/Berlin", "2010/01/27 02:30", UNIT_MONTH,
                                       1, "2020/06/10 00:00", "2020/06/27 03:30:00"},
                             jump_case{"first_second_of_a_gap", "Europe/Berlin", "2010/01/27 02:00:00", UNIT_MONTH, 1,
                                       "2020/06/10 00:00", "2020/06/27 03:00:00"},
                             jump_case{"last_second_of_a_gap", "Europe/Berlin", "2010/01/27 02:59:59", UNIT_MONTH, 1,
                                       "2020/06/10 00:00", "2020/06/27 03:59:59"},
                             jump_case{"gap_hit_once_yearly", "Europe/Berlin", "2010/03/31 02:30", UNIT_YEAR, 1,
                                       "2020/01/01 00:00", "2020/03/31 03:30:00"},
                             // The clocks went from midnight to 01:00 on 4 November 2018.
                             jump_case{"gap_at_midnight", "America/Sao_Paulo", "2010/11/04 00:30", UNIT_YEAR, 1,
                                       "2022/01/01 00:00", "2022/11/04 01:30:00"},
                             jump_case{"midnight_in_a_gap", "America/Sao_Paulo", "2010/11/04 00:00", UNIT_YEAR, 1,
                                       "2022/01/01 00:00", "2022/11/04 01:00:00"},
                             // Until 2011 the clocks went from 00:01 to 01:01.
                             jump_case{"gap_one_minute_after_midnight", "America/St_Johns", "1999/04/02 00:30",
                                       UNIT_YEAR, 1, "2020/01/01 00:00", "2020/04/02 01:30:00"},
                             // 30 December 2011 was skipped: the occurrence moves a day.
                             jump_case{"skipped_day_moves_the_date", "Pacific/Apia", "2000/12/30 10:00", UNIT_YEAR, 1,
                                       "2015/06/01 00:00", "2015/12/31 10:00:00"},
                             jump_case{"skipped_day_then_a_month_end", "Pacific/Apia", "2011/09/30 10:00", UNIT_MONTH,
                                       1, "2013/01/05 00:00", "2013/02/02 10:00:00"},
                             // Half an hour forward at 02:00 on 2 October 2011.
                             jump_case{"half_hour_gap", "Australia/Lord_Howe", "2010/10/02 02:15", UNIT_YEAR, 1,
                                       "2020/01/01 00:00", "2020/10/02 02:45:00"},
                             // 1 January 1970 00:30 is before 1970 in UTC: the series ends there.
                             jump_case{"step_before_1970_ends_the_series", "Europe/Berlin", "1969/12/01 00:30",
                                       UNIT_MONTH, 1, "1980/01/01 00:00", "none"},
                             jump_case{"target_before_start", "Europe/Berlin", "2010/01/27 02:30", UNIT_MONTH, 1,
                                       "2009/06/10 00:00", "2010/01/27 02:30:00"}),
                         [](const ::testing::TestParamInfo<jump_case>& p) { return std::string(p.param.name); });

struct gaps_case {
    const char* name;
    const char* tz;
    const char* from;
    const char* to;
    bool known;
    std::vector<const char*> gaps;  // "begin - end" in local time
};

std::ostream& operator<<(std::ostream& os, const gaps_case& c)
{
    return os << c.name;
}

class ZoneGaps : public ::testing::TestWithParam<gaps_case> {
protected:
    void TearDown() override
    {
        set_tz("UTC");
        local_zone::sync();
    }
};

TEST_P(ZoneGaps, ListsTheLocalTimesTheClocksJumpedOver)
{
    const gaps_case& c = GetParam();
    set_tz(c.tz);
    local_zone::sync();
    std::vector<local_zone::gap_t> gaps{{1, 2}};
    ASSERT_EQ(local_zone::gaps_within(local_seconds_of(c.from), local_seconds_of(c.to), gaps), c.known);
    std::vector<std::string> texts;
    for (const local_zone::gap_t& g : gaps)
        texts.push_back(local_seconds_text(g.begin) + " - " + local_seconds_text(g.end));
    EXPECT_EQ(texts, std::vector<std::string>(c.gaps.begin(), c.gaps.end()));
}

// The gaps of years asked before stay; years before and after them are
// added.
TEST(ZoneGapsAgain, EarlierAndLaterYearsAfterOthers)
{
    set_tz("Europe/Berlin");
    local_zone::sync();
    auto texts = [](const char* from, const char* to) {
        std::vector<local_zone::gap_t> gaps;
        EXPECT_TRUE(local_zone::gaps_within(local_seconds_of(from), local_seconds_of(to), gaps));
        std::vector<std::string> out;
        for (const local_zone::gap_t& g : gaps)
            out.push_back(local_seconds_text(g.begin) + " - " + local_seconds_text(g.end));
        return out;
    };
    using list = std::vector<std::string>;
    EXPECT_EQ(texts("2030/01/01 00:00:00", "2031/01/01 00:00:00"), list{"2030/03/31 02:00:00 - 2030/03/31 03:00:00"});
    EXPECT_EQ(texts("2010/01/01 00:00:00", "2010/12/31 00:00:00"), list{"2010/03/28 02:00:00 - 2010/03/28 03:00:00"});
    EXPECT_EQ(texts("2035/03/01 00:00:00", "2035/04/01 00:00:00"), list{"2035/03/25 02:00:00 - 2035/03/25 03:00:00"});
    EXPECT_EQ(texts("2029/04/01 00:00:00", "2030/04/01 00:00:00"), list{"2030/03/31 02:00:00 - 2030/03/31 03:00:00"});
    set_tz("UTC");
    local_zone::sync();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneGaps,
    ::testing::Values(
        gaps_case{"one_a_year",
                  "Europe/Berlin",
                  "2020/01/01 00:00:00",
                  "2021/01/01 00:00:00",
                  true,
                  {"2020/03/29 02:00:00 - 2020/03/29 03:00:00"}},
        gaps_case{"span_ending_inside_one",
                  "Europe/Berlin",
                  "2020/03/29 00:00:00",
                  "2020/03/29 02:00:01",
                  true,
                  {"2020/03/29 02:00:00 - 2020/03/29 03:00:00"}},
        gaps_case{
            "span_ending_where_one_begins", "Europe/Berlin", "2020/03/01 00:00:00", "2020/03/29 02:00:00", true, {}},
        gaps_case{
            "span_beginning_where_one_ends", "Europe/Berlin", "2020/03/29 03:00:00", "2020/10/01 00:00:00", true, {}},
        gaps_case{"skipped_day",
                  "Pacific/Apia",
                  "2011/06/01 00:00:00",
                  "2012/06/01 00:00:00",
                  true,
                  {"2011/09/24 03:00:00 - 2011/09/24 04:00:00", "2011/12/30 00:00:00 - 2011/12/31 00:00:00"}},
        gaps_case{"at_midnight",
                  "America/Sao_Paulo",
                  "2018/01/01 00:00:00",
                  "2019/01/01 00:00:00",
                  true,
                  {"2018/11/04 00:00:00 - 2018/11/04 01:00:00"}},
        gaps_case{"half_an_hour",
                  "Australia/Lord_Howe",
                  "2020/01/01 00:00:00",
                  "2021/01/01 00:00:00",
                  true,
                  {"2020/10/04 02:00:00 - 2020/10/04 02:30:00"}},
        gaps_case{"none_in_utc", "UTC", "2000/01/01 00:00:00", "2040/01/01 00:00:00", true, {}},
        gaps_case{"beyond_the_table", "Europe/Berlin", "2240/01/01 00:00:00", "2250/01/01 00:00:00", false, {}}),
    [](const ::testing::TestParamInfo<gaps_case>& p) { return std::string(p.param.name); });

// The search takes a series' occurrences one after another with next_after,
// which steps a minute, hour, day or week series on from the last answer by
// itself where it can; every answer must be what a search from the moment
// after the last one gives. Series with the fields a damaged or made-up
// record may hold: starts at and beyond the 2^40 limit, leads of either sign
// up to the 32-bit ends, count 32767, until before start or far away.
class NextAfter : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override
    {
        set_tz("UTC");
        local_zone::sync();
    }
};

TEST_P(NextAfter, AnswersAsTheSearchFromTheMomentAfter)
{
    set_tz(GetParam());
    local_zone::sync();
    constexpr std::time_t far = std::time_t{1} << 40;
    std::mt19937_64 rng(7);
    auto pick = [&rng](std::initializer_list<std::time_t> v) { return *(v.begin() + rng() % v.size()); };
    auto below = [&rng](std::time_t n) { return static_cast<std::time_t>(rng() % static_cast<std::uint64_t>(n)); };
    int compared = 0;
    for (int n = 0; n < 600; ++n) {
        const auto r_record = std::make_unique<recurring_appointment_c>();
        recurring_appointment_c& r = *r_record;
        const std::time_t start = pick({below(2200000000), 1325000000 + below(500000), far - below(100000000), far - 1,
                                        far, far + 3, -below(1000000), 0});
        r.set_start(start);
        r.set_unit(static_cast<std::int16_t>(pick({UNIT_MINUTE, UNIT_HOUR, UNIT_DAY, UNIT_DAY, UNIT_WEEK})));
        r.set_count(static_cast<std::int16_t>(pick({1, 1, 2, 7, 24, 60, 32767})));
        r.set_notice_lead(static_cast<std::int32_t>(
            pick({0, 900, -900, 86400, -3 * 86400, 2147483647, -2147483648LL, below(2000000) - 1000000})));
        r.set_until_value(
            pick({FOREVER, start - 1, start, start + below(100000000), far, far + 100000, std::time_t{1} << 62}));
        for (const bool notice : {false, true}) {
            repeat_cursor_t cursor;
            std::time_t when = r.next_time_in_zone(pick({start - 10, start, start + below(10000000), far - 10 * 86400}),
                                                   notice);
            for (int i = 0; i < 200 && when != 0; ++i, ++compared) {
                const std::time_t expected = r.next_time_in_zone(when + 1, notice);
                ASSERT_EQ(r.next_after(when, notice, cursor), expected)
                    << "start " << start << " unit " << r.unit() << " count " << r.count() << " lead "
                    << r.notice_lead() << " until " << r.until() << " notice " << notice << " after " << when;
                when = expected;
            }
        }
    }
    EXPECT_GT(compared, 20000);
}

INSTANTIATE_TEST_SUITE_P(Zones, NextAfter,
                         ::testing::Values("Europe/Berlin", "America/Sao_Paulo", "Pacific/Apia", "Australia/Lord_Howe",
                                           "UTC"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

}  // namespace
