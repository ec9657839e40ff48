// The language setting and its word tables, and the English names of
// weekdays and months. The language changes only the words the date parser
// accepts; names shown on screen are always English.
#pragma once

#include <cstddef>
#include <cstdint>

using language_t = std::int16_t;

constexpr language_t NLS_NONE = 0;
constexpr language_t NLS_US_ENGLISH = 1;
constexpr language_t NLS_UK_ENGLISH = 2;
constexpr language_t NLS_GERMAN = 3;
constexpr language_t NLS_SPANISH = 4;

// One row of a word table; a table ends with a row whose language is 0.
struct language_word_t {
    language_t language;
    const char* word;
};

extern const language_word_t date_words[];
extern const language_word_t today_words[];
extern const language_word_t tomorrow_words[];
extern const language_word_t yesterday_words[];
extern const language_word_t next_words[];
extern const language_word_t last_words[];
extern const language_word_t on_words[];
extern const language_word_t at_words[];
extern const language_word_t time_words[];

// The language selected by NLS_LANG, read afresh at every call.
language_t nls_language();

// The word of the table for the current language, or nullptr.
const char* nls_word(const language_word_t* table);
// The same for a given language (the parser reads the setting once a call).
const char* nls_word(const language_word_t* table, language_t language);

// English names; "UNKNOWN" for an index out of range.
const char* day_name(int monday_index);  // 0 = Monday ... 6 = Sunday
const char* wday_name(int wday);         // 0 = Sunday ... 6 = Saturday
const char* month_name(int month);       // 0 = January ... 11 = December

// Compares at most n characters of a and b, upper-case ASCII letters folded
// to lower case, characters as signed 8-bit values: 0, 1 or -1.
int compare_nocase_n(const char* a, const char* b, std::size_t n);
