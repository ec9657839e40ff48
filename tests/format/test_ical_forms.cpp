// The forms of recurrence a series holds, through iCalendar: weekday sets,
// the nth and the last weekday, an end by count, exclusions, changed
// occurrences and all-day records. Written and read back they are the same
// appointments field by field; the rules written give, by libical's own
// iterator, the occurrences the search gives; and the rules other programs
// write come in as one series.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "format/ical_env.h"

namespace {

// Every field of a record that the forms touch.
struct form_view_t {
    std::string start;
    std::int32_t duration;
    std::string summary;
    std::string created;
    std::string identity;
    bool all_day;
    std::string replaces;  // of a changed occurrence
    std::string rule;      // of a series: "unit count until; form"

    bool operator==(const form_view_t&) const = default;
    auto operator<=>(const form_view_t&) const = default;
};

void PrintTo(const form_view_t& v, std::ostream* os)
{
    *os << "{" << v.start << ", " << v.duration << ", \"" << v.summary << "\", " << v.created << ", " << v.identity
        << (v.all_day ? ", all day" : "") << (v.replaces.empty() ? "" : ", replaces " + v.replaces) << ", " << v.rule
        << "}";
}

std::vector<form_view_t> views_of(const calendar_c& book)
{
    std::vector<form_view_t> v;
    for (const one_time_appointment_c* r : book.onetime)
        v.push_back({local_text(r->start()), r->duration(), std::string(r->summary()), local_text(r->created()),
                     r->identity(), r->all_day(), r->replaces() ? local_text(r->replaces()) : "", ""});
    for (const recurring_appointment_c* r : book.repeating)
        v.push_back({local_text(r->start()), r->duration(), std::string(r->summary()), local_text(r->created()),
                     r->identity(), r->all_day(), "",
                     std::to_string(r->unit()) + " " + std::to_string(r->count()) + " " +
                         (r->until() == FOREVER ? "FOREVER" : local_text(r->until())) + "; " + series_form(*r)});
    std::sort(v.begin(), v.end());
    return v;
}

recurring_appointment_c& add_series(calendar_c& book, std::time_t start, std::int16_t unit, const std::string& summary)
{
    auto r = std::make_unique<recurring_appointment_c>(false);
    r->set_created(start - 7200);
    r->set_start(start);
    r->set_duration(3600);
    r->set_summary(summary);
    r->set_unit(unit);
    r->set_count(1);
    r->set_until_value(FOREVER);
    recurring_appointment_c& held = *r;
    book.repeating.add(std::move(r));
    return held;
}

// A book of every form, in the zone of the test.
std::unique_ptr<calendar_c> forms_book()
{
    auto book = std::make_unique<calendar_c>("Forms", false);
    {
        // Monday and Thursday: one Monday excluded after the change of
        // clocks, one Thursday moved and renamed.
        recurring_appointment_c& s = add_series(*book, local_moment(2024, 3, 21, 10), UNIT_WEEK, "Stand-up");
        s.set_weekdays(1 | 8);
        s.exclude(local_moment(2024, 4, 1, 10));
        one_time_appointment_c& moved = book->change_occurrence(s, local_moment(2024, 3, 28, 10));
        moved.set_start(local_moment(2024, 3, 28, 15));
        moved.set_duration(7200);
        moved.set_summary("Stand-up, later");
    }
    {
        recurring_appointment_c& s = add_series(*book, local_moment(2024, 3, 25, 8), UNIT_WEEK, "Five times");
        s.set_weekdays(1 | 8);
        s.set_ends_after(5);
    }
    add_series(*book, local_moment(2024, 1, 17, 18), UNIT_MONTH, "Third Wednesday").set_nth_weekday(3, 2);
    {
        recurring_appointment_c& s = add_series(*book, local_moment(2024, 1, 31, 12), UNIT_MONTH, "Last Wednesday");
        s.set_nth_weekday(-1, 2);
        s.set_until_value(local_moment(2024, 12, 25, 12));
    }
    add_series(*book, local_moment(2024, 1, 31, 7), UNIT_MONTH, "Fifth Wednesday").set_nth_weekday(5, 2);
    add_series(*book, local_moment(2024, 5, 27, 9), UNIT_YEAR, "Last Monday of May").set_nth_weekday(-1, 0);
    {
        // All day, weekly from the Friday before the change of clocks.
        recurring_appointment_c& s = add_series(*book, local_moment(2024, 3, 22, 0), UNIT_WEEK, "Market day");
        s.set_all_day(true);
        s.set_duration(86400);
        s.exclude(local_moment(2024, 4, 5, 0));
    }
    {
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_created(local_moment(2024, 1, 1, 9));
        r->set_start(local_moment(2024, 3, 30, 0));
        r->set_duration(3 * 86400);
        r->set_all_day(true);
        r->set_summary("Long weekend");
        book->onetime.add(std::move(r));
    }
    return book;
}

template <class T>
T* named(const appointment_list_of<T>& list, std::string_view summary)
{
    for (T* r : list)
        if (r->summary() == summary)
            return r;
    return nullptr;
}

std::string exported(const calendar_c& book)
{
    std::ostringstream out;
    EXPECT_EQ(write_ical(out, book), 0);
    return out.str();
}

class IcalForms : public ical_test_c, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ical_test_c::SetUp();
        set_tz(GetParam());
    }
};

