/*
 * The form's controls live here in one constant table, which callers reach in two ways: as a span,
 * to walk the rows in order, or by a control's id, to get one row. Rows refer to each other by id,
 * not by pointer, so a label can name a field that stands further down as its buddy. The table is
 * built at compile time and has static storage, so the spans and row pointers handed out stay
 * valid for the whole run and need no freeing.
 */
#include "dialogs/appointment_editor_layout.h"

#include <algorithm>

#include "model/appointment.h"

namespace {

using namespace editor_ids;
using k = editor_kind;
using set = editor_set;
using shows = editor_shows;

// The values are positional: id, kind, name, text, box, buddy, set, value, always_disabled, shows.
// A row that ends early takes the header's defaults, so to reach `shows` it must spell out the
// four before it, which is why so many rows carry "id_label, set::none, 0, false". Some rows
// overlap on purpose: id_duration_hours and id_days both have the box {36, 76, 13, 12}, and the
// weekday checks lie under id_on_choice. Only their differing `shows` keeps them apart, so change
// such rows together. The mnemonic letters are all different; a new one must not repeat a letter
// in use.
constexpr editor_control_t controls[] = {
    {id_day_list, k::day_list, "day_list", "", {5, 9, 144, 42}},

    {id_label, k::label, nullptr, "&Date", {4, 56, 16, 8}, id_day},
    {id_day, k::edit_right, "day_field", "", {24, 54, 13, 12}},
    {id_month, k::drop_down, "month_list", "", {38, 54, 50, 63}},
    {id_label, k::label, nullptr, "&Time", {98, 56, 19, 8}, id_hour, set::none, 0, false, shows::timed},
    {id_hour, k::edit_right, "hour_field", "12", {120, 54, 13, 12}, id_label, set::none, 0, false, shows::timed},
    {id_label, k::label, nullptr, ":", {133, 56, 2, 8}, id_label, set::none, 0, false, shows::timed},
    {id_minute, k::edit, "minute_field", "00", {136, 54, 13, 12}, id_label, set::none, 0, false, shows::timed},

    // Its mnemonic leads to the days of an all-day appointment instead.
    {id_label, k::label, nullptr, "D&uration", {4, 78, 29, 8}, id_duration_hours},
    {id_label, k::label, nullptr, "H", {40, 68, 8, 7}, id_label, set::none, 0, false, shows::timed},
    {id_label, k::label, nullptr, "M", {56, 68, 8, 7}, id_label, set::none, 0, false, shows::timed},
    {id_duration_hours,
     k::edit_right,
     "duration_hours",
     "0",
     {36, 76, 13, 12},
     id_label,
     set::none,
     0,
     false,
     shows::timed},
    {id_label, k::label, nullptr, ":", {50, 78, 2, 8}, id_label, set::none, 0, false, shows::timed},
    {id_duration_minutes,
     k::edit,
     "duration_minutes",
     "30",
     {53, 76, 13, 12},
     id_label,
     set::none,
     0,
     false,
     shows::timed},
    {id_days, k::edit_right, "days_field", "01", {36, 76, 13, 12}, id_label, set::none, 0, false, shows::all_day},
    {id_label, k::label, nullptr, "day(s)", {50, 78, 22, 8}, id_label, set::none, 0, false, shows::all_day},
    {id_all_day, k::check, "all_day_check", "All da&y", {4, 90, 40, 10}},

    {id_notice_group, k::group, "notice_group", "Notice", {72, 68, 77, 35}},
    // It shows whether the priority is High or Medium; never enabled, so it
    // gives its letter to Repeat (In Progress has the R).
    {id_alarm, k::check, "alarm_check", "Alarm", {79, 78, 31, 12}, id_label, set::none, 0, true},
    {id_notice_hours, k::edit_right, "notice_hours", "0", {113, 78, 13, 12}},
    {id_label, k::label, nullptr, ":", {127, 80, 3, 8}},
    {id_notice_minutes, k::edit, "notice_minutes", "30", {130, 78, 13, 12}},
    // Without notice the lead is kept, shown greyed, for when it is cleared.
    // Every letter of its text is another control's mnemonic.
    {id_no_notice, k::check, "no_notice_check", "No notice", {79, 91, 50, 10}},

    {id_priority_group, k::group, "priority_group", "Priority", {4, 102, 133, 25}},
    {id_high, k::radio, "high_radio", "Hi&gh", {17, 113, 29, 13}, id_label, set::priority, PRIORITY_HIGH},
    {id_medium, k::radio, "medium_radio", "&Medium", {55, 113, 35, 12}, id_label, set::priority, PRIORITY_MEDIUM},
    {id_low, k::radio, "low_radio", "Lo&w", {100, 113, 25, 12}, id_label, set::priority, PRIORITY_LOW},

    {id_label, k::label, nullptr, "&Summary", {4, 129, 32, 8}, id_summary},
    {id_summary, k::edit, "summary_field", "", {4, 138, 192, 12}},
    {id_label, k::label, nullptr, "Comme&nts", {4, 151, 60, 8}, id_comments},
    {id_comments, k::comments, "comments_field", "", {4, 160, 192, 21}},

    {id_status_group, k::group, "status_group", "Status", {4, 182, 192, 23}},
    {id_open, k::radio, "open_radio", "O&pen", {9, 191, 32, 12}, id_label, set::status, STATUS_OPEN},
    {id_completed, k::radio, "completed_radio", "Completed", {44, 191, 48, 12}, id_label, set::status, STATUS_CLOSED},
    {id_in_progress,
     k::radio,
     "in_progress_radio",
     "In Prog&ress",
     {95, 191, 51, 12},
     id_label,
     set::status,
     STATUS_IN_PROGRESS},
    {id_cancelled,
     k::radio,
     "cancelled_radio",
     "Cance&lled",
     {148, 191, 45, 12},
     id_label,
     set::status,
     STATUS_CANCELLED},

    // The repeat panel: everything at or beyond the marker.
    {id_every_group, k::group, "every_group", "E&very", {4, 206, 76, 25}, id_every_count},
    {id_every_count, k::edit_right, "every_count", "", {9, 217, 13, 12}},
    {id_every_unit, k::drop_down, "every_unit", "", {25, 217, 50, 63}},
    {id_for_group, k::group, "for_group", "&For", {85, 206, 81, 25}, id_for_count},
    {id_for_count, k::edit_right, "for_count", "", {90, 217, 18, 12}},
    // It follows the Every unit and is never picked by itself.
    {id_for_unit, k::drop_down, "for_unit", "", {111, 217, 50, 63}, id_label, set::none, 0, true},
    // The days a series falls on; the weekdays' names are the program's.
    {id_on_group, k::group, "on_group", "On", {4, 232, 192, 25}},
    {id_monday, k::check, "monday_check", "", {9, 243, 26, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_monday + 1, k::check, "tuesday_check", "", {36, 243, 26, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_monday + 2, k::check, "wednesday_check", "", {63, 243, 26, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_monday + 3, k::check, "thursday_check", "", {90, 243, 26, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_monday + 4, k::check, "friday_check", "", {117, 243, 26, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_monday + 5, k::check, "saturday_check", "", {144, 243, 26, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_sunday, k::check, "sunday_check", "", {171, 243, 24, 10}, id_label, set::none, 0, false, shows::weekly},
    {id_on_choice, k::drop_down, "on_choice", "", {9, 242, 150, 63}, id_label, set::none, 0, false, shows::not_weekly},

    {id_insert, k::default_button, "insert_button", "&Insert", {156, 7, 40, 14}},
    {id_change, k::button, "change_button", "&Change", {156, 25, 40, 14}},
    {id_delete, k::button, "delete_button", "D&elete", {156, 43, 40, 14}},
    {id_done, k::button, "done_button", "D&one", {156, 62, 40, 14}},
    {id_help, k::button, "help_button", "&Help", {156, 81, 40, 14}},
    {id_repeat, k::button, "repeat_button", "Repe&at >>", {146, 110, 50, 14}},

    {id_marker, k::marker, "marker", "", {200, 207, 1, 1}},
};

}  // namespace

// Nothing is copied: the span views the table itself. Its length comes from the array's type, so a
// row added above is walked without a count to update.
std::span<const editor_control_t> editor_controls()
{
    return controls;
}

// Gives the first row with this id, so every id but id_label has to stay unique; a second row with
// the same id could never be reached here. Weekday ids without an enumerator are found too: 902 is
// id_monday + 1, the row of tuesday_check. An id that no row has, such as 504, gives nullptr,
// which the caller must be ready for.
const editor_control_t* editor_control(int id)
{
    // Without this test, id 0 would match the first label in the table, "&Date", and its row would
    // pass for that of any label.
    if (id == id_label)
        return nullptr;
    // A plain scan from the top, since the rows are sorted by place in the form and not by id:
    // id_hour (304) is found at the sixth row, after id_month (401).
    const auto* it = std::find_if(std::begin(controls), std::end(controls),
                                  [id](const editor_control_t& c) { return c.id == id; });
    // When nothing matches, find_if returns the position past the last row, which must not be
    // dereferenced; it becomes nullptr here.
    return it == std::end(controls) ? nullptr : it;
}
