// Clipboard text read as a new appointment: the first date specification in
// the text gives its start, the text after it its summary
// (the first line) and comments (the lines after it).
//
// The date specification is searched word by word: an attempt that fails is
// followed by one that begins after the first white-space character at or
// past where the failed one stopped. Each attempt starts past the stop of
// the one before, never back at text an attempt has passed, so the work
// grows with the length of the text and not with its square, also for a
// clipboard of megabytes that holds no date specification.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include "datetime/date_parser.h"

class one_time_appointment_c;

// What a pasted text gives the new appointment. The texts are cut to the
// calendar file's bound (cut_text).
struct pasted_text_t {
    std::time_t start = 0;
    std::string summary;
    std::string comments;

    bool operator==(const pasted_text_t&) const = default;
};

// A date specification reader with the contract of parse_date.
using date_parser_fn = int (*)(const char* text, std::time_t& when, const char*& rest);

// The first date specification in text (up to its first NUL byte): true with
// its moment in when and, in rest, the offset of the text after it (the
// parser's rest); false when the text holds none.
bool find_date(const std::string& text, std::time_t& when, std::size_t& rest, date_parser_fn parse = parse_date);

// The appointment's start and texts for a clipboard text; present is the
// start when the text holds no date specification. The text is read up to
// its first NUL byte.
pasted_text_t read_pasted_text(const std::string& text, std::time_t present);

// A one-time appointment made from a clipboard text: start, summary and
// comments from read_pasted_text, one hour long, noticed half an hour ahead,
// priority Medium, status Open.
std::unique_ptr<one_time_appointment_c> make_pasted_appointment(const std::string& text, std::time_t present);
