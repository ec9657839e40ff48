// Command ids of the menu, the accelerators and the tool bar, and the menu
// laid out as one table.
#pragma once

#include <optional>
#include <vector>

#include "platform/view_context.h"

// The numbers are the ones the tool bar's pictures are found by
// (platform/resources.cpp) and that the menu has always had.
enum class command_id : int {
    none = 0,  // a separator, or no command
    file_new = 24331,
    file_open = 24332,
    file_close = 24339,
    file_save = 24333,
    file_save_as = 24334,
    file_include = 203,
    file_exclude = 204,
    file_import = 205,
    file_export = 206,
    file_preview = 208,
    file_print = 24337,
    file_print_setup = 24338,
    file_exit = 211,
    edit_undo = 24321,
    edit_cut = 24322,
    edit_copy = 24323,
    edit_paste = 24324,
    edit_delete = 24325,
    edit_clear_all = 24326,
    edit_find = 24351,
    edit_replace = 24352,
    edit_find_next = 24353,
    settings_program = 401,
    settings_calendar = 402,
    settings_fonts = 403,
    view_previous = 301,
    view_next = 302,
    view_today = 309,
    view_day = 303,
    view_week = 304,
    view_month = 306,
    view_day_selector = 307,
    view_editor = 308,
    help_contents = 501,
    help_using = 503,
    help_about = 504,
};

// The view that a view command (view_day, view_week, view_month) shows, and
// the command of a view.
std::optional<view_kind> view_of_command(command_id id);
command_id command_of_view(std::optional<view_kind> kind);

// One row of the menu: a popup opens with popup_begin and its text and ends
// with popup_end; items carry their id, text and key text.
struct menu_item_t {
    enum kind_t { item, separator, popup_begin, popup_end };
    kind_t kind;
    command_id id;
    const char* text;
    const char* key;  // shown beside the text; "" for none
    bool right;       // popup placed at the right end of the menu bar
};

// The menu bar, top to bottom.
const std::vector<menu_item_t>& menu_items();

// Accelerators: the key sequence in Qt's portable text form and the command.
struct accelerator_t {
    const char* keys;
    command_id id;
};
const std::vector<accelerator_t>& accelerators();

// The tool bar, left to right; none is a separator.
const std::vector<command_id>& tool_bar_buttons();

// The status bar hint of a command; nullptr for an id without one.
const char* command_hint(command_id id);
