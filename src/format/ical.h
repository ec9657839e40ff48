// iCalendar files (RFC 5545) through libical: the import's reader for a
// file whose first line is BEGIN:VCALENDAR.
//
// Reading. Each VEVENT, and each VTODO with a DUE or DTSTART, becomes
// appointments:
//   DTSTART -> start: UTC, TZID (the file's VTIMEZONE, else the system's
//     zone database), floating as local time, a DATE as 00:00 local time;
//   DTEND, DUE or DURATION -> duration (an all-day event lasts its days; no
//     end: none for a date and time, one day for a DATE);
//   SUMMARY -> summary, DESCRIPTION -> comments (line breaks as CR LF), both
//     cut to import_text_max bytes;
//   PRIORITY 1-4 HIGH, 5, 0 or none MEDIUM, 6-9 LOW;
//   the first VALARM whose TRIGGER is relative to the start -> notice lead
//     (none: 1800 s);
//   X-DRAVIX-STATUS, else STATUS: COMPLETED CLOSED, IN-PROCESS IN PROGRESS,
//     others OPEN; a CANCELLED event is not imported and counts as ignored
//     (unless X-DRAVIX-STATUS says CANCELLED: then it is imported as such);
//   CREATED, else DTSTAMP -> created.
// A recurrence rule that a recurring appointment repeats exactly (FREQ
// MINUTELY to YEARLY, INTERVAL, UNTIL or COUNT, no BY part but those DTSTART
// implies, no RDATE, EXDATE or overridden occurrence, and a zone that steps
// like local time over the series, see ical_zone.h) becomes one recurring
// appointment, COUNT turned into its end. Any other recurrence is expanded
// with libical's iterator into one-time appointments, from the event's start
// up to ICAL_HORIZON_YEARS after the import (at most the end of 2037) and at
// most ICAL_MAX_OCCURRENCES per event; the message counts the events
// expanded. An event that cannot be represented (no start, a zone nobody
// knows, outside 1970-2037, a rule libical cannot expand) is named in the
// message by its SUMMARY and line (import_message in import.h); so is one
// whose expansion was cut by ICAL_MAX_OCCURRENCES, and a component that is
// no event (VJOURNAL, VFREEBUSY).
//
// All or nothing: the appointments go into the book only when the whole
// file was read. Malformed input (no END:VCALENDAR, an END that closes
// nothing, a bad value or no value in a property the import reads, a line
// that is no content line, a NUL byte, a line longer than ICAL_MAX_LINE_BYTES,
// components nested deeper than ICAL_MAX_DEPTH, more than ICAL_MAX_BYTES or
// ICAL_MAX_COMPONENTS, a date that does not exist, a VTIMEZONE rule that is
// no yearly change of clocks) stops the read at its line, with a sentence
// that says why in import_state_t::reader_detail; so do expansions that
// would make more than ICAL_MAX_EXPANDED appointments in all, at the event
// that passes the bound. Errors that libical finds in properties the import
// does not read (an ATTENDEE's parameter) are passed over, as libical
// itself drops those properties. The VCALENDAR's own properties are not
// read, but for VERSION, which must be 2.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class app_book_c;
struct import_state_t;

// Bounds of one read.
inline constexpr std::uint64_t ICAL_MAX_BYTES = std::uint64_t{128} << 20;
inline constexpr std::size_t ICAL_MAX_LINE_BYTES = std::size_t{1} << 20;  // unfolded
inline constexpr int ICAL_MAX_DEPTH = 8;  // BEGIN inside BEGIN, VCALENDAR not counted
inline constexpr long ICAL_MAX_COMPONENTS = 1'000'000;
inline constexpr long ICAL_MAX_EXPANDED = 250'000;        // occurrences expanded in one import
inline constexpr int ICAL_MAX_OCCURRENCES = 10'000;       // of one expanded event
inline constexpr int ICAL_HORIZON_YEARS = 5;              // expansions end this long after now()

// The reader of the import's table (ascii_reader_fn): in is at line
// first_line, the BEGIN:VCALENDAR line (after a byte-order mark). 0 when the
// whole file was read and its appointments added; otherwise the number of
// the line at which it stopped, with state.reader_detail set, and nothing
// added.
int read_ical(std::istream& in, int first_line, app_book_c& book, import_state_t& state);
