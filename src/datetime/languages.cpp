/*
 * Finds the words the date parser accepts and the fixed English names of weekdays and months. A
 * word lookup walks one table until it meets the row of the wanted language or the closing row
 * with language 0; the one-argument form first takes the language from the environment. Tables and
 * names are constant, so the variable NLS_LANG is the sole outside state a result can depend on.
 */
#include "datetime/languages.h"

#include <cstdlib>
#include <cstring>

#include "datetime/timeval.h"

const language_word_t date_words[] = {
    {NLS_US_ENGLISH, "date"}, {NLS_UK_ENGLISH, "date"}, {NLS_GERMAN, "datum"}, {NLS_SPANISH, "fecha"}, {0, nullptr}};
const language_word_t today_words[] = {
    {NLS_US_ENGLISH, "today"}, {NLS_UK_ENGLISH, "today"}, {NLS_GERMAN, "heute"}, {NLS_SPANISH, "hoy"}, {0, nullptr}};
const language_word_t tomorrow_words[] = {{NLS_US_ENGLISH, "tomorrow"},
                                          {NLS_UK_ENGLISH, "tomorrow"},
                                          {NLS_GERMAN, "morgen"},
                                          {NLS_SPANISH, "manana"},
                                          {0, nullptr}};
const language_word_t yesterday_words[] = {{NLS_US_ENGLISH, "yesterday"},
                                           {NLS_UK_ENGLISH, "yesterday"},
                                           {NLS_GERMAN, "gestern"},
                                           {NLS_SPANISH, "ayer"},
                                           {0, nullptr}};
const language_word_t next_words[] = {{NLS_US_ENGLISH, "next"},
                                      {NLS_UK_ENGLISH, "next"},
                                      {NLS_GERMAN, "naechster"},
                                      {NLS_SPANISH, "proximo"},
                                      {0, nullptr}};
const language_word_t last_words[] = {
    {NLS_US_ENGLISH, "last"}, {NLS_UK_ENGLISH, "last"}, {NLS_GERMAN, "letzter"}, {NLS_SPANISH, "pasado"}, {0, nullptr}};
const language_word_t on_words[] = {
    {NLS_US_ENGLISH, "on"}, {NLS_UK_ENGLISH, "on"}, {NLS_GERMAN, "am"}, {NLS_SPANISH, "el"}, {0, nullptr}};
// The Spanish entry contains a blank, so a word from these tables is not necessarily a single
// token of the input.
const language_word_t at_words[] = {
    {NLS_US_ENGLISH, "at"}, {NLS_UK_ENGLISH, "at"}, {NLS_GERMAN, "um"}, {NLS_SPANISH, "a las"}, {0, nullptr}};
const language_word_t time_words[] = {
    {NLS_US_ENGLISH, "time"}, {NLS_UK_ENGLISH, "time"}, {NLS_GERMAN, "zeit"}, {NLS_SPANISH, "hora"}, {0, nullptr}};

namespace {

const char* const day_names[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const month_names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const unknown_name = "UNKNOWN";

}  // namespace

// An unset variable means US English, while a value that matches no name exactly, including an
// empty one or one in other letter case, gives NLS_NONE. For NLS_NONE the table lookup returns
// nullptr, because the loop ends at the row with language 0 before comparing it.
language_t nls_language()
{
    const char* value = std::getenv("NLS_LANG");
    if (value == nullptr)
        return NLS_US_ENGLISH;
    static constexpr struct {
        const char* name;
        language_t code;
    } names[] = {
        {"US/English", NLS_US_ENGLISH},
        {"UK/English", NLS_UK_ENGLISH},
        {"German", NLS_GERMAN},
        {"Spanish", NLS_SPANISH},
    };
    for (const auto& n : names) {
        if (std::strcmp(value, n.name) == 0)
            return n.code;
    }
    return NLS_NONE;
}

const char* nls_word(const language_word_t* table, language_t language)
{
    for (; table->language != 0; ++table) {
        if (table->language == language)
            return table->word;
    }
    return nullptr;
}

const char* nls_word(const language_word_t* table)
{
    return nls_word(table, nls_language());
}

const char* day_name(int index)
{
    return index >= 0 && index < 7 ? day_names[index] : unknown_name;
}

const char* wday_name(int wday)
{
    // tm_wday counts from Sunday but the names start with Monday: wday 0 becomes index 6,
    // "Sunday", and wday 1 becomes index 0, "Monday".
    return wday >= 0 && wday < 7 ? day_names[monday_index(wday)] : unknown_name;
}

const char* month_name(int month)
{
    return month >= 0 && month < 12 ? month_names[month] : unknown_name;
}

int compare_nocase_n(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Signed values put bytes above 127, such as those of UTF-8 letters, before all ASCII
        // characters.
        auto ca = static_cast<signed char>(a[i]);
        auto cb = static_cast<signed char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<signed char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<signed char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca > cb ? 1 : -1;
        // Both texts end here, so nothing behind the terminators is read. "Mon" and "monday" are
        // equal for n = 3; for n = 4 the terminator meets 'd' and the result is -1.
        if (ca == 0)
            return 0;
    }
    return 0;
}
