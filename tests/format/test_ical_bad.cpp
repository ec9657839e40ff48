// Malformed iCalendar files: each ends in a message that names the line
// and says why, and adds nothing; none hangs or grows without bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "format/ical_env.h"

namespace {

// One malformed file and the two parts of its message that vary; the test puts the fixed text
// around them. Lines count from 1 as they stand in the bytes, folded and blank ones included.
struct bad_case_t {
    const char* name;
    std::string bytes;
    int line;
    std::string detail;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of bad_case_t.
// Without it a failure prints the raw bytes of the struct.
void PrintTo(const bad_case_t& c, std::ostream* os)
{
    *os << c.name;
}

// A calendar with one good event before the lines given, so that a failure
// must also take back what was read.
std::string after_an_event(const std::vector<std::string>& lines, bool end = true)
{
    std::vector<std::string> all = {"BEGIN:VCALENDAR",          "VERSION:2.0",  "BEGIN:VEVENT",
                                    "DTSTART:20240301T090000Z", "SUMMARY:Good", "END:VEVENT"};
    all.insert(all.end(), lines.begin(), lines.end());
    // Cases about the end itself pass false: they leave END:VCALENDAR out or give it among their
    // own lines.
    if (end)
        all.push_back("END:VCALENDAR");
    return ical_lines(all);
}

std::string nested(int depth)
{
    std::string s = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < depth; ++i)
        s += "BEGIN:X-NEST\r\n";
    for (int i = 0; i < depth; ++i)
        s += "END:X-NEST\r\n";
    return s + "END:VCALENDAR\r\n";
}

// A zone of its own name: BEGIN at the first of its lines.
std::vector<std::string> zone_lines(const std::string& tzid)
{
    return {"BEGIN:VTIMEZONE",    "TZID:" + tzid,     "BEGIN:STANDARD", "DTSTART:19700101T000000",
            "TZOFFSETFROM:+0100", "TZOFFSETTO:+0100", "END:STANDARD",   "END:VTIMEZONE"};
}

// n zones (8 lines each) after the good event, from line 7 on.
std::vector<std::string> zones(int n)
{
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        const auto z = zone_lines("Zone " + std::to_string(i));
        lines.insert(lines.end(), z.begin(), z.end());
    }
    return lines;
}

// n events (4 lines each) in zones of the system's database, each naming
// another, from line 7 on.
std::vector<std::string> events_in_zones(int n)
{
    const char* places[] = {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "Australia/Sydney"};
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        // Names the database does not hold are names all the same.
        const std::string tzid = std::string(places[i % 4]) + (i < 4 ? "" : "X" + std::to_string(i));
        lines.insert(lines.end(),
                     {"BEGIN:VEVENT", "DTSTART;TZID=" + tzid + ":20240301T090000", "SUMMARY:z", "END:VEVENT"});
    }
    return lines;
}

