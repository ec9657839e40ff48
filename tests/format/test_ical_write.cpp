// Writing iCalendar files: the round trip of a calendar with every unit of
// recurrence, every priority and status, long and non-ASCII texts, in UTC,
// in Europe/Berlin and in a zone without a name; the text of the file (UIDs
// that stay, lines that libical folds, the zone of a series); what the
// format does not carry; included calendars; the safe replacement.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "format/ical_env.h"

namespace {

// Every field of a record, its series too.
struct record_view_t {
    // Times are held as local text, so that a failed comparison prints clock times instead of
    // seconds.
    std::string created;
    app_view_t base;
    // -1 marks a one-time appointment; PrintTo leaves out the series part for it.
    int unit = -1;
    int count = 0;
    // Local time, the word FOREVER for a series without an end, or empty for a one-time
    // appointment.
    std::string until;
    // Compares every member, so a field added to this struct is checked by the round trip without
    // further code.
    bool operator==(const record_view_t&) const = default;
};

void PrintTo(const record_view_t& r, std::ostream* os)
{
    *os << r.created << " ";
    PrintTo(r.base, os);
    if (r.unit >= 0)
        *os << " every " << r.count << " " << recurring_appointment_c::unit_name(r.unit) << " until " << r.until;
}

// One-time appointments come first, then series, each group in the order of the book. Two books
// are equal here only if their orders agree too.
std::vector<record_view_t> records_of(const calendar_c& book)
{
    std::vector<record_view_t> v;
    for (const one_time_appointment_c* r : book.onetime)
        v.push_back({local_text(r->created()), view_of(*r), -1, 0, ""});
    for (const recurring_appointment_c* r : book.repeating)
        v.push_back({local_text(r->created()), view_of(*r), r->unit(), r->count(),
                     r->until() == FOREVER ? "FOREVER" : local_text(r->until())});
    return v;
}

// Sets the fields that both kinds of appointment share; T is either record class. The caller keeps
// ownership, and the unit, count and end of a series are left to add_series.
template <class T>
T* with(T* r, std::time_t created, std::time_t start, std::int32_t duration, std::int32_t lead,
        const std::string& summary, const std::string& comments, std::int16_t priority, std::int16_t status)
{
    r->set_created(created);
    r->set_start(start);
    r->set_duration(duration);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    r->set_comments(comments);
    r->set_priority(priority);
    r->set_status(status);
    return r;
}

void add_one_time(calendar_c& book, std::time_t start, std::int32_t duration, std::int32_t lead,
                  const std::string& summary, const std::string& comments = "", std::int16_t priority = PRIORITY_MEDIUM,
                  std::int16_t status = STATUS_OPEN)
{
    auto r = std::make_unique<one_time_appointment_c>(false);
    // Created is 30 days before the start, less one second for each byte of the summary, so that
    // appointments with equal starts but summaries of different length differ in it. "Dentist,
    // with comma" has 19 bytes: a start at 2024/03/01 09:00:00 gives 2024/01/31 08:59:41, the
    // moment seen in that event's UID.
    with(r.get(), start - 86400 * 30 - static_cast<std::time_t>(summary.size()), start, duration, lead, summary,
         comments, priority, status);
    book.onetime.add(std::move(r));
}

// A series of count units u from start; `for_n` > 0 ends it after that many
// units (set_for), 0 never.
void add_series(calendar_c& book, std::time_t start, std::int16_t u, std::int16_t count, int for_n, int for_unit,
                const std::string& summary, std::int16_t priority = PRIORITY_MEDIUM, std::int16_t status = STATUS_OPEN)
{
    auto r = std::make_unique<recurring_appointment_c>(false);
    // Every series is created an hour before its start, lasts 30 minutes and gives notice 15
    // minutes ahead.
    with(r.get(), start - 3600, start, 1800, 900, summary, "Every time", priority, status);
    r->set_unit(u);
    r->set_count(count);
    // The end lies one second before the given length is over: two hours from 10:00 end at
    // 11:59:59, so an occurrence at 12:00 is no longer part of the series. With for_n 0, for_unit
    // is ignored.
    if (for_n > 0)
        r->set_for(for_n, for_unit);
    else
        r->set_until_value(FOREVER);
    book.repeating.add(std::move(r));
}

// 18 one-time appointments and 10 series. The starts are local moments, so the zone must be set
// before this is called; the same call under another zone gives other moments.
std::unique_ptr<calendar_c> every_kind_book()
{
    auto book = std::make_unique<calendar_c>("Everything", false);
    const std::int16_t priorities[] = {PRIORITY_HIGH, PRIORITY_MEDIUM, PRIORITY_LOW};
    const std::int16_t statuses[] = {STATUS_OPEN, STATUS_IN_PROGRESS, STATUS_CLOSED, STATUS_CANCELLED};
    // The last lead is two days and seven seconds, which a trigger in whole minutes or hours could
    // not carry.
    const std::int32_t leads[] = {0, 900, 1800, 2 * 86400 + 7};
    int i = 0;
    for (const auto p : priorities)
        for (const auto s : statuses) {
            // i runs over 12 pairs of priority and status, one a day from 1 March. There are four
            // statuses and four leads, so a status always meets the same lead (closed has 1800),
            // while the durations go round in threes: none, one hour, two hours.
            add_one_time(*book, local_moment(2024, 3, 1 + i, 9, 15 * i), 3600 * (i % 3), leads[i % 4],
                         "Priority " + std::to_string(p) + " status " + std::to_string(s),
                         i % 2 ? "First line\r\nSecond line" : "", p, s);
            ++i;
        }
    // Summary and comments are 254 bytes each (120 + 2 + 132 for the comments), far beyond one
    // content line, so both have to be folded.
    add_one_time(*book, local_moment(2024, 4, 1, 8), 600, 300, std::string(254, 'a'),
                 std::string(120, 'b') + "\r\n" + std::string(132, 'c'));
    // 254 bytes of two-byte characters and a four-byte one.
    add_one_time(*book, local_moment(2024, 4, 2, 8), 600, 300,
                 "Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u6771\u4eac \U0001F389", [] {
                     std::string s;
                     // Two bytes a time, 127 times. After the 12 bytes of "DESCRIPTION:" a line of
                     // 75 has room for 63, an odd number, so a fold that counted bytes alone would
                     // cut a character in two.
                     for (int k = 0; k < 127; ++k)
                         s += "\u00e4";
                     return s;
                 }());
    // Comma, semicolon and backslash have a meaning in iCalendar text and need escaping; the
    // comments add a tab and two line ends in a row.
    add_one_time(*book, local_moment(2024, 4, 3, 8), 600, 300, "Commas, semicolons; and a \\ backslash",
                 "Tab\there\r\n\r\nAn empty line before");
    // The duration is elapsed time: in Berlin the clocks skip from 02:00 to 03:00, so two hours
    // from 01:30 end at 04:30 on the clock.
    add_one_time(*book, local_moment(2024, 3, 31, 1, 30), 2 * 3600, 1800, "Across the change of clocks");
    // A negative duration puts the end ten minutes before the start; the round trip has to bring
    // it back unchanged.
    add_one_time(*book, local_moment(2024, 4, 4, 8), -600, 1800, "Ends before it starts");
    // A negative lead is a notice ten minutes after the start, so the sign of the trigger matters.
    add_one_time(*book, local_moment(2024, 4, 5, 8), 0, -600, "Notice after the start");

    // Eight occurrences, from 10:00 to 11:45.
    add_series(*book, local_moment(2024, 5, 1, 10), UNIT_MINUTE, 15, 2, UNIT_HOUR, "Every quarter hour");
    // Steps of an hour are elapsed time, unlike those of the daily series below, which keep 09:00
    // on the clock on both sides of 31 March.
    add_series(*book, local_moment(2024, 3, 30, 20), UNIT_HOUR, 1, 1, UNIT_DAY, "Hourly across the change");
    add_series(*book, local_moment(2024, 3, 20, 9), UNIT_DAY, 1, 30, UNIT_DAY, "Daily across the change", PRIORITY_HIGH,
               STATUS_IN_PROGRESS);
    add_series(*book, local_moment(2024, 1, 2, 7, 30), UNIT_DAY, 2, 0, 0, "Every other day");
    add_series(*book, local_moment(2023, 10, 20, 18), UNIT_WEEK, 1, 0, 0, "Weekly", PRIORITY_LOW, STATUS_CLOSED);
    add_series(*book, local_moment(2024, 2, 5, 12), UNIT_WEEK, 2, 1, UNIT_YEAR, "Fortnightly for a year",
               PRIORITY_MEDIUM, STATUS_CANCELLED);
    // The 15th exists in every month, and so does the 28th of the next series, so a monthly rule
    // can say them exactly. A start on the 31st cannot come back as a series;
    // WhatARoundTripDoesNotKeep has that case.
    add_series(*book, local_moment(2024, 1, 15, 10), UNIT_MONTH, 1, 0, 0, "Monthly");
    add_series(*book, local_moment(2024, 2, 28, 23, 30), UNIT_MONTH, 3, 2, UNIT_YEAR, "Quarterly, late");
    // Midnight in Berlin is 22:00 UTC on 3 July, so a yearly rule written in UTC would have
    // another date than the local one.
    add_series(*book, local_moment(2000, 7, 4, 0), UNIT_YEAR, 1, 0, 0, "Yearly");
    add_series(*book, local_moment(2024, 11, 11, 11, 11), UNIT_YEAR, 2, 10, UNIT_YEAR, "Every other year");
    return book;
}

class IcalRoundTrip : public ical_test_c, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ical_test_c::SetUp();
        // Comes before the test body, because every_kind_book and the export both read the local
        // zone.
        set_tz(GetParam());
    }
};

