// The Appointment Editor's form as a table: every control with its id, kind,
// text and place in dialog units, in the order of the fields, which is also
// the order of the Tab key. The dialog makes its widgets by walking it.
#pragma once

#include <cstdint>
#include <span>

namespace editor_ids {

// Control ids of the editor.
enum control_id : int {
    id_label = 0,  // labels have no id of their own
    id_done = 1,
    id_insert = 101,
    id_change = 102,
    id_delete = 103,
    id_repeat = 104,
    id_open = 105,
    id_in_progress = 106,
    id_completed = 107,
    id_cancelled = 108,
    id_alarm = 109,
    id_high = 110,
    id_medium = 111,
    id_low = 112,
    id_no_notice = 113,
    id_all_day = 114,
    id_day_list = 201,
    id_summary = 301,
    id_comments = 302,
    id_day = 303,
    id_hour = 304,
    id_minute = 305,
    id_duration_hours = 306,
    id_duration_minutes = 307,
    id_notice_hours = 308,
    id_notice_minutes = 309,
    id_days = 310,
    id_month = 401,
    id_notice_group = 501,
    id_status_group = 502,
    id_priority_group = 503,
    id_every_group = 505,
    id_for_group = 506,
    id_on_group = 507,
    id_every_unit = 601,
    id_every_count = 602,
    id_for_unit = 701,
    id_for_count = 702,
    id_marker = 801,
    // The weekdays of a week series, Monday to Sunday (id_monday + 0 ... 6).
    id_monday = 901,
    id_sunday = 907,
    id_on_choice = 910,  // what a month or year series falls on
    id_help = 998,
};

}  // namespace editor_ids

enum class editor_kind : std::uint8_t {
    label,       // its mnemonic moves the focus to `buddy`
    edit,        // one line
    edit_right,  // one line, right-aligned
    comments,    // several lines, Enter makes a new line, vertical scroll bar
    day_list,
    drop_down,  // the height counts the open list; closed it is as high as an edit
    group,      // group box; its mnemonic moves the focus to `buddy`
    check,
    radio,  // one of `set`, standing for `value`
    button,
    default_button,
    marker,  // 1 x 1, never visible: the corner of the dialog without its repeat panel
};

// Which appointments a control is shown for; the others hide it.
enum class editor_shows : std::uint8_t {
    always,
    timed,       // the time and the duration
    all_day,     // the number of days
    weekly,      // the weekdays of a week series
    not_weekly,  // the choice of a month or year series (disabled for others)
};

// The button group a radio button belongs to.
enum class editor_set : std::uint8_t { none, priority, status };

struct editor_box_t {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct editor_control_t {
    int id = editor_ids::id_label;
    editor_kind kind = editor_kind::label;
    const char* name = nullptr;  // object name; none for a label
    const char* text = "";
    editor_box_t box;
    int buddy = editor_ids::id_label;
    editor_set set = editor_set::none;
    int value = 0;
    bool always_disabled = false;  // shows a value, never worked by the user
    editor_shows shows = editor_shows::always;
};

// The whole dialog, in dialog units.
constexpr editor_box_t editor_dialog_box{0, 0, 201, 261};

// Every control of the editor, in the order of the fields.
std::span<const editor_control_t> editor_controls();
// The row of a control id, or nullptr (labels share id 0 and are not found).
const editor_control_t* editor_control(int id);