// An event of `values` EXDATE values, 1000 to a line, from line 7 on.
std::vector<std::string> listed_exdates(int values)
{
    std::vector<std::string> lines = {"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "RRULE:FREQ=DAILY"};
    for (int i = 0; i < values; i += 1000) {
        std::string line = "EXDATE:";
        for (int k = i; k < std::min(values, i + 1000); ++k)
            line += (k > i ? ",20240302T090000Z" : "20240302T090000Z");
        lines.push_back(line);
    }
    lines.push_back("END:VEVENT");
    return lines;
}

std::vector<std::string> many_properties(int n)
{
    std::vector<std::string> lines = {"BEGIN:VEVENT", "DTSTART:20240301T090000Z"};
    lines.insert(lines.end(), n, "X-FILL:x");
    lines.push_back("END:VEVENT");
    return lines;
}

const bad_case_t bad_cases[] = {
    // Bounds of what one read holds, each refused at the line that passes it.
    {"TooManyZones", after_an_event(zones(ICAL_MAX_ZONES + 1)), 7 + 8 * ICAL_MAX_ZONES,
     "The file holds more than 100 VTIMEZONEs."},
    {"TooManyZoneNames", after_an_event(events_in_zones(ICAL_MAX_ZONES + 1)), 7 + 4 * ICAL_MAX_ZONES,
     "The file names more than 100 time zones (TZID)."},
    // Lines 7 and 8 begin it; the property of line 8 + 100000 passes the bound.
    {"TooManyProperties", after_an_event(many_properties(ICAL_MAX_PROPERTIES)), 8 + ICAL_MAX_PROPERTIES,
     "The VEVENT that begins at line 7 holds more than 100000 properties and values."},
    // 3 of its first lines, then 1000 values a line: the 100th EXDATE line
    // (line 109) passes the bound.
    {"TooManyListedValues", after_an_event(listed_exdates(ICAL_MAX_PROPERTIES)), 109,
     "The VEVENT that begins at line 7 holds more than 100000 properties and values."},
    {"NoEndOfCalendar", after_an_event({}, false), 6, "The file ends without END:VCALENDAR."},
    {"NoEndOfEvent", after_an_event({"BEGIN:VEVENT", "DTSTART:20240302T090000Z", "END:VCALENDAR"}, false), 9,
     "END:VCALENDAR where END:VEVENT is due (BEGIN at line 7)."},
    {"FileEndsInsideAnEvent", after_an_event({"BEGIN:VEVENT", "DTSTART:20240302T090000Z"}, false), 8,
     "The file ends inside VEVENT (BEGIN at line 7)."},
    {"EndThatClosesNothing", after_an_event({"END:VEVENT"}), 7, "END:VEVENT closes nothing."},
    {"BadDate", after_an_event({"BEGIN:VEVENT", "DTSTART:next tuesday", "END:VEVENT"}), 8,
     "The value of DTSTART cannot be read: next tuesday"},
    // libical reads it as 20241345.
    {"DateOutOfRange", after_an_event({"BEGIN:VEVENT", "DTSTART:2024-13-45", "END:VEVENT"}), 8,
     "The value of DTSTART is no real date and time: 20241345"},
    {"DateThatDoesNotExist",
     after_an_event(
         {"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "EXDATE:20240302T090000Z,20240230T090000Z", "END:VEVENT"}),
     9, "The value of EXDATE is no real date and time: 20240230T090000Z"},
    {"UntilThatDoesNotExist",
     after_an_event(
         {"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "RRULE:FREQ=DAILY;UNTIL=20241301T000000Z", "END:VEVENT"}),
     9, "The value of RRULE is no real date and time: FREQ=DAILY;UNTIL=20241301T000000Z"},
    {"PropertyWithoutValue", after_an_event({"BEGIN:VEVENT", "DTSTART:", "END:VEVENT"}), 8, "DTSTART has no value."},
    {"BadRule", after_an_event({"BEGIN:VEVENT", "DTSTART:20240301T090000Z", "RRULE:FREQ=SOMETIMES", "END:VEVENT"}), 9,
     "The value of RRULE cannot be read: FREQ=SOMETIMES"},
    // Folded lines, a blank line and a line longer than libical's pieces
    // count as the lines they are.
    {"LinesCountAsTheyStand",
     after_an_event({"BEGIN:VEVENT", "DESCRIPTION:one", " two", "\tthree", "", "SUMMARY:" + std::string(300, 's'),
                     "DTSTART:nope", "END:VEVENT"}),
     13, "The value of DTSTART cannot be read: nope"},
    {"HugeLine", after_an_event({"BEGIN:VEVENT", "DESCRIPTION:" + std::string(ICAL_MAX_LINE_BYTES, 'x'), "END:VEVENT"}),
     8, "The line is longer than 1048576 bytes."},
    {"HugeFoldedLine",
     after_an_event({"BEGIN:VEVENT", "DESCRIPTION:start", std::string(ICAL_MAX_LINE_BYTES / 2, ' '),
                     " " + std::string(ICAL_MAX_LINE_BYTES / 2, 'y'), "END:VEVENT"}),
     8, "The line is longer than 1048576 bytes."},
    {"NestedThousandsDeep", nested(5000), 10, "Components are nested more than 8 deep."},
    // Lines that are no content lines are skipped, but a NUL byte or a
    // calendar without its end is no iCalendar file.
    {"BinaryJunk", std::string("BEGIN:VCALENDAR\r\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 30), 4,
     "The line holds a NUL byte: this is no iCalendar text."},
    {"NulByte", std::string("BEGIN:VCALENDAR\r\nSUMMARY:a\0b\r\n", 30), 2,
     "The line holds a NUL byte: this is no iCalendar text."},
    {"BinaryJunkWithoutNul", "BEGIN:VCALENDAR\r\nGIF89a\x01\x02\xff\xfe\r\n", 2,
     "The file ends without END:VCALENDAR."},
    // A misspelt END is mended, but one that closes an outer component
    // while an inner one is open is no end of either.
    {"EndOfTheEventInsideAnAlarm",
     after_an_event(
         {"BEGIN:VEVENT", "DTSTART:20240302T090000Z", "BEGIN:VALARM", "TRIGGER:-PT5M", "END:VEVENT", "END:VEVENT"}),
     11, "END:VEVENT where END:VALARM is due (BEGIN at line 9)."},
    {"EventAfterTheCalendar", after_an_event({"END:VCALENDAR", "garbage", "BEGIN:VEVENT"}, false), 9,
     "There is more after END:VCALENDAR: BEGIN:VEVENT"},
    {"SecondCalendarWithoutEnd", after_an_event({"END:VCALENDAR", "garbage", "BEGIN:VCALENDAR", "BEGIN:VEVENT"}, false),
     10, "The file ends inside VEVENT (BEGIN at line 10)."},
    {"VersionOne", ical_lines({"BEGIN:VCALENDAR", "VERSION:1.0", "END:VCALENDAR"}), 2,
     "This is a file of VERSION 1.0: only iCalendar 2.0 is read."},
    {"ZoneThatChangesEverySecond",
     after_an_event({"BEGIN:VTIMEZONE", "TZID:Fast", "BEGIN:STANDARD", "DTSTART:19700101T000000", "TZOFFSETFROM:+0100",
                     "TZOFFSETTO:+0200", "RRULE:FREQ=SECONDLY", "END:STANDARD", "END:VTIMEZONE"}),
     7, "The VTIMEZONE has a rule that is not a yearly change of clocks: FREQ=SECONDLY"},
    {"NotACalendarAfterAll", ical_lines({"BEGIN:VCALENDARX", "END:VCALENDAR"}), 1,
     "The file does not begin with BEGIN:VCALENDAR."},
};

// WithParamInterface and not TestWithParam, because ical_test_c is a gtest fixture already and the
// latter would bring in a second ::testing::Test base.
class IcalBad : public ical_test_c, public ::testing::WithParamInterface<bad_case_t> {};

TEST_P(IcalBad, StopsAtItsLineAndAddsNothing)
{
    const bad_case_t& c = GetParam();
    calendar_c book;
    import_state_t state;
    EXPECT_EQ(import_text(c.bytes, book, state), 1);
    EXPECT_EQ(state.ascii_error, "Error reading calendar at line " + std::to_string(c.line) + "\n" + c.detail);
    EXPECT_EQ(state.failed_reason, "cannot read line " + std::to_string(c.line));
    EXPECT_EQ(book.onetime.size() + book.repeating.size(), 0u);
    EXPECT_FALSE(book.is_changed());
}

// gtest takes only letters, digits and underscores in these names and wants each one unique, so a
// new case needs such a name.
INSTANTIATE_TEST_SUITE_P(Cases, IcalBad, ::testing::ValuesIn(bad_cases),
                         [](const auto& p) { return std::string(p.param.name); });

using IcalBounds = ical_test_c;

// More than an import reads: the read stops where the bound passes,
// without holding the file.
TEST_F(IcalBounds, AFileOfHundredsOfMegabytesIsRefused)
{
    const std::string p = path("huge.ics");
    {
        std::ofstream out(p, std::ios::binary);
        out << "BEGIN:VCALENDAR\r\n";
        const std::string line = "X-FILL:" + std::string(8185, 'z') + "\r\n";  // 8194 bytes
        for (int i = 0; i < 25000; ++i)                                        // 205 MB
            out << line;
        out << "END:VCALENDAR\r\n";
    }
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(read_ascii_file(p, book, state), 1);
    // 128 MiB end inside line 16381.
    EXPECT_EQ(state.ascii_error,
              "Error reading calendar at line 16381\nThe file is larger than 128 MiB, more than an import reads.");
}

// A work calendar of 400 meetings that no series can hold (two hours a
// day): the first ones are expanded to the horizon until the file's
// expansions reach their bound, the one that reaches it is cut there, and
// every one after it keeps its first occurrence. Each cut one is named.
TEST_F(IcalBounds, ExpansionsAddingUpCutTheLastEventsShort)
{
    const int events = 400;
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < events; ++i)
        text += ical_lines({"BEGIN:VEVENT", "DTSTART:20240116T090000Z", "DURATION:PT30M",
                            "SUMMARY:Meeting " + std::to_string(i), "RRULE:FREQ=DAILY;BYHOUR=9,15",
                            // The last one's RDATEs are left out with the rest.
                            i == events - 1 ? "RDATE:20240117T100000Z,20240118T100000Z" : "X-NONE:", "END:VEVENT"});
    text += "END:VCALENDAR\r\n";
    calendar_c book;
    import_state_t state;
    ASSERT_EQ(import_text(text, book, state), 0) << state.ascii_error;
    // To 2029/01/15 12:00: 3653 occurrences each; 68 of them make 248404.
    constexpr int whole = 3653, whole_events = 68, rest = ICAL_MAX_EXPANDED - whole_events * whole;
    ASSERT_EQ(rest, 1596);
    EXPECT_EQ(state.added_count, ICAL_MAX_EXPANDED + (events - whole_events - 1));
    EXPECT_EQ(state.expanded_count, events);
    EXPECT_EQ(book.onetime.size(), 250331u);
    ASSERT_EQ(state.not_imported_count, events - whole_events);
    const auto line = [](int i) { return std::to_string(2 + 7 * i); };
    EXPECT_EQ(state.not_imported.front(),
              "Partly imported: \"Meeting 68\" at line " + line(68) +
                  ": expanded to 2026/03/23, 1596 occurrences; the rest was left out, as the file's recurring "
                  "events had made 250000 appointments.");
    EXPECT_EQ(state.not_imported.back(),
              "Partly imported: \"Meeting 399\" at line " + line(399) +
                  ": expanded to 2024/01/16, 1 occurrence; the rest was left out, as the file's recurring events "
                  "had made 250000 appointments.");
    std::size_t firsts = 0;
    for (const one_time_appointment_c* r : book.onetime)
        firsts += r->summary() == "Meeting 399" ? 1 : 0;
    EXPECT_EQ(firsts, 1u);
}

}  // namespace
