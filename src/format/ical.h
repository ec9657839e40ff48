// iCalendar files (RFC 5545) through libical: the import's reader for a
// file whose first line is BEGIN:VCALENDAR, and the export of a book.
//
// Reading. Each VEVENT, and each VTODO with a DUE or DTSTART, becomes
// appointments:
//   DTSTART -> start: UTC, TZID (the file's VTIMEZONE, else the system's
//     zone database), floating as local time; a DATE makes an all-day
//     appointment from 00:00 local time (a TZID on a DATE is passed over);
//   DTEND, DUE or DURATION -> duration; an all-day one lasts the days from
//     its date to DTEND's date or of a DURATION of days, at least one (an
//     end of hours makes it timed); a DURATION of days of a timed event
//     ends at the same local time that many days later, counted from its
//     start (the length of each occurrence of a series); no end: none;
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
// implies and the weekday forms: WEEKLY on a set of BYDAY weekdays that
// holds DTSTART's, where a WKST other than MO with an INTERVAL above 1
// groups them into the same weeks; MONTHLY on BYDAY=nXX, n 1-5 or -1, and
// YEARLY on that with BYMONTH the month of DTSTART, DTSTART on that day;
// no RDATE or EXRULE, and a zone that steps like local time over the
// series, see ical_zone.h) becomes one recurring appointment: COUNT as
// ends_after with the until on its last occurrence, each EXDATE on an
// occurrence an exclusion (others change nothing). An event of the same
// UID with a RECURRENCE-ID on an occurrence of it becomes a changed
// occurrence (one_time_appointment_c::replaces), which the series
// excludes; one that is CANCELLED an exclusion alone; a second one for the
// same occurrence is named and left out; one with RANGE=THISANDFUTURE
// changes that occurrence alone and is named for it; one whose series is
// not held whole, or that names no occurrence, is an appointment of its
// own. Any other recurrence is expanded with libical's iterator into
// one-time appointments: a rule with COUNT or UNTIL to its end, one without
// up to ICAL_HORIZON_YEARS after the import (at most the end of 2037), at
// most ICAL_MAX_OCCURRENCES per event, counted after its exclusions (EXDATE,
// EXRULE, overridden occurrences), and as far as the steps one event may
// take; the message counts the events expanded. Once the file's expansions
// have made ICAL_MAX_EXPANDED appointments (or spent the steps of an
// import), each further event keeps its first occurrence. Every event cut
// short is named ("Partly imported: "Stand-up" at line 120: expanded to
// 2031/01/04, 10000 occurrences; the rest was left out.").
// An hourly or minutely rule whose BY parts limit it is stepped without
// them and filtered, since libical's iterator is wrong there. An EXDATE or
// RDATE of another kind than DTSTART, where one is floating, counts as the
// same fields in DTSTART's kind. An event that cannot be represented (no
// start, a zone nobody knows, outside 1970-2037, a rule libical cannot
// expand, or whose EXRULE takes too many steps) is named in the message by
// its SUMMARY and line (import_message in import.h); so is one whose
// exclusions remove every occurrence expanded, and a component that is no
// event (VJOURNAL, VFREEBUSY).
//
// Liberal in what is read: blank lines are passed over; a line that is no
// content line (no colon) is skipped and named in the message ("1 line
// skipped at line 27: not an iCalendar content line."), and so is the
// component it stands in, which is left out; a misspelt END (END:VEVNT)
// ends the component it stands in, which is left out likewise; after
// END:VCALENDAR a further VCALENDAR is read too.
//
// All or nothing: the appointments go into the book only when the whole
// file was read. Malformed input (no END:VCALENDAR, an END that closes
// nothing or an outer component, a bad value or no value in a property the
// import reads, a NUL byte, a line longer than ICAL_MAX_LINE_BYTES,
// components nested deeper than ICAL_MAX_DEPTH, more than ICAL_MAX_BYTES or
// ICAL_MAX_COMPONENTS, a component of more than ICAL_MAX_PROPERTIES, more
// than ICAL_MAX_ZONES VTIMEZONEs or zone names, a date that does not exist,
// a VTIMEZONE rule that is no yearly change of clocks) stops the read at
// its line, with a sentence
// that says why in import_state_t::reader_detail. Errors that libical finds in properties the import
// does not read (an ATTENDEE's parameter) are passed over, as libical
// itself drops those properties. The VCALENDAR's own properties are not
// read, but for VERSION, which must be 2.0.
//
// An event read whole into one appointment (a one-time event, a series
// held as one) keeps its UID (up to ICAL_MAX_UID bytes) as the
// appointment's identity, and a changed occurrence the series'; an
// expanded occurrence and an override of an expanded series go by their
// own.
//
// Writing. A VCALENDAR (VERSION 2.0, our PRODID) with one VEVENT per
// appointment: its identity as UID (appointment_c::identity: kept from an
// import or fetch, else made of the created moment, the start and a hash
// of the summary; stable: the same book gives the same file; a repeated
// one gets "-2", "-3"), DTSTAMP and CREATED (the created moment), DTSTART and
// DTEND in UTC (a negative duration, and the length of a series whose
// DTSTART is floating, as DURATION), SUMMARY, DESCRIPTION,
// PRIORITY (1, 5, 9), STATUS:CANCELLED for a cancelled one, X-DRAVIX-STATUS
// (OPEN, IN-PROGRESS, COMPLETED, CANCELLED), a VALARM for the notice lead,
// and a series as RRULE with INTERVAL, BYDAY for its weekdays (MO,TH) or
// its nth weekday (3WE, -1WE, with BYMONTH for a yearly one), COUNT for
// ends_after, else UNTIL (none for FOREVER); its exclusions that no changed
// occurrence replaces as EXDATE in the form of its DTSTART; each changed
// occurrence as a VEVENT of the series' UID with the RECURRENCE-ID of the
// occurrence it replaces, in that form too. An all-day appointment has
// DTSTART;VALUE=DATE and DTEND;VALUE=DATE (its UNTIL, EXDATEs and
// RECURRENCE-IDs are dates too).
// A series of days, weeks, months or years keeps the local time of day,
// which a rule whose DTSTART is in UTC does not across a change of clocks:
// where the two would differ at an occurrence, DTSTART carries the TZID of
// local time with its VTIMEZONE (from the system's zone database), or, when
// local time has no zone name, is floating local time (and UNTIL with it).
// A monthly or yearly series whose occurrences leave their day (the 31st,
// after a shorter month) or their time of day (one that the clocks skip),
// which no RRULE says, is written as DTSTART in UTC and an RDATE for every
// further occurrence (and for those changed occurrences replace). Texts that are not UTF-8 are read as Windows-1252;
// libical folds and escapes the lines. The appointments of included
// calendars only with options.with_included; a series without any
// occurrence is not written.
//
// What a round trip (export, then import into an empty calendar) does not
// keep: a series written as RDATEs comes back as its occurrences, one-time
// appointments; texts that were not UTF-8 come back in UTF-8; a series
// with a unit outside minute-year or a count below 1 (never made by the
// program) is not written; priorities outside HIGH-LOW come back MEDIUM.
//
// The work is done by the iCalendar module (ical_module.h), loaded on the
// first call. When it cannot be loaded, read_ical stops at first_line with
// reader_detail "cannot load the iCalendar support: ...", write_ical and
// write_ical_file answer -1 (the latter with that message in error), and
// ical_objects_of, which only the programs that link the module call, ends
// the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "fileio/safe_file.h"

