// Reading of typed date specifications ("tomorrow 10:30", "next Monday",
// "3/25/96", "Mar 5, 1999 2 pm") relative to the current day. The parser
// reads from the start of a text and reports where it stopped, so callers can
// read the rest of the line. It allocates nothing and never writes to the text.
#pragma once

#include <ctime>

#include "datetime/languages.h"

// Reads a date, a time or both from the start of text (null-terminated).
// Returns 0 and sets when if something was read, 1 if not. rest is always
// set: on success past the date specification and the blanks and punctuation that
// follow it, on failure where reading stopped.
int parse_date(const char* text, std::time_t& when, const char*& rest);

// One reading in progress, shared by the date and time steps.
//
// The result moment is kept as local clock fields (value), so that dates move
// by calendar days and times of day are local clock times, also on days when
// daylight saving time begins or ends. fields are the result's calendar
// fields; they follow value except after a time whose minutes or seconds were
// bad: then the hour stays added to value while fields keep the earlier time.
struct date_reading_t {
    const char* pos;      // reading position
    language_t language;  // read once at the start
    std::tm reference;    // today at 00:00 local time
    std::tm fields;       // always normalised
    std::time_t moment;   // the moment of fields
    std::tm value;
    bool value_is_fields;  // value equals fields (saves a conversion)
};

// Starts a reading of text with the reference day taken from now().
void begin_reading(date_reading_t& reading, const char* text);

// The two steps of the parser, each moving reading.pos.
// Date: 0 a date was read, 1 none, 2 a date whose year is out of range.
int parse_date_part(date_reading_t& reading);
// Time: 0 a time was read, 1 none.
int parse_time_part(date_reading_t& reading);
