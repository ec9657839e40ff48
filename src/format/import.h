// Import of text files into a book: the program's own text calendar format,
// two tab-separated layouts (appointments with times, to-do items), lines of
// quoted comma-separated fields, iCalendar files (format/ical.h) and free
// text with date specifications. The kind of a file is recognised by its
// first line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "format/ical.h"

class calendar_c;

// The outcome of one import.
struct import_state_t {
    std::int32_t added_count = 0;  // appointments added
    // Not added: an equal one was already in the book, or (free text) the
    // line held no date.
    std::int32_t ignored_count = 0;
    std::string ascii_error;  // the message of a failed import
    // For a message that names the file, after a failure: the file that
    // failed (the input, or a calendar that the input includes) and why:
    // the system's text for the error, "not a regular file", "empty file",
    // "cannot read line N", or the reason of the included calendar
    // (calfile_report_t).
    std::string failed_file;
    std::string failed_reason;
    // What the reader found wrong at the line it stopped at, when it says:
    // a sentence that ascii_error carries on a line of its own.
    std::string reader_detail;

    // iCalendar files only: the recurring events expanded into one-time
    // appointments, and a line for each event that could not be
    // represented ("Not imported: ...") or only in part ("Partly imported:
    // ..."), in the order of the file: the first import_notes_kept of them,
    // and how many there were.
    bool from_ical = false;
    std::int32_t expanded_count = 0;
    std::vector<std::string> not_imported;
    std::int32_t not_imported_count = 0;
};

// The message of an import that succeeded: "Added N appointments.\nIgnored
// N appointments."; after an iCalendar file also "\nExpanded N recurring
// events." and the not_imported lines (at most import_notes_shown of them,
// then "\n... and N more.").
std::string import_message(const import_state_t& state);
inline constexpr std::size_t import_notes_shown = 20;
inline constexpr std::size_t import_notes_kept = 1000;

// Reads the file at path into book. 0 on success with the counts set; 1 on
// failure with ascii_error set ("Error reading calendar at line N", and the
// reader_detail on the next line when there is one). What was read before a
// failure stays in the book (the iCalendar reader adds nothing then). `calendar` is the file of book, when it has one:
// an include of the input that leads back to it is refused, ascii_error "Calendar includes itself.\nError reading
// calendar at line N" (include_scope_t).
struct calendar_file_id_t;
int read_ascii_file(const std::string& path, calendar_c& book, import_state_t& state,
                    const calendar_file_id_t* calendar = nullptr);

// A reader gets the file positioned at its first line (first_line is that
// line's number) and answers 0 when it reached the end of the file,
// otherwise the number of the line at which it stopped.
using ascii_reader_fn = int (*)(std::istream& in, int first_line, calendar_c& book, import_state_t& state);

struct ascii_reader_t {
    std::string_view header;  // applies when this is a prefix of the first line
    ascii_reader_fn read;
    bool from_start;  // true: the reader starts again at line 1, else at line 2
};

int read_own_text(std::istream& in, int first_line, calendar_c& book, import_state_t& state);
int read_tab_timed(std::istream& in, int first_line, calendar_c& book, import_state_t& state);
int read_tab_todo(std::istream& in, int first_line, calendar_c& book, import_state_t& state);
int read_quoted(std::istream& in, int first_line, calendar_c& book, import_state_t& state);
int read_free_text(std::istream& in, int first_line, calendar_c& book, import_state_t& state);

// Tried in this order; the last row matches every file.
inline constexpr ascii_reader_t ascii_readers[] = {
    {"Dravix 1.00", read_own_text, true},
    {"Date\tTime\tText\tNote\tComplete\tAlarm\tUnconfirm\tDuration", read_tab_timed, false},
    {"Date\tText\tNote\tComplete\tPriority\tAssign\tCategory\tDueday\tEnterday", read_tab_todo, false},
    {"\"", read_quoted, true},
    {"BEGIN:VCALENDAR", read_ical, true},
    {"\xEF\xBB\xBF"
     "BEGIN:VCALENDAR",
     read_ical, true},
    {"", read_free_text, true},
};

// The longest line the readers of foreign files accept, without its line end.
inline constexpr std::size_t import_line_max = 1023;
// The longest summary or comments an import gives an appointment, in bytes.
inline constexpr std::size_t import_text_max = 254;