TEST_P(IcalForms, WrittenAndReadBackTheyAreTheSame)
{
    const auto book = forms_book();
    const std::string text = exported(*book);
    calendar_c back;
    import_state_t state;
    ASSERT_EQ(import_text(text, back, state), 0) << state.ascii_error;
    EXPECT_EQ(state.expanded_count, 0);
    EXPECT_TRUE(state.not_imported.empty()) << state.not_imported.front();
    EXPECT_EQ(back.repeating.size(), book->repeating.size());
    EXPECT_EQ(views_of(back), views_of(*book));
    const std::time_t from = local_moment(2024, 1, 1, 0), to = local_moment(2031, 1, 1, 0);
    EXPECT_EQ(occurrence_starts(back, from, to), occurrence_starts(*book, from, to));
    EXPECT_EQ(exported(back), text);
}

INSTANTIATE_TEST_SUITE_P(Zones, IcalForms,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "CET-1CEST,M3.5.0,M10.5.0/3"),
                         [](const auto& p) {
                             const std::string z = p.param;
                             return z == "UTC"             ? std::string("UTC")
                                    : z == "Europe/Berlin" ? "Berlin"
                                    : z[0] == 'A'          ? "NewYork"
                                                           : "Unnamed";
                         });

using IcalFormsText = ical_test_c;

// The lines of each form, as other programs read them.
TEST_F(IcalFormsText, EachFormIsItsRule)
{
    const auto book = forms_book();
    const std::string text = exported(*book);
    for (const char* line : {
             "RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n",
             "RRULE:FREQ=WEEKLY;COUNT=5;BYDAY=MO,TH\r\n",
             "RRULE:FREQ=MONTHLY;BYDAY=3WE\r\n",
             "RRULE:FREQ=MONTHLY;UNTIL=20241225T110000Z;BYDAY=-1WE\r\n",
             "RRULE:FREQ=MONTHLY;BYDAY=5WE\r\n",
             "RRULE:FREQ=YEARLY;BYDAY=-1MO;BYMONTH=5\r\n",
             // A changed occurrence: the series' UID and the moment it
             // replaces in the form of the series' DTSTART.
             "RECURRENCE-ID;TZID=Europe/Berlin:20240328T100000\r\n",
             "EXDATE;TZID=Europe/Berlin:20240401T100000\r\n",
             "DTSTART;VALUE=DATE:20240322\r\nDTEND;VALUE=DATE:20240323\r\n",
             "EXDATE;VALUE=DATE:20240405\r\n",
             "DTSTART;VALUE=DATE:20240330\r\nDTEND;VALUE=DATE:20240402\r\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // The moved occurrence is no EXDATE, and no occurrence is an RDATE
    // (the zone's own history has some).
    EXPECT_EQ(text.find("EXDATE;TZID=Europe/Berlin:20240328T100000"), std::string::npos) << text;
    EXPECT_EQ(text.find("RDATE:202"), std::string::npos) << text;
}

// Publishing: a series and its changed occurrences are one object.
TEST_F(IcalFormsText, ASeriesAndItsChangesAreOneObject)
{
    const auto book = forms_book();
    const std::vector<ical_object_t> objects = ical_objects_of(*book);
    ASSERT_EQ(objects.size(), 8u);
    const std::string series_uid(named(book->repeating, "Stand-up")->uid());
    ASSERT_FALSE(series_uid.empty());
    const auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.uid == series_uid; });
    ASSERT_NE(it, objects.end());
    std::size_t events = 0;
    for (std::size_t at = 0; (at = it->text.find("BEGIN:VEVENT", at)) != std::string::npos; ++at)
        ++events;
    EXPECT_EQ(events, 2u);
    EXPECT_NE(it->text.find("RECURRENCE-ID"), std::string::npos);
}

