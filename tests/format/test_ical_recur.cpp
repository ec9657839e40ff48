// Recurrence rules and recurring appointments: the quick decision whether a
// rule is exactly one series, checked against the straightforward one (all
// occurrences of the rule by libical's iterator beside those of the series)
// on random rules in three zones; the zones' offsets it rests on; and the
// names of zones that reach the system's database.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "datetime/calendar_days.h"
#include "format/ical_env.h"
#include "format/ical_lib.h"
#include "format/ical_recur.h"

namespace {

std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return static_cast<std::time_t>(days_from_civil(year, month - 1, day) * 86400 + hour * 3600 + minute * 60);
}

// The straightforward answer: the rule's occurrences from DTSTART as
// libical's iterator gives them, up to `to`, at most `most`.
std::vector<std::time_t> rule_occurrences(const std::string& rule, const ical_time_t& start, ical_times_c& times,
                                          std::time_t to, std::size_t most)
{
    const ical_rule_c r(rule);
    icaltimetype v = start.value;
    v.zone = times.zone_of(start);
    const ical_iterator_ptr it(icalrecur_iterator_new(r.rule(), v));
    std::vector<std::time_t> out;
    while (it && out.size() < most) {
        const icaltimetype next = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(next))
            break;
        const auto m = times.moment_of(start, next);
        if (!m || *m > to)
            break;
        out.push_back(*m);
    }
    return out;
}

std::vector<std::time_t> series_occurrences(const recurring_appointment_c& s, std::time_t to, std::size_t most)
{
    std::vector<std::time_t> out;
    for (std::time_t t = s.next_time(s.start(), false); t != 0 && t <= to && out.size() < most;
         t = s.next_time(t + 1, false))
        out.push_back(t);
    return out;
}

struct random_rule_t {
    std::string text;
    ical_time_t start;
    bool whole;    // the rule ends within the span compared
    bool implied;  // no BY part but those DTSTART implies
};

class RuleMaker {
public:
    explicit RuleMaker(unsigned seed) : rng_(seed) {}

