// The text calendar format: a book as readable lines, what Export writes and
// Import reads back. One line per appointment, its fields joined by TABs;
// comments keep their CR LF line breaks, so a record may span several
// physical lines.
//
// It carries the fields of the calendar file's record layout only: what
// that file holds in its extension (an appointment's stored identity, a
// series' exclusions, weekday forms and end by count, the all-day flag, the
// link of a changed occurrence to its series) is not written, so each
// record is written as its plain part (see calfile.h), and a record read
// from the text goes by an identity of its own. The lines stay as every
// reader of the format knows them; where something was left out, one line
// after the last section says what (text_leaves_out), and the readers stop
// before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

class calendar_c;
class one_time_appointment_c;
class recurring_appointment_c;

// The first line of the text; Import recognises the format by it.
extern const char* const TEXT_CALENDAR_HEADER;  // "Dravix 1.00 Appointment Calendar"

// The time form of the records: local time as "YYYY/MM/DD HH:MM:SS".
std::string text_time(std::time_t t);
// The same appended to line, for a writer of many moments.
void append_text_time(std::string& line, std::time_t t);

// Appends the time form for a run of moments, such as the lines of a
// listing: the date is formatted once per local day, only the time of day
// for each moment. Moments may come in any order; those of one day in a row
// cost least. Looks at the zone when made (local_zone::sync); a writer of
// many lines holds it (local_zone::hold_t). The dates it keeps are those of
// local days, right in any zone.
class text_time_writer {
public:
    // The room put needs: it writes up to MAX_SIZE bytes, some of them
    // past the end it returns.
    static constexpr std::size_t MAX_SIZE = 40;

    text_time_writer();
    void append(std::string& line, std::time_t t);
    // Writes the time form at `at`, which has room for MAX_SIZE bytes;
    // returns the end of the time form.
    char* put(char* at, std::time_t t);

private:
    std::int64_t day_;  // the local day of date_
    char date_[32];     // "YYYY/MM/DD " of day_
    std::size_t date_size_ = 0;
};

// The form of "Last notified": "Tue Jan 02 10:03:05 1996" (English names,
// the day of the month with two digits), local time, without a line end.
std::string ctime_text(std::time_t t);

// One record line without its line end: created, start, duration, notice
// lead, summary, comments, priority and status (and for a recurring record
// until, count and unit). A priority, status or unit without a word is
// written as its decimal number; a TAB inside the summary or the comments is
// written as a blank.
std::string text_record(const one_time_appointment_c& r);
std::string text_record(const recurring_appointment_c& r);

// What the text of book leaves out, as the line that ends it: "Not kept
// in this text: " and the forms book uses of "weekday sets", "nth
// weekdays", "left-out occurrences", "changed occurrences (written as
// appointments of their own)", "all-day appointments (written from 00:00
// for whole days)", "ends by count (written as an end date)", joined by
// ", " and ended by "."; "" when the text keeps all of book.
std::string text_leaves_out(const calendar_c& book);

// Writes the whole text of book. 0 when out is good afterwards, -1 otherwise.
int write_text(std::ostream& out, const calendar_c& book);

// Reads a whole text from its first line into book: the title, the included
// books (read from their calendar files, name + ".dvx"; a name that is
// already included, also under another spelling, is skipped), and the
// one-time and recurring appointments that the book does not hold yet (an
// equal record is skipped). Sets text_lines, and counts what it read into
// counts when given. 0 on success; -1 with "Cannot read line N" or
// "Illegal line N" in the book's error_text. What was read before a failure
// stays in the book.
//
// `calendar` is the file of book, when it has one: an include that leads
// back to it fails with "Calendar includes itself.\nIllegal line N" (see
// include_scope_t).
//
// counts gets the exact numbers of records added and skipped as equal, over
// both sections and also before a failure, and each section's lines (less
// than 0: the section failed on its line -lines) and, 16 bits wide, the
// records it added and skipped.
struct text_section_t {
    std::int16_t lines = 0;
    std::int16_t added = 0;
    std::int16_t ignored = 0;
};
struct text_counts_t {
    long added = 0;
    long ignored = 0;
    text_section_t includes;
    text_section_t onetime;
    text_section_t repeating;
};
struct calendar_file_id_t;
int read_text(std::istream& in, calendar_c& book, text_counts_t* counts = nullptr,
              const calendar_file_id_t* calendar = nullptr);