// Goes from book to text to book and back to text. Comparing the records shows that nothing was
// lost; comparing the two texts shows that what the records do not hold, such as the UIDs, is
// stable too.
TEST_P(IcalRoundTrip, ExportThenImportGivesTheSameAppointments)
{
    const auto book = every_kind_book();
    std::ostringstream out;
    ASSERT_EQ(write_ical(out, *book), 0);

    calendar_c back;
    import_state_t state;
    ASSERT_EQ(import_text(out.str(), back, state), 0) << state.ascii_error;
    // Each appointment is one event and each event one appointment again. A series that came back
    // as single occurrences would raise this number and expanded_count.
    EXPECT_EQ(state.added_count, static_cast<int>(book->onetime.size() + book->repeating.size()));
    EXPECT_EQ(state.ignored_count, 0);
    EXPECT_EQ(state.expanded_count, 0);
    EXPECT_TRUE(state.not_imported.empty()) << state.not_imported.front();
    // The lists are compared in order, so the import must also arrange the appointments as the
    // first book did.
    EXPECT_EQ(records_of(back), records_of(*book));

    // The file of the imported calendar is the same file.
    std::ostringstream again;
    ASSERT_EQ(write_ical(again, back), 0);
    EXPECT_EQ(again.str(), out.str());
}