    // form: 0 UTC, 1 TZID Europe/Berlin, 2 TZID America/New_York, 3 floating, 4 DATE.
    random_rule_t make(int form, std::time_t& span_end)
    {
        static const char* const freqs[] = {"MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
        static const long steps[] = {60, 3600, 86400, 604800, 31 * 86400L, 366 * 86400L};
        const int f = form == 4 ? pick(2, 5) : pick(0, 5);
        const int interval = pick(1, 3);
        random_rule_t r;
        icaltimetype& v = r.start.value;
        v.year = pick(1990, 2030);
        v.month = pick(1, 12);
        v.day = pick(1, days_in_month(v.year, v.month - 1));
        // Away from the hours in which clocks change: libical puts a
        // time that does not exist an hour early, RFC 5545 an hour late.
        v.hour = form == 4 ? 0 : pick(5, 22);
        v.minute = form == 4 ? 0 : pick(0, 59);
        v.is_date = form == 4;
        v.zone = form == 0 ? icaltimezone_get_utc_timezone() : nullptr;
        r.start.zone = form == 1 ? 0 : form == 2 ? 1 : -1;

        r.text = std::string("FREQ=") + freqs[f] + ";INTERVAL=" + std::to_string(interval);
        r.implied = true;
        switch (pick(0, 4)) {
        case 0:  // what DTSTART says anyway
            if (f == 3)
                r.text += std::string(";BYDAY=") + weekday(v);
            else if (f == 4)
                r.text += ";BYMONTHDAY=" + std::to_string(v.day);
            else if (f == 5)
                r.text += ";BYMONTH=" + std::to_string(v.month) + ";BYMONTHDAY=" + std::to_string(v.day);
            break;
        case 1:  // more than a series can say
            r.implied = false;
            r.text += f <= 2 ? ";BYSECOND=0,30" : f == 3 ? ";BYDAY=MO,TH" : ";BYSETPOS=1;BYDAY=SU";
            break;
        default: break;
        }
        const long step = steps[f] * interval;
        span_end = utc(2040, 1, 1);
        r.whole = true;
        switch (pick(0, 2)) {
        case 0: r.text += ";COUNT=" + std::to_string(pick(1, 60)); break;
        case 1: {
            // UTC or floating, whatever the form: files mix them.
            const long k = pick(0, 80);
            char until[32];
            const std::time_t u = utc(v.year, v.month, v.day, v.hour, v.minute) + k * step;
            std::tm g{};
            gmtime_r(&u, &g);
            std::strftime(until, sizeof until,
                          form == 4    ? "%Y%m%d"
                          : pick(0, 1) ? "%Y%m%dT%H%M%SZ"
                                       : "%Y%m%dT%H%M%S",
                          &g);
            r.text += std::string(";UNTIL=") + until;
            break;
        }
        default:
            r.whole = false;
            span_end = utc(v.year, v.month, v.day) + 90 * step;
            break;
        }
        return r;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    static const char* weekday(const icaltimetype& v)
    {
        static const char* const names[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        return names[icaltime_day_of_week(v) - 1];
    }
    std::mt19937 rng_;
};

struct zone_case_t {
    const char* tz;
    int own_form;  // the form of DTSTART that is local time itself
};

void PrintTo(const zone_case_t& c, std::ostream* os)
{
    *os << c.tz;
}

class ExactSeries : public ::testing::TestWithParam<zone_case_t> {
protected:
    void SetUp() override { set_tz(GetParam().tz); }
    void TearDown() override { set_tz("UTC"); }
};

// When the quick decision says "one series", the series has every
// occurrence of the rule and no other; when local time is the rule's own
// zone and the whole rule lies within the span, it says so whenever that
// holds.
TEST_P(ExactSeries, AgreesWithEveryOccurrence)
{
    const ical_session_t session;
    ical_times_c times(nullptr, {"Europe/Berlin", "America/New_York"});
    RuleMaker maker(20240607);
    int exact = 0, expanded = 0;
    for (int i = 0; i < 1500; ++i) {
        const int form = i % 5;
        std::time_t span_end = 0;
        const random_rule_t r = maker.make(form, span_end);
        SCOPED_TRACE(r.text + " from " + icaltime_as_ical_string(r.start.value) + " form " + std::to_string(form));
        ical_event_t e;
        e.start = r.start;
        e.rules = {r.text};
        const auto start = times.moment_of(r.start);
        ASSERT_TRUE(start);
        const auto series_record = std::make_unique<recurring_appointment_c>(false);
        recurring_appointment_c& series = *series_record;
        const bool one = exact_series(e, *start, times, series);
        // The calendar's time values end at FOREVER.
        span_end = std::min(span_end, FOREVER);
        const auto by_rule = rule_occurrences(r.text, r.start, times, span_end, 3000);
        if (one) {
            ++exact;
            ASSERT_EQ(series_occurrences(series, span_end, 3000), by_rule);
            continue;
        }
        ++expanded;
        if (!r.implied)
            continue;
        const bool own_zone = form == GetParam().own_form || form == 3 || form == 4;
        if (own_zone && r.whole && by_rule.size() < 3000) {
            // The series that would be it, if any is.
            const auto candidate_record = std::make_unique<recurring_appointment_c>(false);
            recurring_appointment_c& candidate = *candidate_record;
            candidate.set_start(*start);
            candidate.set_unit(static_cast<std::int16_t>(unit_of_frequency(ical_rule_c(r.text).rule().freq)));
            candidate.set_count(ical_rule_c(r.text).rule().interval);
            candidate.set_until_value(by_rule.empty() ? 0 : by_rule.back());
            if (candidate.unit() >= UNIT_DAY) {
                EXPECT_NE(series_occurrences(candidate, span_end, 3000), by_rule)
                    << "the rule is one series, but was not taken for one";
            }
        }
    }
    // Both answers are common.
    EXPECT_GT(exact, 300);
    EXPECT_GT(expanded, 300);
}

INSTANTIATE_TEST_SUITE_P(Zones, ExactSeries,
                         ::testing::Values(zone_case_t{"Europe/Berlin", 1}, zone_case_t{"America/New_York", 2},
                                           zone_case_t{"UTC", 0}),
                         [](const auto& p) {
                             std::string n = p.param.tz;
                             return n.substr(n.find('/') + 1);
                         });

class ZoneOffsets : public ::testing::Test {
protected:
    void SetUp() override { set_tz("Europe/Berlin"); }
    void TearDown() override { set_tz("UTC"); }
    const ical_session_t session;
};

TEST_F(ZoneOffsets, StretchesApartAreTheWeeksBetweenTwoChangesOfClocks)
{
    const zone_offsets_c berlin = zone_offsets_c::of_local();
    const zone_offsets_c new_york = zone_offsets_c::of_zone(builtin_zone("America/New_York"));
    using stretch = std::pair<std::time_t, std::time_t>;
    EXPECT_EQ(berlin.stretches_apart(new_york, 6 * 3600, utc(2024, 1, 1), utc(2024, 12, 31)),
              (std::vector<stretch>{{utc(2024, 3, 10, 7), utc(2024, 3, 31, 1)},
                                    {utc(2024, 10, 27, 1), utc(2024, 11, 3, 6)}}));
    EXPECT_TRUE(
        berlin.stretches_apart(zone_offsets_c::of_zone(builtin_zone("Europe/Paris")), 0, utc(1996, 1, 1), FOREVER)
            .empty());
    EXPECT_TRUE(berlin.constant(utc(2024, 1, 1), utc(2024, 3, 31, 0, 59)));
    EXPECT_FALSE(berlin.constant(utc(2024, 1, 1), utc(2024, 3, 31, 1)));
    EXPECT_TRUE(zone_offsets_c::of_zone(nullptr).constant(0, FOREVER));
    EXPECT_EQ(berlin.offset_at(utc(2024, 7, 1)), 7200);
}

TEST_F(ZoneOffsets, AFilesOwnZoneAgreesWithTheSystemsWhereItsRulesDo)
{
    const ical_component_ptr calendar(icalparser_parse_string(
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\n"
        "DTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
        "DTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n"));
    ASSERT_TRUE(calendar);
    ical_times_c times(calendar.get(), {"W. Europe Standard Time"});
    ical_time_t t;
    t.value = icaltime_from_string("20240108T100000");
    t.zone = 0;
    const zone_offsets_c& file_zone = times.offsets_of(t);
    // Until 1996 the clocks went back in September.
    EXPECT_TRUE(file_zone.stretches_apart(times.local_offsets(), 0, utc(1996, 1, 1), FOREVER).empty());
    EXPECT_FALSE(file_zone.stretches_apart(times.local_offsets(), 0, utc(1990, 1, 1), FOREVER).empty());
}

// A zone's table, sampled around the onsets of its observances, is the one
// that sampling every moment gives: zones with changes a few days apart,
// of half an hour, with a day skipped, with decades of history, and a
// file's own with RDATEs beside its rules.
TEST_F(ZoneOffsets, SamplingAtTheOnsetsFindsEveryChange)
{
    const ical_component_ptr calendar(
        icalparser_parse_string("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Own\r\nBEGIN:STANDARD\r\n"
                                "DTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10;UNTIL=20101031T010000Z\r\n"
                                "RDATE:20200301T000000,20200305T000000\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                                "DTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nRDATE:20200303T000000\r\nEND:DAYLIGHT\r\n"
                                "END:VTIMEZONE\r\nEND:VCALENDAR\r\n"));
    ASSERT_TRUE(calendar);
    std::vector<std::pair<std::string, icaltimezone*>> zones = {
        {"Own", icalcomponent_get_timezone(calendar.get(), "Own")}};
    for (const char* name : {"Europe/Berlin", "America/New_York", "Africa/Casablanca", "Australia/Lord_Howe",
                             "Pacific/Apia", "America/Sao_Paulo", "Asia/Tehran", "Europe/Moscow"})
        zones.emplace_back(name, builtin_zone(name));
    for (const auto& [name, zone] : zones) {
        ASSERT_NE(zone, nullptr) << name;
        const zone_offsets_c everywhere([zone](std::time_t t) {
            icaltimetype u = icaltime_from_timet_with_zone(t, 0, icaltimezone_get_utc_timezone());
            int is_daylight = 0;
            return static_cast<long>(icaltimezone_get_utc_offset_of_utc_time(zone, &u, &is_daylight));
        });
        EXPECT_TRUE(zone_offsets_c::of_zone(zone) == everywhere) << name;
    }
}

TEST_F(ZoneOffsets, OnlyLocationNamesReachTheDatabase)
{
    EXPECT_NE(builtin_zone("Europe/Berlin"), nullptr);
    EXPECT_NE(builtin_zone("/freeassociation.sourceforge.net/Europe/Berlin"), nullptr);
    for (const char* name : {"../../../etc/passwd", "/etc/passwd", "Europe/../../../etc/passwd", "Europe//Berlin",
                             "Europe/Berlin ", "", "/freeassociation.sourceforge.net/../etc/passwd"})
        EXPECT_EQ(builtin_zone(name), nullptr) << name;
}

TEST_F(ZoneOffsets, TheNameOfLocalTimeComesFromTz)
{
    struct name_case_t {
        const char* tz;
        const char* name;
    };
    const name_case_t cases[] = {{"Europe/Berlin", "Europe/Berlin"},
                                 {":America/New_York", "America/New_York"},
                                 {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
                                 {"", "UTC"},
                                 {"CET-1CEST,M3.5.0,M10.5.0/3", ""},
                                 {"../../etc/passwd", ""}};
    for (const auto& c : cases) {
        set_tz(c.tz);
        EXPECT_EQ(local_zone_name(), c.name) << c.tz;
    }
}

}  // namespace
