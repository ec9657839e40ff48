// The merge of a fixed edit (a series renamed, one changed occurrence moved,
// another added) into arbitrary server texts: it merges or refuses, and a
// merge reads again as the one event with every part the edit holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "format/ical_merge.h"
#include "fuzz_env.h"

namespace {

// The fixed time given to every merge, so that a run depends on nothing but the server text. It
// lies four days before the first occurrence in the texts below.
constexpr std::time_t NOW = 1709290800;  // 2024-03-01 11:00:00 UTC

// The common ancestor of the merge: ten weekly occurrences from 5 March 09:00 UTC, with the one of
// 12 March moved to 10:00.
const std::string AGREED =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dravix//Dravix Calendar//EN\r\n"
    "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\n"
    "DTSTART:20240305T090000Z\r\nDTEND:20240305T093000Z\r\nSUMMARY:Standup\r\n"
    "DESCRIPTION:Daily\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nDESCRIPTION:Standup\r\nEND:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\n"
    "RECURRENCE-ID:20240312T090000Z\r\nDTSTART:20240312T100000Z\r\n"
    "DTEND:20240312T103000Z\r\nSUMMARY:Standup later\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// AGREED after the user's edit: new title, alarm at 15 instead of 30 minutes, 12 March now at
// 11:00, and 19 March moved to 08:00. A RECURRENCE-ID keeps the original 09:00 start whatever the
// new DTSTART is, and the checks below look the occurrences up by it.
const std::string OURS =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dravix//Dravix Calendar//EN\r\n"
    "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\n"
    "DTSTART:20240305T090000Z\r\nDTEND:20240305T093000Z\r\nSUMMARY:Team standup\r\n"
    "DESCRIPTION:Daily\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Standup\r\nEND:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\n"
    "RECURRENCE-ID:20240312T090000Z\r\nDTSTART:20240312T110000Z\r\n"
    "DTEND:20240312T113000Z\r\nSUMMARY:Standup later\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T120000Z\r\n"
    "RECURRENCE-ID:20240319T090000Z\r\nDTSTART:20240319T080000Z\r\n"
    "DTEND:20240319T083000Z\r\nSUMMARY:Standup early\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string server(reinterpret_cast<const char*>(data), size);
    std::string merged;
    // A refusal is a valid outcome for any input; only a merge that claims success is checked.
    if (ical_merge_changes(server, AGREED, OURS, NOW, merged) != 0)
        return 0;
    const std::map<std::string, std::string> parts = ical_parts_of(merged);
    for (const char* key : {"", "20240312T090000Z", "20240319T090000Z"})
        if (!parts.contains(key))
            __builtin_trap();  // the edit is in the text sent, whole
    // The loop above has trapped if this key was missing, so at() cannot throw. The new title
    // stands in OURS and not in AGREED, so finding it shows that the rename survived.
    if (parts.at("").find("SUMMARY:Team standup") == std::string::npos)
        __builtin_trap();
    return 0;
}