INSTANTIATE_TEST_SUITE_P(Zones, IcalRoundTrip, ::testing::Values("UTC", "Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"),
                         [](const auto& p) {
                             // gtest allows only letters, digits and underscores in a test's name,
                             // which rules out the slash of a zone and the commas of the POSIX
                             // rule.
                             const std::string z = p.param;
                             return z == "UTC" ? std::string("UTC") : z == "Europe/Berlin" ? "Berlin" : "Unnamed";
                         });

using IcalWrite = ical_test_c;

std::string exported(const calendar_c& book, const ical_export_options_t& options = {})
{
    std::ostringstream out;
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
    // After a failure the text so far is still returned.
    EXPECT_EQ(write_ical(out, book, options), 0);
    return out.str();
}

// The VEVENT blocks of a file.
std::vector<std::string> events_of(const std::string& text)
{
    std::vector<std::string> events;
    // Searches the raw text, so lines stay folded as in the file, and a VTIMEZONE ahead of the
    // events is passed over.
    for (std::size_t at = text.find("BEGIN:VEVENT\r\n"); at != std::string::npos;
         at = text.find("BEGIN:VEVENT\r\n", at + 1))
        events.push_back(text.substr(at, text.find("END:VEVENT\r\n", at) + 12 - at));
    return events;
}

// Pins the whole text of one event, the order of its properties included. UTC keeps the clock
// times of the call and of the file the same.
TEST_F(IcalWrite, AnAppointmentIsThisEvent)
{
    set_tz("UTC");
    calendar_c book;
    add_one_time(book, local_moment(2024, 3, 1, 9), 3600, 1800, "Dentist, with comma", "Line one\r\nLine two",
                 PRIORITY_HIGH, STATUS_CANCELLED);
    const std::string text = exported(book);
    EXPECT_TRUE(
        text.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dravix//Dravix Calendar//EN\r\n"
                         "CALSCALE:GREGORIAN\r\nBEGIN:VEVENT\r\n"))
        << text;
    EXPECT_TRUE(text.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n"));
    // The UID is made of the created moment, the start and eight hex digits. DTEND is the start
    // plus 3600 seconds, the trigger is the lead of 1800 seconds, and the CRLF in the comments
    // becomes an escaped \n. The alarm repeats the summary as its description.
    EXPECT_EQ(events_of(text), std::vector<std::string>{"BEGIN:VEVENT\r\n"
                                                        "UID:20240131T085941Z-20240301T090000Z-0bcd1c63@dravix\r\n"
                                                        "DTSTAMP:20240131T085941Z\r\n"
                                                        "CREATED:20240131T085941Z\r\n"
                                                        "DTSTART:20240301T090000Z\r\n"
                                                        "DTEND:20240301T100000Z\r\n"
                                                        "SUMMARY:Dentist\\, with comma\r\n"
                                                        "DESCRIPTION:Line one\\nLine two\r\n"
                                                        "PRIORITY:1\r\n"
                                                        "STATUS:CANCELLED\r\n"
                                                        "X-DRAVIX-STATUS:CANCELLED\r\n"
                                                        "BEGIN:VALARM\r\n"
                                                        "ACTION:DISPLAY\r\n"
                                                        "TRIGGER:-PT30M\r\n"
                                                        "DESCRIPTION:Dentist\\, with comma\r\n"
                                                        "END:VALARM\r\n"
                                                        "END:VEVENT\r\n"});
}

// An appointment without notice goes out without an alarm and comes back
// without notice; its neighbour keeps its alarm.
TEST_F(IcalWrite, AnAppointmentWithoutNoticeHasNoAlarm)
{
    set_tz("UTC");
    calendar_c book;
    add_one_time(book, local_moment(2024, 3, 1, 9), 3600, 600, "Birthday");
    add_one_time(book, local_moment(2024, 3, 2, 9), 3600, 600, "Dentist");
    // Both appointments have a lead of 600, so only this flag can be the reason that the first has
    // no alarm.
    book.onetime.at(0)->set_no_notice(true);
    const auto events = events_of(exported(book));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].find("VALARM"), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\n"), std::string::npos) << events[1];

    calendar_c back;
    import_state_t state;
    ASSERT_EQ(import_text(exported(book), back, state), 0) << state.ascii_error;
    ASSERT_EQ(back.onetime.size(), 2u);
    EXPECT_TRUE(back.onetime.at(0)->no_notice());
    // The flag must not spread to the neighbour, whose 600 seconds come back from TRIGGER:-PT10M.
    EXPECT_FALSE(back.onetime.at(1)->no_notice());
    EXPECT_EQ(back.onetime.at(1)->notice_lead(), 600);
}