class calendar_c;
struct import_state_t;

// Bounds of one read.
inline constexpr std::uint64_t ICAL_MAX_BYTES = std::uint64_t{128} << 20;
inline constexpr std::size_t ICAL_MAX_LINE_BYTES = std::size_t{1} << 20;  // unfolded
inline constexpr int ICAL_MAX_DEPTH = 8;                                  // BEGIN inside BEGIN, VCALENDAR not counted
inline constexpr long ICAL_MAX_COMPONENTS = 1'000'000;
// libical holds a component as a tree of hundreds of bytes a property, and
// makes a property of each value of a list (EXDATE:a,b,c): so many in one
// component, or so many zones, no real calendar has.
inline constexpr long ICAL_MAX_PROPERTIES = 100'000;  // lines and listed values of one component
inline constexpr int ICAL_MAX_ZONES = 100;            // VTIMEZONEs, and zones named by TZID
inline constexpr long ICAL_MAX_EXPANDED = 250'000;    // occurrences expanded in one import; then first ones only
inline constexpr std::size_t ICAL_MAX_UID = 1024;     // longer UIDs are not kept
inline constexpr int ICAL_MAX_OCCURRENCES = 10'000;   // of one expanded event
inline constexpr int ICAL_HORIZON_YEARS = 5;          // expansions end this long after now()

// The reader of the import's table (ascii_reader_fn): in is at line
// first_line, the BEGIN:VCALENDAR line (after a byte-order mark). 0 when the
// whole file was read and its appointments added; otherwise the number of
// the line at which it stopped, with state.reader_detail set, and nothing
// added.
int read_ical(std::istream& in, int first_line, calendar_c& book, import_state_t& state);

struct ical_export_options_t {
    // Also the appointments of the included calendars (and theirs).
    bool with_included = false;
};

// Writes book as an iCalendar file. 0 when out is good afterwards, -1
// otherwise.
int write_ical(std::ostream& out, const calendar_c& book, const ical_export_options_t& options = {});

// One calendar object for each UID that write_ical writes, for a server
// that keeps every event as a resource of its own: the VCALENDAR of
// write_ical (with the VTIMEZONE when the event's DTSTART needs it) holding
// that VEVENT, for a series with the VEVENTs of its changed occurrences,
// and its UID, the same as in write_ical's file. The same book gives the
// same texts.
struct ical_object_t {
    std::string uid;
    std::string text;
};
std::vector<ical_object_t> ical_objects_of(const calendar_c& book, const ical_export_options_t& options = {});

// Whether uid has the form of the UIDs the export makes
// ("19960322T093000Z-19960323T103000Z-0123abcd@dravix", "...-2@dravix"),
// to tell events written by this program from those of others.
bool is_export_uid(const std::string& uid);

// Replaces the file at path with the iCalendar file of book through the
// safe replacement (replace_file, with the backup when make_backup is set).
// 0, or -1 with replace_file's message in error and the failed step in
// failure. The book's change marks are left alone.
int write_ical_file(const std::string& path, const calendar_c& book, bool make_backup, std::string& error,
                    replace_failure_t* failure = nullptr, const ical_export_options_t& options = {});
