// The merge of the calendar's changes into a server's text: what changed
// between two exports replaces its own properties in the server's text,
// and whatever else the server holds stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datetime/test_env.h"
#include "format/ical_merge.h"

namespace {

// The time passed to each merge as the present. It is fixed, so that the stamp a merge writes can
// be compared as text.
constexpr std::time_t NOW = 1709290800;  // 2024-03-01 11:00:00 UTC
// NOW written as a DTSTAMP line: the two have to be changed together. A case that lists it expects
// the part it edits or adds to be stamped with the time of the merge and not with either side's
// old stamp.
constexpr const char* STAMP = "DTSTAMP:20240301T110000Z";

// Every line gets its CRLF, the last one too, so results can be joined or cut out of a larger text
// at line boundaries. A case whose `from` stops before a CRLF has to stop before it in `to` as
// well, as the one with the New York zone does by adding its DTEND outside this call.
std::string lines(const std::vector<std::string>& ls)
{
    std::string s;
    for (const std::string& l : ls)
        s += l + "\r\n";
    return s;
}

// The calendar's export as both sides agreed on it: a weekly series with
// one changed occurrence.
const std::string AGREED = lines({"BEGIN:VCALENDAR",
                                  "VERSION:2.0",
                                  "PRODID:-//Dravix//Dravix Calendar//EN",
                                  "BEGIN:VEVENT",
                                  "UID:standup@phone",
                                  "DTSTAMP:20240101T120000Z",
                                  "CREATED:20240101T120000Z",
                                  "DTSTART:20240305T090000Z",
                                  "DTEND:20240305T093000Z",
                                  "SUMMARY:Standup",
                                  "DESCRIPTION:Daily",
                                  "PRIORITY:5",
                                  "X-DRAVIX-STATUS:OPEN",
                                  "RRULE:FREQ=WEEKLY;COUNT=10",
                                  "BEGIN:VALARM",
                                  "ACTION:DISPLAY",
                                  "TRIGGER:-PT30M",
                                  "DESCRIPTION:Standup",
                                  "END:VALARM",
                                  "END:VEVENT",
                                  "BEGIN:VEVENT",
                                  "UID:standup@phone",
                                  "DTSTAMP:20240101T120000Z",
                                  "RECURRENCE-ID:20240312T090000Z",
                                  "DTSTART:20240312T100000Z",
                                  "DTEND:20240312T103000Z",
                                  "SUMMARY:Standup later",
                                  "PRIORITY:5",
                                  "X-DRAVIX-STATUS:OPEN",
                                  "END:VEVENT",
                                  "END:VCALENDAR"});

// The same event as another device wrote it, with all the calendar does
// not hold; its times in a zone.
const std::string SERVER = lines({"BEGIN:VCALENDAR",
                                  "VERSION:2.0",
                                  "PRODID:-//Phone//EN",
                                  "BEGIN:VTIMEZONE",
                                  "TZID:Europe/Berlin",
                                  "BEGIN:STANDARD",
                                  "DTSTART:19701025T030000",
                                  "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                  "TZOFFSETFROM:+0200",
                                  "TZOFFSETTO:+0100",
                                  "END:STANDARD",
                                  "BEGIN:DAYLIGHT",
                                  "DTSTART:19700329T020000",
                                  "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                  "TZOFFSETFROM:+0100",
                                  "TZOFFSETTO:+0200",
                                  "END:DAYLIGHT",
                                  "END:VTIMEZONE",
                                  "BEGIN:VEVENT",
                                  "UID:standup@phone",
                                  "DTSTAMP:20240201T000000Z",
                                  "SEQUENCE:3",
                                  "DTSTART;TZID=Europe/Berlin:20240305T100000",
                                  "DTEND;TZID=Europe/Berlin:20240305T103000",
                                  "SUMMARY:Standup",
                                  "DESCRIPTION:Daily",
                                  "LOCATION;FUTURE-PARAM=yes:Room 4",
                                  "ORGANIZER:mailto:ann@example.com",
                                  "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.com",
                                  "CATEGORIES:Team",
                                  "URL:https://example.com/s",
                                  "X-PHONE-COLOR:green",
                                  "RRULE:FREQ=WEEKLY;COUNT=10",
                                  "BEGIN:VALARM",
                                  "ACTION:AUDIO",
                                  "TRIGGER;VALUE=DATE-TIME:20240305T080000Z",
                                  "END:VALARM",
                                  "BEGIN:VALARM",
                                  "ACTION:DISPLAY",
                                  "TRIGGER;RELATED=END:PT5M",
                                  "DESCRIPTION:Wrap up",
                                  "END:VALARM",
                                  "BEGIN:VALARM",
                                  "ACTION:DISPLAY",
                                  "TRIGGER:-PT30M",
                                  "DESCRIPTION:Standup soon",
                                  "END:VALARM",
                                  "END:VEVENT",
                                  "BEGIN:VEVENT",
                                  "UID:standup@phone",
                                  "DTSTAMP:20240201T000000Z",
                                  "RECURRENCE-ID;TZID=Europe/Berlin:20240312T100000",
                                  "DTSTART;TZID=Europe/Berlin:20240312T110000",
                                  "DTEND;TZID=Europe/Berlin:20240312T113000",
                                  "SUMMARY:Standup later",
                                  "LOCATION:Room 5",
                                  "END:VEVENT",
                                  "END:VCALENDAR"});

// What the server holds beyond the calendar, in every merge.
const std::vector<std::string> KEPT = {"TZID:Europe/Berlin",
                                       "LOCATION;FUTURE-PARAM=yes:Room 4",
                                       "ORGANIZER:mailto:ann@example.com",
                                       "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.com",
                                       "CATEGORIES:Team",
                                       "URL:https://example.com/s",
                                       "X-PHONE-COLOR:green",
                                       "ACTION:AUDIO",
                                       "TRIGGER;VALUE=DATE-TIME:20240305T080000Z",
                                       "TRIGGER;RELATED=END:PT5M",
                                       "DESCRIPTION:Wrap up",
                                       "UID:standup@phone"};

// Changes the first match alone, so `from` has to reach far enough to pick the right event:
// "PRIORITY:5" is in both events of AGREED, and the RRULE two lines further on ties the edit to
// the series. A `from` that is not found fails the test but returns the text unchanged, which
// keeps a mistyped case from passing as a merge without changes.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Undoes iCalendar's folding of long lines, so that a check does not depend on where the writer
// broke them.
std::string unfolded(std::string s)
{
    // A fold is CRLF and one space, three characters: "SUMM\r\n ARY" becomes "SUMMARY". A second
    // space would belong to the value and stays. Each pass shortens the text, so the loop ends.
    for (std::size_t at = s.find("\r\n "); at != std::string::npos; at = s.find("\r\n "))
        s.erase(at, 3);
    return s;
}

// Matches whole lines: "SUMMARY:Standup" is not found in "SUMMARY:Standup later".
bool has_line(const std::string& text, const std::string& line)
{
    // The CRLF put in front lets the very first line match too. `line` may itself hold a CRLF and
    // then asks for neighbouring lines in that order, which is how a case ties a DTSTAMP to the
    // SEQUENCE after it.
    return ("\r\n" + unfolded(text)).find("\r\n" + line + "\r\n") != std::string::npos;
}

// A description well beyond the 254 characters that the last merge case cuts it to: ten pieces of
// 9 characters, thirty of 10 and "end" make 393. It has no comma, semicolon or backslash, so its
// iCalendar form needs no escapes and the cut cannot split one.
std::string long_text()
{
    std::string s;
    for (int i = 0; i < 40; ++i)
        s += "agenda-" + std::to_string(i) + " ";
    return s + "end";
}

// One edit made by the user and what the merged text must show for it. The lines in `present` and
// `absent` are looked for in the whole text, in whichever event they stand, and come on top of
// KEPT.
struct merge_case_t {
    const char* name;
    std::string from, to;  // the user's edit: in the agreed export, from becomes to
    std::vector<std::string> present, absent;
    // Stands last so that a case can leave it out; one that brings its own server text has to
    // spell out `absent` before it, even when empty.
    std::string server = SERVER;
};

// A three-way merge: AGREED is the common base, the edited AGREED is the calendar's side and
// SERVER the other. SERVER already differs from AGREED in many lines, so a merge that compared the
// calendar with the server, and not with the base, would overwrite far more than the edit.
TEST(IcalMerge, EachKindOfChangeReplacesItsOwnPropertiesAlone)
{
    // Used both for the server's full description and for the cut copy in the calendar, so the one
    // is an exact beginning of the other.
    const std::string LONG = long_text();
    // Edits of start, length or rule expect SEQUENCE to go from 3 to 4; those of summary,
    // description, priority and notice expect it to stay at 3. Start and end go together: a
    // DURATION in place of DTEND also brings the calendar's DTSTART, and the server's DTEND must
    // go, as an event may not have both. 04:00 in New York on 5 March is 09:00 UTC, the old
    // moment, yet the new form counts as a change and needs its VTIMEZONE. The summary case checks
    // the old DTSTAMP together with SEQUENCE, because the untouched occurrence has the same
    // DTSTAMP.
    const std::vector<merge_case_t> cases = {
        {"summary",
         "SUMMARY:Standup\r\n",
         "SUMMARY:Team standup\r\n",
         {"SUMMARY:Team standup", "SEQUENCE:3", STAMP, "DESCRIPTION:Standup soon", "SUMMARY:Standup later",
          "LOCATION:Room 5"},
         {"SUMMARY:Standup", "DTSTAMP:20240201T000000Z\r\nSEQUENCE:3"}},
        {"start",
         "DTSTART:20240305T090000Z\r\nDTEND:20240305T093000Z",
         "DTSTART:20240305T080000Z\r\nDTEND:20240305T083000Z",
         {"DTSTART:20240305T080000Z", "DTEND:20240305T083000Z", "SEQUENCE:4", "SUMMARY:Standup"},
         {"DTSTART;TZID=Europe/Berlin:20240305T100000", "DTEND;TZID=Europe/Berlin:20240305T103000"}},
        {"start in a zone the server's text lacks",
         "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\nCREATED:20240101T120000Z\r\n"
         "DTSTART:20240305T090000Z\r\nDTEND:20240305T093000Z",
         lines({"BEGIN:VTIMEZONE", "TZID:America/New_York", "BEGIN:STANDARD", "DTSTART:19701101T020000",
                "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "TZOFFSETFROM:-0400", "TZOFFSETTO:-0500", "END:STANDARD",
                "END:VTIMEZONE", "BEGIN:VEVENT", "UID:standup@phone", "DTSTAMP:20240101T120000Z",
                "CREATED:20240101T120000Z", "DTSTART;TZID=America/New_York:20240305T040000"}) +
             "DTEND:20240305T093000Z",
         {"DTSTART;TZID=America/New_York:20240305T040000", "TZID:America/New_York", "SEQUENCE:4"},
         {}},
        {"length as a duration",
         "DTEND:20240305T093000Z",
         "DURATION:PT45M",
         {"DURATION:PT45M", "DTSTART:20240305T090000Z", "SEQUENCE:4"},
         {"DTEND;TZID=Europe/Berlin:20240305T103000"}},
        {"description",
         "DESCRIPTION:Daily\r\n",
         "DESCRIPTION:Daily\\, short\r\n",
         {"DESCRIPTION:Daily\\, short", "SEQUENCE:3"},
         {"DESCRIPTION:Daily"}},
        {"priority",
         "PRIORITY:5\r\nX-DRAVIX-STATUS:OPEN\r\nRRULE",
         "PRIORITY:1\r\nX-DRAVIX-STATUS:OPEN\r\nRRULE",
         {"PRIORITY:1", "SEQUENCE:3"},
         {}},
        {"status",
         "X-DRAVIX-STATUS:OPEN\r\nRRULE",
         "STATUS:CANCELLED\r\nX-DRAVIX-STATUS:CANCELLED\r\nRRULE",
         {"STATUS:CANCELLED", "X-DRAVIX-STATUS:CANCELLED"},
         {"X-DRAVIX-STATUS:OPEN"}},
        {"rule",
         "RRULE:FREQ=WEEKLY;COUNT=10\r\n",
         "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE:20240319T090000Z\r\n",
         {"RRULE:FREQ=WEEKLY;COUNT=6", "EXDATE:20240319T090000Z", "SEQUENCE:4"},
         {"RRULE:FREQ=WEEKLY;COUNT=10"}},
        {"notice lead: only the trigger of the display alarm",
         "TRIGGER:-PT30M",
         "TRIGGER:-PT15M",
         {"TRIGGER:-PT15M", "DESCRIPTION:Standup soon", "SEQUENCE:3"},
         {"TRIGGER:-PT30M"}},
        {"notice taken away",
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nDESCRIPTION:Standup\r\nEND:VALARM\r\n",
         "",
         {"SEQUENCE:3"},
         {"TRIGGER:-PT30M", "DESCRIPTION:Standup soon"}},
        {"changed occurrence changed",
         "SUMMARY:Standup later",
         "SUMMARY:Standup much later",
         {"SUMMARY:Standup much later", "LOCATION:Room 5", "SUMMARY:Standup", "DTSTAMP:20240201T000000Z"},
         {}},
        {"changed occurrence added",
         "END:VEVENT\r\nEND:VCALENDAR",
         "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\n"
         "RECURRENCE-ID:20240319T090000Z\r\nDTSTART:20240319T110000Z\r\nDTEND:20240319T113000Z\r\n"
         "SUMMARY:Standup off\r\nEND:VEVENT\r\nEND:VCALENDAR",
         {"RECURRENCE-ID:20240319T090000Z", "SUMMARY:Standup off", "LOCATION:Room 5", STAMP},
         {}},
        {"changed occurrence removed",
         lines({"BEGIN:VEVENT", "UID:standup@phone", "DTSTAMP:20240101T120000Z", "RECURRENCE-ID:20240312T090000Z",
                "DTSTART:20240312T100000Z", "DTEND:20240312T103000Z", "SUMMARY:Standup later", "PRIORITY:5",
                "X-DRAVIX-STATUS:OPEN", "END:VEVENT"}),
         "",
         {"SUMMARY:Standup"},
         {"SUMMARY:Standup later", "LOCATION:Room 5"}},
        {"comments that are the server's description cut are no change",
         "DESCRIPTION:Daily\r\n",
         "DESCRIPTION:" + LONG.substr(0, 254) + "\r\n",
         {"DESCRIPTION:" + LONG, "DTSTAMP:20240201T000000Z\r\nSEQUENCE:3"},
         {},
         replaced(SERVER, "DESCRIPTION:Daily", "DESCRIPTION:" + LONG)},
    };
    // All cases start from the same three texts, so none depends on the result of another.
    for (const merge_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::string merged;
        // A refused merge ends the whole test here, since the checks below would have no merged
        // text to read.
        ASSERT_EQ(ical_merge_changes(c.server, AGREED, replaced(AGREED, c.from, c.to), NOW, merged), 0);
        // KEPT may list only lines that no case takes away. "LOCATION:Room 5" is not among them
        // because it goes with the changed occurrence when that is removed.
        for (const std::string& line : KEPT)
            EXPECT_TRUE(has_line(merged, line)) << line << "\n" << merged;
        for (const std::string& line : c.present)
            EXPECT_TRUE(has_line(merged, line)) << line << "\n" << merged;
        // The line must be gone from every event, not just the edited one. For the status case
        // this also shows that OPEN is not carried over from the agreed occurrence, as the
        // server's text never had that property.
        for (const std::string& line : c.absent)
            EXPECT_FALSE(has_line(merged, line)) << line << "\n" << merged;
    }
}

// With the same text as base and as the calendar's side there is nothing to carry over, however
// much the server differs from both.
TEST(IcalMerge, NoChangeLeavesTheServersTextAsItIs)
{
    std::string merged;
    ASSERT_EQ(ical_merge_changes(SERVER, AGREED, AGREED, NOW, merged), 0);
    // Compared byte for byte: the server's DTSTAMP and SEQUENCE must stay, so NOW may not show up,
    // and neither may lines be folded or ordered anew.
    EXPECT_EQ(merged, SERVER);
}

// Each server text here leaves no sure place for the calendar's change, and the merge has to say
// so instead of writing a guess.
TEST(IcalMerge, WhatCannotBeMergedIsRefused)
{
    // The edit is made to the changed occurrence and not to the series. The case where the server
    // no longer has that occurrence depends on this: the change then has no event to go into.
    const std::string ours = replaced(AGREED, "SUMMARY:Standup later", "SUMMARY:Standup off");
    // The second "Europe/Berlin" has a fixed offset of +0500. By it 10:00 on 5 March would be
    // 05:00 UTC, by the real one 09:00 UTC, so the name alone no longer tells the moment. In "two
    // events" the long `from` reaches to RECURRENCE-ID, which only the changed occurrence has
    // after its DTSTAMP, so the series keeps its UID.
    const struct {
        const char* name;
        std::string server;
    } cases[] = {
        {"not iCalendar", "<html>502 Bad Gateway</html>"},
        {"another UID", replaced(SERVER, "UID:standup@phone", "UID:other@phone")},
        {"two events", replaced(SERVER, "UID:standup@phone\r\nDTSTAMP:20240201T000000Z\r\nRECURRENCE-ID",
                                "UID:other@phone\r\nDTSTAMP:20240201T000000Z\r\nRECURRENCE-ID")},
        {"the changed occurrence is gone there",
         replaced(SERVER, "RECURRENCE-ID;TZID=Europe/Berlin:20240312T100000", "RECURRENCE-ID:20240326T090000Z")},
        // Its occurrences would not be the same once written.
        {"a zone named twice",
         replaced(SERVER, "BEGIN:VTIMEZONE\r\n",
                  "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\n"
                  "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
                  "END:VTIMEZONE\r\nBEGIN:VTIMEZONE\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string merged;
        // An expectation that does not stop the loop, so one run shows every text that is wrongly
        // accepted. What `merged` holds after a refusal is left open.
        EXPECT_EQ(ical_merge_changes(c.server, AGREED, ours, NOW, merged), -1);
    }
}

// The key of a part is the moment it replaces, in UTC, so that the same occurrence is found in two
// texts that write it in different zones.
TEST(IcalMerge, PartsGoByTheirOccurrenceInUtc)
{
    const auto parts = ical_parts_of(SERVER);
    // One part for each VEVENT; the VTIMEZONE gives none.
    ASSERT_EQ(parts.size(), 2u);
    // The series itself has no RECURRENCE-ID and goes under the empty key.
    EXPECT_TRUE(parts.contains(""));
    // 10:00 in Berlin on 12 March is 09:00 UTC, as summer time has not begun yet. The assertion
    // also keeps `at` below from throwing on a missing key.
    ASSERT_TRUE(parts.contains("20240312T090000Z"));
    EXPECT_NE(parts.at("20240312T090000Z").find("LOCATION:Room 5"), std::string::npos);
    // AGREED writes this RECURRENCE-ID in UTC, SERVER in Berlin time, and both come to the same
    // key.
    EXPECT_EQ(ical_parts_of(AGREED).count("20240312T090000Z"), 1u);
    // A calendar without events is no error here and gives no parts.
    EXPECT_TRUE(ical_parts_of("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n").empty());

    // Floating: local time.
    set_tz("Europe/Berlin");
    // The same occurrence without a zone: its 10:00 has to be read in the zone of the process,
    // which is why that zone is set before this call.
    const auto floating = ical_parts_of(
        replaced(SERVER, "RECURRENCE-ID;TZID=Europe/Berlin:20240312T100000", "RECURRENCE-ID:20240312T100000"));
    // Set back as soon as the parts are read, so that nothing after this runs in Berlin time.
    set_tz("UTC");
    // Read as UTC, the key would have been 20240312T100000Z; the hour's difference shows that the
    // local zone was used.
    EXPECT_EQ(floating.count("20240312T090000Z"), 1u);
}

}  // namespace