// The zone is the fixture's own, in which 09:00 on 1 March is 08:00 UTC, as the UID looked for at
// the end shows.
TEST_F(IcalWrite, UidsStayAndDifferLinesAreFoldedAndUtf8)
{
    const auto book = every_kind_book();
    add_one_time(*book, local_moment(2024, 3, 1, 9), 3600, 0, "Twice");
    add_one_time(*book, local_moment(2024, 3, 1, 9), 7200, 0, "Twice");  // same created, start and summary
    const std::string text = exported(*book);
    // Writing the same book twice must give the same bytes, so no part of the text may depend on
    // the moment of the export.
    EXPECT_EQ(exported(*book), text);

    std::vector<std::string> uids;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline takes away only the \n. A line without \r at its end would mean that a bare line
        // feed got into the file.
        ASSERT_TRUE(line.ends_with('\r')) << line;
        line.pop_back();
        // RFC 5545 allows 75 bytes a line, not counting the line end; the \r has been removed by
        // now.
        EXPECT_LE(line.size(), 75u) << line;
        // libical folds between characters, never inside one.
        std::size_t k = 0;
        while (k < line.size() && (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80)
            ++k;
        EXPECT_EQ(k, 0u) << line;
        if (line.starts_with("UID:"))
            uids.push_back(line.substr(4));
    }
    ASSERT_EQ(uids.size(), book->onetime.size() + book->repeating.size());
    // Sorting puts equal UIDs side by side, where adjacent_find sees them.
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(std::adjacent_find(uids.begin(), uids.end()), uids.end());
    // The second "Twice" differs from the first only in its duration, which is not part of the
    // UID, so the two would collide without the "-2". Their created moment is five seconds before
    // the hour, one for each letter.
    EXPECT_NE(std::find(uids.begin(), uids.end(), "20240131T075955Z-20240301T080000Z-5a634793-2@dravix"), uids.end());
}

