#include "datetime/date_parser.h"

#include <cstring>

#include "datetime/clock.h"
#include "datetime/timeval.h"

namespace {

// Character classes, 7-bit ASCII only: a character with the high bit set is
// neither a blank nor punctuation.
bool is_blank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_punct(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

const char* skip_separators(const char* p)
{
    while (is_blank(*p) || is_punct(*p))
        ++p;
    return p;
}

const char* word_end(const char* p)
{
    while (*p != '\0' && !is_blank(*p))
        ++p;
    return p;
}

// True, with p moved past it, when the text at p begins with the language's
// word of the table (any case, no word boundary).
bool match_nls_word(const char*& p, const language_word_t* table, language_t language)
{
    const char* word = nls_word(table, language);
    if (word == nullptr)
        return false;
    const std::size_t length = std::strlen(word);
    if (compare_nocase_n(p, word, length) != 0)
        return false;
    p += length;
    return true;
}

// Moves past the language's word of the table if present; 1 when the
// language has no word there. Callers treat an absent word as no match.
int skip_nls_word(const char*& p, const language_word_t* table, language_t language)
{
    if (nls_word(table, language) == nullptr)
        return 1;
    match_nls_word(p, table, language);
    return 0;
}

const char* const weekday_names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const month_names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Index of the first name that the text begins with, in full or by its first
// three letters; p moves past what matched. -1 and p unchanged when none.
int match_name(const char*& p, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::size_t length = std::strlen(names[i]);
        if (compare_nocase_n(p, names[i], length) == 0) {
            p += length;
            return i;
        }
        if (compare_nocase_n(p, names[i], 3) == 0) {
            p += 3;
            return i;
        }
    }
    return -1;
}

int match_weekday(const char*& p)
{
    return match_name(p, weekday_names, 7);
}
int match_month(const char*& p)
{
    return match_name(p, month_names, 12);
}

// A decimal integer by the standard library's rules (optional leading blanks,
// optional sign, digits), limited to 16 bits. A number out of that range
// counts as no number. On success p moves past the digits.
bool read_number(const char*& p, int& value, bool leading_blanks)
{
    const char* s = leading_blanks ? skip_blanks(p) : p;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (!is_digit(*s))
        return false;
    int v = 0;
    bool too_large = false;
    for (; is_digit(*s); ++s) {
        if (!too_large) {
            v = v * 10 + (*s - '0');
            too_large = v > 32768;
        }
    }
    if (too_large || (!negative && v > 32767))
        return false;
    value = negative ? -v : v;
    p = s;
    return true;
}

// mktime with daylight saving time left to the library. False when the
// fields cannot be converted.
bool normalise(std::tm& f, std::time_t* t = nullptr)
{
    f.tm_isdst = -1;
    f.tm_wday = -1;  // mktime leaves the fields alone when it fails
    const std::time_t result = std::mktime(&f);
    if (result == static_cast<std::time_t>(-1) && f.tm_wday == -1)
        return false;
    if (t != nullptr)
        *t = result;
    return true;
}

bool year_in_range(int year)
{
    return year >= FIRST_YEAR && year <= LAST_YEAR;
}

// Two-digit years belong to the reference day's century. Negative years are
// no years and stay out of range.
int complete_year(int year, const std::tm& reference)
{
    if (year >= 0 && year < 100)
        return year + 1900 + 100 * (reference.tm_year / 100);
    return year;
}

// Both fields and value become f, a normalised moment t.
void set_result(date_reading_t& r, const std::tm& f, std::time_t t)
{
    r.fields = f;
    r.moment = t;
    r.value = f;
    r.value_is_fields = true;
}

// The result's date set to the reference date, keeping its time of day.
void set_reference_date(date_reading_t& r)
{
    if (r.fields.tm_mday == r.reference.tm_mday && r.fields.tm_mon == r.reference.tm_mon &&
        r.fields.tm_year == r.reference.tm_year) {
        // Already there; fields are normalised, so no conversion is needed.
        set_result(r, r.fields, r.moment);
        return;
    }
    std::tm f = r.fields;
    f.tm_mday = r.reference.tm_mday;
    f.tm_mon = r.reference.tm_mon;
    f.tm_year = r.reference.tm_year;
    std::time_t t = 0;
    normalise(f, &t);
    set_result(r, f, t);
}

// The result moved by calendar days.
void move_days(date_reading_t& r, int days)
{
    std::tm f = r.value;
    f.tm_mday += days;
    std::time_t t = 0;
    normalise(f, &t);
    set_result(r, f, t);
}

// Sets the result's date; false, with the result unchanged, when the date
// (after normalisation of out-of-range months and days) leaves the years a
// calendar can hold.
bool set_date(date_reading_t& r, int year, int month, int day)
{
    std::tm f = r.fields;
    f.tm_mday = day;
    f.tm_mon = month;
    f.tm_year = year - 1900;
    std::time_t t = 0;
    if (!normalise(f, &t) || !year_in_range(f.tm_year + 1900))
        return false;
    set_result(r, f, t);
    return true;
}

// Days from the reference weekday to the next / last weekday w; a whole week
// when w is the reference weekday itself.
int days_to_next(int w, int reference)
{
    if (w > reference)
        return w - reference;
    if (w < reference)
        return 7 - reference + w;
    return 7;
}

int days_to_last(int w, int reference)
{
    if (w < reference)
        return reference - w;
    if (w > reference)
        return 7 - w + reference;
    return 7;
}

// True when a time of day starts at p ("10:30", "10 pm"): a number there is
// the hour of that time, not a year.
bool time_follows(const char* p)
{
    p = skip_blanks(p);
    if (*p == ':')
        return true;
    return (compare_nocase_n(p, "am", 2) == 0 || compare_nocase_n(p, "pm", 2) == 0) && !is_letter(p[2]);
}

// Month name, day and optional year: r.pos is just past the month name,
// start is where the name begins.
int month_date(date_reading_t& r, const char* start, int month)
{
    int day = 0;
    const char* s = r.pos;
    if (!read_number(s, day, true) || day < 1 || day > 31)
        return 1;
    s = skip_separators(s);
    int year = 0;
    const char* y = s;
    if (read_number(y, year, true) && !time_follows(y))
        s = skip_separators(y);
    else
        year = r.reference.tm_year + 1900;
    year = complete_year(year, r.reference);
    if (!year_in_range(year) || !set_date(r, year, month, day)) {
        r.pos = start;
        return 2;
    }
    r.pos = s;
    return 0;
}

// m/d, m/d/y or y/m/d within the current word.
int slash_date(date_reading_t& r)
{
    const char* const start = r.pos;
    const char* const end = word_end(start);
    if (std::memchr(start, '/', static_cast<std::size_t>(end - start)) == nullptr) {
        set_reference_date(r);
        return 1;
    }
    // The numbers are read like "%d/%d/%d" on the word alone; the word holds
    // no blanks, so a number never runs past its end.
    int n[3] = {0, 0, 0};
    const char* slash[2] = {nullptr, nullptr};
    int count = 0;
    const char* s = start;
    while (count < 3 && read_number(s, n[count], false)) {
        ++count;
        if (count == 3 || *s != '/')
            break;
        slash[count - 1] = s++;
    }
    int a = 0, b = 0, c = 0;
    const char* next = nullptr;
    if (count == 3) {
        a = n[0];
        b = n[1];
        c = n[2];
        next = slash[1] + 1;
    } else if (count == 2) {
        a = r.reference.tm_year + 1900;
        b = n[0];
        c = n[1];
        next = slash[0] + 1;
    } else {
        return 1;
    }
    next = skip_blanks(next);
    while (is_digit(*next))
        ++next;
    next = skip_separators(next);

    int year = 0, month = 0, day = 0;
    if (a >= 1 && a <= 12) {
        month = a;
        day = b;
        year = c;
    } else {
        year = a;
        month = b;
        day = c;
    }
    if (year > 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        if (!year_in_range(year) || !set_date(r, year, month - 1, day))
            return 2;
        r.pos = next;
        return 0;
    }
    year = complete_year(year, r.reference);
    // Month and day are taken as they are; mktime carries them over.
    if (!year_in_range(year) || !set_date(r, year, month - 1, day))
        return 2;
    r.pos = next;
    return 0;
}

// A weekday after the reference day (next) or before it (last).
int weekday_date(date_reading_t& r, const char* after, int w, bool next)
{
    const int reference = r.reference.tm_wday;
    set_reference_date(r);
    move_days(r, next ? days_to_next(w, reference) : -days_to_last(w, reference));
    r.pos = after;
    return 0;
}

}  // namespace

