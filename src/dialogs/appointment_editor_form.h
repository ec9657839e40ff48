// What the Appointment Editor does without widgets: its fields as plain
// values, the conversions between them and an appointment, and finding the
// appointment of a row of its day list. The dialog reads the fields from its
// widgets, converts, and writes them back; where a conversion calls for a
// question or a refusal, the dialog words it and asks.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class one_time_appointment_c;
class appointment_c;
class calendar_c;
class recurring_appointment_c;

// The fields as the widgets hold them. Number fields keep the text typed
// (see field_number); a list or button group with nothing selected is -1.
struct editor_fields_t {
    std::string day;
    int month = -1;  // 0-11
    std::string hour;
    std::string minute;
    std::string duration_hours;
    std::string duration_minutes;
    // An all-day appointment: the days field stands in for the time and the
    // duration, which keep what they showed for when it is turned off.
    bool all_day = false;
    std::string days;
    bool alarm = false;
    bool no_notice = false;  // the lead fields are then disabled
    std::string notice_hours;
    std::string notice_minutes;
    int priority = -1;     // PRIORITY_HIGH ... PRIORITY_LOW
    std::string summary;   // UTF-8
    std::string comments;  // UTF-8, plain line breaks
    int status = -1;       // STATUS_OPEN ... STATUS_CANCELLED
    bool editable = true;  // Change and Delete can be used

    // The repeat panel. Shown, it makes Insert and Change build a series.
    bool recurring = false;
    bool repeat_enabled = true;  // Repeat >> can open the panel
    std::string every_count;
    int every_unit = -1;  // UNIT_MINUTE ... UNIT_YEAR
    std::string for_count;
    int for_unit = -1;
    // On which days: the checked weekdays of a week series (bit 0 Monday;
    // the start's own is always among them), the choice of a month or year
    // series (nth 0 on the day of the month, else 1-5 or -1 for the last
    // nth_weekday, 0 Monday).
    std::uint8_t weekdays = 0;
    int nth = 0;
    int nth_weekday = 0;

    // There is no year field: a start is composed in the year of the shown
    // appointment's start (tm_year), so a series begun in an earlier year
    // stays there; with none shown, in the editor date's year.
    std::optional<int> year;
};

// A number field's value: its first two characters read like atoi, so "123"
// is 12 and a text that is no number 0. No range is checked; mktime
// normalises the start (31 April is 1 May, minute 75 the next hour and 15).
int field_number(std::string_view text);

// The editor date's day and month in the fields, as the day list is filled.
editor_fields_t fields_of_date(editor_fields_t fields, std::time_t date);

// The defaults with no row selected. The day, the month and the units stay
// as they are; an open repeat panel is hidden.
editor_fields_t fields_without_selection(editor_fields_t fields);

// The start the date and time fields give (seconds 0; for an all-day
// appointment local midnight of the day), in the year of `fields.year` or of
// `date`; nullopt outside what a calendar file holds.
std::optional<std::time_t> start_of_fields(const editor_fields_t& fields, std::time_t date);

// A row of the repeat panel's choice for a month or year series.
struct editor_month_choice_t {
    int nth = 0;  // 0: on the day of the month
    int weekday = 0;
    std::string text;
};
// What a month (or, with `yearly`, a year) series begun at `start` can fall
// on: "on day 18", the weekday's place in its month ("on the third
// Wednesday") and, when no such weekday follows in the month, "on the last
// Wednesday"; a year series names the month ("... of March").
std::vector<editor_month_choice_t> month_choices(std::time_t start, bool yearly);
// The text of a choice, also of one that start does not lie on (a series
// read from elsewhere).
std::string month_choice_text(int nth, int weekday, int mday, int month, bool yearly);

// Reads a record's stored bytes as the UTF-8 text a field shows.
using text_reader_t = std::function<std::string(const std::string&)>;

// The fields of `app`. Texts are shown as they would be stored (at most 254
// bytes once read, line breaks counted as CR LF), so a text of an older
// calendar that grows in UTF-8 stays editable. A one-time appointment leaves
// the repeat panel's counts and units as they are.
editor_fields_t fields_of_record(editor_fields_t fields, const appointment_c& app, const text_reader_t& read);

// Why no appointment could be built; the dialog words the message.
enum class editor_refusal {
    none,
    out_of_memory,
    illegal_start,  // outside 1970 to 2037, or mktime failed
};

// An appointment built from the fields, not yet in a book.
struct editor_build_t {
    // Exactly one of them, unless refused.
    std::unique_ptr<one_time_appointment_c> one_time;
    std::unique_ptr<recurring_appointment_c> series;
    editor_refusal refusal = editor_refusal::none;
    // The editor date afterwards: the new start when it lies on another day
    // of the month or in another month, so the list follows it. It moves
    // whatever the answers to the questions below.
    std::time_t date = 0;
    // The summary is empty: to be confirmed, or nothing is made.
    bool ask_no_summary = false;
    // The status is not Open and was not changed from the old one (or there
    // is none): Yes to the question makes it Open.
    bool ask_open_task = false;

    appointment_c* record() const;
};

// The appointment the fields describe on the editor date `date`, for Insert
// (no `old`) or for Change of `old`, whose priority and status stand in for
// a button group with none checked. The repeat panel's empty or smaller
// than 1 Every count gives 1; an empty or smaller than 1 For count gives the
// unit's default end.
editor_build_t record_from_fields(const editor_fields_t& fields, std::time_t date, const appointment_c* old);

// Where the changed occurrence at `when` of `series` goes when the fields,
// which show the series, describe `made`: as many days from its own date
// as made's date lies from the series' start, at made's time of day (an
// all-day one at midnight).
std::time_t occurrence_start(const appointment_c& made, const recurring_appointment_c& series, std::time_t when);

// Whether `occurrence` is one of the series' occurrences, left out or not.
bool falls_on(const recurring_appointment_c& series, std::time_t occurrence);

// A notice that would lie in the past is never given: the lead is shortened
// in steps of five minutes, down to none, until the next notice at or after
// `last_notified` comes after `present`.
void bring_notice_forward(one_time_appointment_c& one, std::time_t last_notified, std::time_t present);

// The appointment with this serial number in the book or in a book it
// includes, or nullptr when none has it (it was destroyed since the row was
// made). Rows keep serial numbers, not pointers, so a row never reaches a
// record that is gone.
appointment_c* find_record(const calendar_c& book, std::uint64_t serial);