// From 20 March for 30 days, 09:00 in Berlin is first 08:00 UTC and then, from 31 March, 07:00
// UTC. A start in UTC could not repeat at the same local time, so the file has to name the zone,
// or use floating time where the zone has no name.
TEST_F(IcalWrite, ASeriesOfDaysCarriesTheZoneOfLocalTime)
{
    struct zone_case_t {
        const char* tz;
        std::string start;  // the DTSTART line
        bool vtimezone;
    };
    const zone_case_t cases[] = {
        {"Europe/Berlin", "DTSTART;TZID=Europe/Berlin:20240320T090000", true},
        {"UTC", "DTSTART:20240320T090000Z", false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "DTSTART:20240320T090000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        // Set before the book is built, since both the start and the form of DTSTART follow from
        // it.
        set_tz(c.tz);
        calendar_c book;
        add_series(book, local_moment(2024, 3, 20, 9), UNIT_DAY, 1, 30, UNIT_DAY, "Daily");
        const std::string text = exported(book);
        const auto events = events_of(text);
        ASSERT_EQ(events.size(), 1u);
        // The line ends on both sides make this a comparison of the whole line, so a longer value
        // or a parameter in front would not match.
        EXPECT_NE(events[0].find("\r\n" + c.start + "\r\n"), std::string::npos) << events[0];
        EXPECT_EQ(text.find("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n") != std::string::npos, c.vtimezone);
        // The end is a moment beside a moment, a length beside a floating
        // start.
        const bool floating = !c.vtimezone && !c.start.ends_with("Z");
        EXPECT_EQ(events[0].find("\r\nDTEND:2024") != std::string::npos, !floating) << events[0];
        EXPECT_EQ(events[0].find("\r\nDURATION:PT30M\r\n") != std::string::npos, floating) << events[0];
    }
    // A series that keeps its UTC time of day stays in UTC.
    set_tz("Europe/Berlin");
    calendar_c winter;
    // Four weeks from 8 January end on 5 February, before the clocks change, so every occurrence
    // is at 08:00 UTC and no zone is needed.
    add_series(winter, local_moment(2024, 1, 8, 9), UNIT_WEEK, 1, 4, UNIT_WEEK, "Winter only");
    // libical leaves out INTERVAL=1.
    const std::string text = exported(winter);
    EXPECT_NE(text.find("\r\nDTSTART:20240108T080000Z\r\n"), std::string::npos) << text;
    // UNTIL is the last second of the four weeks: 5 February 08:00:00 UTC less one.
    EXPECT_NE(text.find("\r\nRRULE:FREQ=WEEKLY;UNTIL=20240205T075959Z\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("VTIMEZONE"), std::string::npos);
}

// The kind of each date and time of an event: "utc", "zone", "floating"
// or "date", from its unfolded content lines.
std::vector<std::string> time_kinds_of(const std::string& event)
{
    std::string unfolded;
    for (std::size_t i = 0; i < event.size(); ++i) {
        // A line end followed by a space is a fold. Two characters are skipped here and the third
        // by the loop's own step, so a name or value that was split is whole again before it is
        // read.
        if (event.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        unfolded += event[i];
    }
    std::vector<std::string> kinds;
    std::istringstream lines(unfolded);
    std::string line;
    bool in_alarm = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Stays true from BEGIN:VALARM up to END:VALARM, so that nothing inside an alarm counts as
        // a time of the event.
        in_alarm = (in_alarm || line == "BEGIN:VALARM") && line != "END:VALARM";
        const std::size_t colon = line.find(':');
        const std::string name = line.substr(0, line.find_first_of(";:"));
        // The name ends at the first semicolon or colon, so it is found with and without
        // parameters. UNTIL is inside RRULE and is not looked at.
        if (in_alarm || colon == std::string::npos ||
            (name != "DTSTART" && name != "DTEND" && name != "EXDATE" && name != "RDATE" && name != "RECURRENCE-ID"))
            continue;
        const std::string params = line.substr(0, colon);
        std::istringstream values(line.substr(colon + 1));
        std::string v;
        // EXDATE and RDATE may list several values after one colon; each gets an entry.
        // "VALUE=DATE" is also the beginning of "VALUE=DATE-TIME", hence the second test. A
        // trailing Z is tried before TZID.
        while (std::getline(values, v, ','))
            kinds.push_back(params.find("VALUE=DATE") != std::string::npos &&
                                    params.find("VALUE=DATE-TIME") == std::string::npos
                                ? "date"
                            : v.ends_with('Z')                          ? "utc"
                            : params.find("TZID=") != std::string::npos ? "zone"
                                                                        : "floating");
    }
    return kinds;
}

// Under a zone without a name (a POSIX rule) a series keeps its local time
// as floating times: every date and time of every event is of one kind, as
// RFC 5545 wants, and so in every zone.
TEST_F(IcalWrite, EveryEventsTimesAreOfOneKind)
{
    for (const char* tz : {"CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin", "UTC"}) {
        SCOPED_TRACE(tz);
        set_tz(tz);
        const auto book = every_kind_book();
        // Counts events whose first time is floating. It must be above zero under the POSIX rule
        // and zero in the two named zones, so the test cannot pass merely because no such event
        // was written.
        int floating = 0;
        for (const std::string& event : events_of(exported(*book))) {
            const std::vector<std::string> kinds = time_kinds_of(event);
            ASSERT_FALSE(kinds.empty()) << event;
            // The first time of an event is its DTSTART, which the others are measured against.
            floating += kinds.front() == "floating";
            // A zoned start may end in UTC: both are moments.
            for (const std::string& k : kinds)
                EXPECT_TRUE(k == kinds.front() || (kinds.front() == "zone" && k == "utc")) << event;
        }
        // The daily and longer series that cross a change of clocks.
        EXPECT_EQ(floating > 0, std::string(tz).starts_with("CET-1CEST"));
    }
}

TEST_F(IcalWrite, RulesSayIntervalAndUntilAndNothingForForever)
{
    set_tz("UTC");
    calendar_c book;
    add_series(book, local_moment(2024, 5, 1, 10), UNIT_MINUTE, 15, 2, UNIT_HOUR, "Minutes");
    add_series(book, local_moment(2024, 5, 1, 10), UNIT_YEAR, 2, 0, 0, "Years");
    const auto events = events_of(exported(book));
    ASSERT_EQ(events.size(), 2u);
    // Two hours from 10:00, so UNTIL is 11:59:59. libical puts INTERVAL after UNTIL, and the text
    // has to follow that order.
    EXPECT_NE(events[0].find("\r\nRRULE:FREQ=MINUTELY;UNTIL=20240501T115959Z;INTERVAL=15\r\n"), std::string::npos)
        << events[0];
    // The line end right after INTERVAL=2 shows that an endless series has neither UNTIL nor
    // COUNT.
    EXPECT_NE(events[1].find("\r\nRRULE:FREQ=YEARLY;INTERVAL=2\r\n"), std::string::npos) << events[1];
}

// What the format does not carry: a monthly series that leaves the 31st
// comes back as its occurrences up to the horizon; texts that are not
// UTF-8 come back in UTF-8.
TEST_F(IcalWrite, WhatARoundTripDoesNotKeep)
{
    calendar_c book;
    // November has no 31st, so this series goes on to 1 December and stays on the first from then
    // on. No monthly rule describes that, which is why the export lists the dates.
    add_series(book, local_moment(2028, 10, 31, 9), UNIT_MONTH, 1, 0, 0, "End of the month");
    // The bytes E9 and 80 are not valid UTF-8 here and are read as Windows-1252, é and €. The
    // space after \x80 also ends the escape, which would otherwise take in the 5.
    add_one_time(book, local_moment(2024, 3, 1, 9), 0, 0, "Caf\xE9 \x80 5");
    const std::string text = exported(book);
    const auto events = events_of(text);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("SUMMARY:Caf\u00e9 \u20ac 5\r\n"), std::string::npos) << events[0];
    // The one-time appointment is written first, so the series is the second event. Its dates are
    // 08:00 UTC, 09:00 in winter.
    EXPECT_EQ(events[1].find("RRULE"), std::string::npos);
    EXPECT_NE(events[1].find("\r\nRDATE:20281201T080000Z\r\nRDATE:20290101T080000Z\r\n"), std::string::npos)
        << events[1];

    calendar_c back;
    import_state_t state;
    ASSERT_EQ(import_text(text, back, state), 0) << state.ascii_error;
    // Counts the event, not the appointments made from it.
    EXPECT_EQ(state.expanded_count, 1);
    EXPECT_EQ(back.repeating.size(), 0u);
    // 31 October, then the first of each month up to the end of 2037: the
    // RDATEs count whatever the horizon.
    std::vector<std::string> starts;
    for (const one_time_appointment_c* r : back.onetime)
        starts.push_back(local_text(r->start()));
    // One for the one-time appointment, one for 31 October, one for December 2028 and 12 for each
    // of the nine years from 2029 to 2037: 1 + 1 + 1 + 108.
    ASSERT_EQ(starts.size(), 111u);
    EXPECT_EQ(std::vector<std::string>(starts.begin(), starts.begin() + 4),
              (std::vector<std::string>{"2024/03/01 09:00:00", "2028/10/31 09:00:00", "2028/12/01 09:00:00",
                                        "2029/01/01 09:00:00"}));
    EXPECT_EQ(starts.back(), "2037/12/01 09:00:00");
    EXPECT_EQ(back.onetime.front()->summary(), "Caf\u00e9 \u20ac 5");
}

// The options' default leaves included calendars out, so a plain export holds the book's own
// appointments only.
TEST_F(IcalWrite, IncludedCalendarsOnlyWhenAsked)
{
    calendar_c book;
    add_one_time(book, local_moment(2024, 3, 1, 9), 0, 0, "Own");
    auto other = std::make_unique<calendar_c>(true);
    add_one_time(*other, local_moment(2024, 3, 2, 9), 0, 0, "Included");
    // The book takes over ownership of the included calendar; other is empty afterwards.
    book.includes.put_front("other", std::move(other));
    EXPECT_EQ(events_of(exported(book)).size(), 1u);
    ical_export_options_t all;
    all.with_included = true;
    const auto events = events_of(exported(book, all));
    ASSERT_EQ(events.size(), 2u);
    // Appointments of an included calendar follow the book's own.
    EXPECT_NE(events[1].find("SUMMARY:Included"), std::string::npos);
}

TEST_F(IcalWrite, TheFileIsReplacedSafely)
{
    calendar_c book;
    add_one_time(book, local_moment(2024, 3, 1, 9), 0, 0, "New");
    // The target must exist beforehand, so that there is old content to be found under the backup
    // name.
    const std::string target = write_file("out.ics", "old content\n");
    std::string error;
    replace_failure_t failure;
    ASSERT_EQ(write_ical_file(target, book, true, error, &failure), 0) << error;
    // Opened as binary, so that the CRLF line ends are compared as they were written.
    std::ifstream in(target, std::ios::binary), old(backup_name(target), std::ios::binary);
    std::stringstream now_text, old_text;
    now_text << in.rdbuf();
    old_text << old.rdbuf();
    EXPECT_EQ(now_text.str(), exported(book));
    EXPECT_EQ(old_text.str(), "old content\n");

    // The directory does not exist, so the very first step fails. The caller learns this in three
    // ways: the return value, the step in failure, and a text that can be shown.
    EXPECT_EQ(write_ical_file(path("missing/out.ics"), book, true, error, &failure), -1);
    EXPECT_EQ(failure.step, replace_step::create);
    EXPECT_TRUE(error.starts_with("Cannot create file")) << error;
}

// The objects a server keeps one event each of: the export's events, one
// to a VCALENDAR of the export's header, under the export's UIDs, the zone
// only where the event needs it.
TEST_F(IcalWrite, ObjectsAreTheExportsEventsOneEach)
{
    auto book = every_kind_book();
    // Two that tie in created, start and summary: the second UID gets "-2".
    add_one_time(*book, local_moment(2024, 6, 1, 9), 600, 300, "Twin");
    add_one_time(*book, local_moment(2024, 6, 1, 9), 900, 300, "Twin");
    const std::string file = exported(*book);
    const std::vector<std::string> events = events_of(file);
    const std::vector<ical_object_t> objects = ical_objects_of(*book);
    // ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(objects.size(), events.size());
    // Everything before the VTIMEZONE is the common header. This relies on the file having that
    // block, which the daily series across the change of clocks brings about.
    const std::string head = file.substr(0, file.find("BEGIN:VTIMEZONE"));
    // 15 is the length of "END:VTIMEZONE\r\n".
    const std::string zone = file.substr(file.find("BEGIN:VTIMEZONE"),
                                         file.find("END:VTIMEZONE\r\n") + 15 - file.find("BEGIN:VTIMEZONE"));
    int zoned = 0, twins = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ical_object_t& o = objects[i];
        EXPECT_NE(events[i].find("\r\nUID:" + o.uid + "\r\n"), std::string::npos) << o.uid;
        // Only an event whose start names the zone needs the block; one in UTC must come without
        // it.
        const bool with_zone = events[i].find("DTSTART;TZID=") != std::string::npos;
        zoned += with_zone;
        twins += o.uid.ends_with("-2@dravix");
        // The object is put together from pieces of the export and compared as a whole, so a
        // difference of a single byte between the two ways of writing shows.
        EXPECT_EQ(o.text, head + (with_zone ? zone : "") + events[i] + "END:VCALENDAR\r\n") << o.uid;
        EXPECT_TRUE(is_export_uid(o.uid)) << o.uid;
    }
    EXPECT_GT(zoned, 0) << "a daily series across the change of clocks keeps its zone";
    // Only the second twin carries the suffix; the first keeps the plain UID.
    EXPECT_EQ(twins, 1);

    // Each reads back as its appointment.
    calendar_c back;
    import_state_t state;
    ASSERT_EQ(import_text(objects.front().text, back, state), 0) << state.ascii_error;
    EXPECT_EQ(state.added_count, 1);
    EXPECT_EQ(ical_objects_of(*book).back().text, objects.back().text) << "the same book, the same texts";
}

// The UID lines of a file, in order.
std::vector<std::string> uids_in(const std::string& text)
{
    std::vector<std::string> uids;
    for (std::size_t at = text.find("\r\nUID:"); at != std::string::npos; at = text.find("\r\nUID:", at + 1))
        uids.push_back(text.substr(at + 6, text.find("\r\n", at + 2) - at - 6));
    return uids;
}

// An event read whole keeps its UID through the calendar file and goes out
// under it again; an expanded one goes by identities of its own; moving or
// renaming an appointment keeps the UID it was exported under.
TEST_F(IcalWrite, IdentitiesComeInKeptAndGoOutUnchanged)
{
    // The third event is one that no series can say: the rule gives 5 and 6 March, EXDATE takes
    // away the 6th and RDATE adds the 10th, so it becomes two one-time appointments.
    const std::string text = ical_lines({"BEGIN:VCALENDAR",
                                         "VERSION:2.0",
                                         "PRODID:-//Test//Test//EN",
                                         "BEGIN:VEVENT",
                                         "UID:one-time@phone.example",
                                         "DTSTART:20240301T090000Z",
                                         "DTEND:20240301T100000Z",
                                         "SUMMARY:Dentist",
                                         "END:VEVENT",
                                         "BEGIN:VEVENT",
                                         "UID:weekly@phone.example",
                                         "DTSTART;TZID=Europe/Berlin:20240304T100000",
                                         "DURATION:PT30M",
                                         "RRULE:FREQ=WEEKLY",
                                         "SUMMARY:Stand-up",
                                         "END:VEVENT",
                                         "BEGIN:VEVENT",
                                         "UID:twice@phone.example",
                                         "DTSTART:20240305T090000Z",
                                         "DURATION:PT30M",
                                         "RRULE:FREQ=DAILY;COUNT=2",
                                         "EXDATE:20240306T090000Z",
                                         "RDATE:20240310T090000Z",
                                         "SUMMARY:Twice",
                                         "END:VEVENT",
                                         "END:VCALENDAR"});
    calendar_c imported;
    import_state_t state;
    ASSERT_EQ(import_text(text, imported, state), 0) << state.ascii_error;
    std::string error;
    // The detour through a calendar file shows that UIDs are stored there, not just held in memory
    // by the import.
    ASSERT_EQ(write_book_file(path("kept.dvx"), imported, false, error), 0) << error;
    calendar_c book;
    ASSERT_EQ(read_calendar_file(path("kept.dvx"), book), 0) << book.error_text();

    std::vector<std::string> onetime;
    for (const one_time_appointment_c* r : book.onetime)
        onetime.emplace_back(r->uid());
    // The two occurrences share one event, so neither takes its UID; they are stored with none.
    EXPECT_EQ(onetime, (std::vector<std::string>{"one-time@phone.example", "", ""}));
    ASSERT_EQ(book.repeating.size(), 1u);
    EXPECT_EQ((*book.repeating.begin())->uid(), "weekly@phone.example");

    // Taken before the changes below. The two without a stored UID get one in the export's own
    // form here.
    const std::vector<std::string> before = uids_in(exported(book));
    EXPECT_EQ(before.front(), "one-time@phone.example");
    EXPECT_EQ(before.back(), "weekly@phone.example");
    EXPECT_TRUE(is_export_uid(before[1])) << before[1];
    // Move and rename each; the file keeps every UID it had.
    for (one_time_appointment_c* r : book.onetime) {
        // All move by the same hour, so their order in the file stays as it was and the lists can
        // be compared position by position. Start and summary both go into an export UID, so a UID
        // made afresh would differ.
        r->set_start(r->start() + 3600);
        r->set_summary("Renamed");
    }
    for (recurring_appointment_c* r : book.repeating)
        r->set_start(r->start() + 86400);
    EXPECT_EQ(uids_in(exported(book)), before);

    // Two that share a stored UID still go out as two events.
    for (one_time_appointment_c* r : book.onetime)
        r->set_uid("same@phone.example");
    // The one-time appointments are the first three events. The first keeps the shared UID and the
    // others are numbered from 2, as with the export's own UIDs.
    const std::vector<std::string> shared = uids_in(exported(book));
    EXPECT_EQ(std::vector<std::string>(shared.begin(), shared.begin() + 3),
              (std::vector<std::string>{"same@phone.example", "same@phone.example-2", "same@phone.example-3"}));
}

// Exclusions go out as EXDATE in the form of DTSTART, and an import of the
// file has no occurrence at them.
TEST_F(IcalWrite, ExclusionsAreExdatesInTheFormOfTheStart)
{
    calendar_c book;
    // Occurrences on 18 and 25 March and on 1, 8 and 15 April, with the clocks changing on 31
    // March, so this series needs its zone. The hourly one below lies within a single morning and
    // goes out in UTC.
    add_series(book, local_moment(2024, 3, 18, 10), UNIT_WEEK, 1, 5, UNIT_WEEK, "Weekly across the change");
    add_series(book, local_moment(2024, 3, 1, 9), UNIT_HOUR, 1, 4, UNIT_HOUR, "Hourly");
    // The hourly series was added second but starts earlier, and the book keeps series in that
    // order. The check of the summary guards this assumption.
    recurring_appointment_c* hourly = *book.repeating.begin();
    recurring_appointment_c* weekly = *std::next(book.repeating.begin());
    ASSERT_EQ(weekly->summary(), "Weekly across the change");
    // Given in the wrong order and with the first occurrence among them: the file lists them by
    // time, and DTSTART stays at 18 March although that day is excluded.
    weekly->set_exclusions({local_moment(2024, 4, 8, 10), local_moment(2024, 3, 18, 10)});
    hourly->exclude(local_moment(2024, 3, 1, 10));
    const std::string text = exported(book);
    const std::vector<std::string> events = events_of(text);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("\r\nDTSTART:20240301T080000Z\r\n"), std::string::npos) << events[0];
    // 10:00 in Berlin is 09:00 UTC. An EXDATE has to match an occurrence in the form of the start
    // to take it away.
    EXPECT_NE(events[0].find("\r\nEXDATE:20240301T090000Z\r\n"), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("\r\nDTSTART;TZID=Europe/Berlin:20240318T100000\r\n"), std::string::npos) << events[1];
    EXPECT_NE(events[1].find("\r\nEXDATE;TZID=Europe/Berlin:20240318T100000\r\n"
                             "EXDATE;TZID=Europe/Berlin:20240408T100000\r\n"),
              std::string::npos)
        << events[1];

    calendar_c back;
    import_state_t state;
    ASSERT_EQ(import_text(text, back, state), 0) << state.ascii_error;
    // Exclusions do not force an expansion: both come back as series.
    EXPECT_EQ(back.repeating.size(), 2u);
    const std::time_t from = local_moment(2024, 3, 1, 0), to = local_moment(2024, 5, 1, 0);
    // Four hourly occurrences less the one at 10:00, and five weekly ones less 18 March and 8
    // April. After 31 March the weekly time is still 10:00.
    EXPECT_EQ(occurrence_starts(back, from, to),
              (std::vector<std::string>{"2024/03/01 09:00:00", "2024/03/01 11:00:00", "2024/03/01 12:00:00",
                                        "2024/03/25 10:00:00", "2024/04/01 10:00:00", "2024/04/15 10:00:00"}));
}