void begin_reading(date_reading_t& r, const char* text)
{
    r.pos = text;
    r.language = nls_language();
    r.reference = local_fields(now());
    r.reference.tm_hour = 0;
    r.reference.tm_min = 0;
    r.reference.tm_sec = 0;
    std::time_t t = 0;
    normalise(r.reference, &t);
    set_result(r, r.reference, t);
}

int parse_date_part(date_reading_t& r)
{
    const language_t language = r.language;
    r.pos = skip_separators(r.pos);
    skip_nls_word(r.pos, date_words, language);
    r.pos = skip_separators(r.pos);
    if (nls_word(today_words, language) == nullptr)
        return 1;

    if (match_nls_word(r.pos, today_words, language)) {
        set_reference_date(r);
        return 0;
    }
    if (match_nls_word(r.pos, tomorrow_words, language)) {
        set_reference_date(r);
        move_days(r, 1);
        return 0;
    }
    if (match_nls_word(r.pos, yesterday_words, language)) {
        set_reference_date(r);
        move_days(r, -1);
        return 0;
    }
    // A next or last word not followed by a weekday is passed over.
    if (match_nls_word(r.pos, next_words, language)) {
        const char* q = skip_separators(r.pos);
        const int w = match_weekday(q);
        if (w >= 0)
            return weekday_date(r, q, w, true);
    }
    if (match_nls_word(r.pos, last_words, language)) {
        const char* q = skip_separators(r.pos);
        const int w = match_weekday(q);
        if (w >= 0)
            return weekday_date(r, q, w, false);
    }

    skip_nls_word(r.pos, on_words, language);
    r.pos = skip_separators(r.pos);
    const char* const start = r.pos;
    const char* q = start;
    const int w = match_weekday(q);
    if (w >= 0)
        return weekday_date(r, q, w, true);
    const int month = match_month(q);
    if (month >= 0) {
        r.pos = q;
        return month_date(r, start, month);
    }
    return slash_date(r);
}