// The occurrences libical's own iterator gives for the events of a file,
// overridden ones left out and the overrides at their own start; all-day
// events, whose dates libical counts in UTC, not.
std::vector<std::string> libical_starts(const std::string& text, std::time_t from, std::time_t to)
{
    std::vector<std::time_t> starts, replaced;
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    EXPECT_NE(calendar, nullptr);
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_dtstart(e).is_date)
            continue;
        if (icalproperty* id = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
            const icaltimetype t = icalproperty_get_datetime_with_component(id, e);
            replaced.push_back(icaltime_as_timet_with_zone(t, t.zone));
            starts.push_back(
                icaltime_as_timet_with_zone(icalcomponent_get_dtstart(e), icalcomponent_get_dtstart(e).zone));
            continue;
        }
        icalcomponent_foreach_recurrence(
            e, icaltime_from_timet_with_zone(from, 0, icaltimezone_get_utc_timezone()),
            icaltime_from_timet_with_zone(to, 0, icaltimezone_get_utc_timezone()),
            [](icalcomponent*, icaltime_span* span, void* data) {
                static_cast<std::vector<std::time_t>*>(data)->push_back(span->start);
            },
            &starts);
    }
    icalcomponent_free(calendar);
    std::vector<std::string> out;
    std::sort(starts.begin(), starts.end());
    for (const std::time_t t : starts)
        if (t >= from && t <= to && std::find(replaced.begin(), replaced.end(), t) == replaced.end())
            out.push_back(local_text(t));
    return out;
}

// In zones of names libical knows: the floating DTSTART of a zone without
// a name it counts in UTC.
using IcalFormsLibical = IcalForms;

TEST_P(IcalFormsLibical, GivesTheOccurrencesTheSearchGives)
{
    auto book = forms_book();
    book->remove_series(named(book->repeating, "Market day"));
    book->onetime.remove(named(book->onetime, "Long weekend"));
    ASSERT_EQ(book->onetime.size(), 1u);
    const std::time_t from = local_moment(2024, 1, 1, 0), to = local_moment(2034, 1, 1, 0);
    const std::vector<std::string> searched = occurrence_starts(*book, from, to);
    EXPECT_GT(searched.size(), 1000u);
    EXPECT_EQ(libical_starts(exported(*book), from, to), searched);
}

INSTANTIATE_TEST_SUITE_P(Zones, IcalFormsLibical, ::testing::Values("UTC", "Europe/Berlin", "America/New_York"),
                         [](const auto& p) {
                             const std::string z = p.param;
                             return z == "UTC" ? std::string("UTC") : z[0] == 'E' ? "Berlin" : "NewYork";
                         });

// A weekly Monday and Thursday meeting without end, as phones write it: one
// series, with its occurrences as far as the calendar goes.
TEST_F(IcalFormsText, AWeeklyMeetingWithoutEndReaches2036)
{
    const std::string text = ical_lines({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "UID:standup@phone",
                                         "DTSTART;TZID=Europe/Berlin:20240311T091500", "DURATION:PT15M",
                                         "RRULE:FREQ=WEEKLY;BYDAY=MO,TH", "SUMMARY:Stand-up", "END:VEVENT",
                                         "END:VCALENDAR"});
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    EXPECT_EQ(import_message(state), "Added 1 appointments.\nIgnored 0 appointments.\nExpanded 0 recurring events.");
    ASSERT_EQ(book.repeating.size(), 1u);
    EXPECT_EQ(book.onetime.size(), 0u);
    EXPECT_EQ(book.repeating.front()->uid(), "standup@phone");
    // The week of Monday 6 October 2036, the week after a change of clocks.
    EXPECT_EQ(occurrence_starts(book, local_moment(2036, 10, 6, 0), local_moment(2036, 10, 12, 23)),
              (std::vector<std::string>{"2036/10/06 09:15:00", "2036/10/09 09:15:00"}));
    EXPECT_EQ(occurrence_starts(book, local_moment(2036, 10, 27, 0), local_moment(2036, 11, 2, 23)),
              (std::vector<std::string>{"2036/10/27 09:15:00", "2036/10/30 09:15:00"}));
}

}  // namespace