TEST(IcalExportUid, TellsTheExportsUidsFromOthers)
{
    // An export UID is two UTC moments, eight lower-case hex digits, an optional number after a
    // dash, and the domain. The rows that are refused each break one part: the number is 0,
    // missing or followed by a letter, the hex digits are upper-case or only seven, the domain is
    // another, a moment lacks its Z or has a letter in the date. The right domain alone is not
    // enough.
    const struct {
        const char* uid;
        bool ours;
    } cases[] = {
        {"19960322T093000Z-19960323T103000Z-0123abcd@dravix", true},
        {"19960322T093000Z-19960323T103000Z-0123abcd-2@dravix", true},
        {"19960322T093000Z-19960323T103000Z-0123abcd-1234567890@dravix", true},
        {"19960322T093000Z-19960323T103000Z-0123abcd-0@dravix", false},
        {"19960322T093000Z-19960323T103000Z-0123abcd-@dravix", false},
        {"19960322T093000Z-19960323T103000Z-0123ABCD@dravix", false},
        {"19960322T093000Z-19960323T103000Z-0123abc@dravix", false},
        {"19960322T093000Z-19960323T103000Z-0123abcd@example.org", false},
        {"19960322T093000-19960323T103000Z-0123abcd@dravix", false},
        {"1996032XT093000Z-19960323T103000Z-0123abcd@dravix", false},
        {"19960322T093000Z-19960323T103000Z-0123abcd-2x@dravix", false},
        {"@dravix", false},
        {"", false},
        {"040000008200E00074C5B7101A82E008@dravix", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_export_uid(c.uid), c.ours) << c.uid;
}

}  // namespace