int parse_time_part(date_reading_t& r)
{
    const language_t language = r.language;
    r.pos = skip_separators(r.pos);
    skip_nls_word(r.pos, at_words, language);
    r.pos = skip_separators(r.pos);
    skip_nls_word(r.pos, time_words, language);
    r.pos = skip_separators(r.pos);

    int hour = 0;
    const char* s = r.pos;
    if (!read_number(s, hour, true) || hour < 0 || hour > 23)
        return 1;
    r.pos = skip_blanks(s);
    // The hour is added before the minutes are read: it stays added when they
    // turn out bad.
    r.value.tm_hour += hour;
    r.value_is_fields = false;
    if (*r.pos == ':') {
        r.pos = skip_separators(r.pos + 1);
        int minutes = 0;
        s = r.pos;
        if (!read_number(s, minutes, true) || minutes < 0 || minutes > 59)
            return 1;
        r.value.tm_min += minutes;
        r.pos = skip_blanks(s);
        if (*r.pos == ':') {
            r.pos = skip_separators(r.pos + 1);
            int seconds = 0;
            s = r.pos;
            if (!read_number(s, seconds, true) || seconds < 0 || seconds > 59)
                return 1;
            r.value.tm_sec += seconds;
            r.pos = s;
        }
    }

    r.pos = skip_separators(r.pos);
    if (compare_nocase_n(r.pos, "am", 2) == 0) {
        if (hour == 12)
            r.value.tm_hour -= 12;
        r.pos += 2;
    } else if (compare_nocase_n(r.pos, "pm", 2) == 0) {
        if (hour != 12)
            r.value.tm_hour += 12;
        r.pos += 2;
    }
    std::tm f = r.value;
    std::time_t t = 0;
    normalise(f, &t);
    set_result(r, f, t);
    return 0;
}

int parse_date(const char* text, std::time_t& when, const char*& rest)
{
    date_reading_t r;
    begin_reading(r, text);
    // A date written out in full whose year a calendar cannot hold refuses
    // the whole date specification; its numbers are not read again as a time.
    int report = parse_date_part(r);
    if (report == 2) {
        rest = r.pos;
        return 1;
    }
    bool date_read = report == 0;
    const bool time_read = parse_time_part(r) == 0;
    if (!date_read) {
        // The time may stand before the date.
        report = parse_date_part(r);
        if (report == 2) {
            rest = r.pos;
            return 1;
        }
        date_read = report == 0;
    }

    std::tm result = r.value;
    std::time_t t = r.moment;
    const bool converted = r.value_is_fields || normalise(result, &t);
    // A moment outside the years a calendar can hold (reached by relative
    // words or a time past midnight at the ends of the range) is not read.
    if ((!date_read && !time_read) || !converted || !year_in_range(result.tm_year + 1900)) {
        rest = r.pos;
        return 1;
    }
    rest = skip_separators(r.pos);
    when = t;
    return 0;
}
