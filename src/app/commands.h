// Command ids of the menu, the accelerators and the tool bar, the menu laid
// out as one table, and the frame's table of fixed command states.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/view_context.h"

enum command_id : int {
    command_id::file_new = 24331,
    command_id::file_open = 24332,
    command_id::file_close = 24339,
    command_id::file_save = 24333,
    command_id::file_save_as = 24334,
    command_id::file_include = 203,
    command_id::file_exclude = 204,
    command_id::file_import = 205,
    command_id::file_export = 206,
    command_id::file_preview = 208,
    command_id::file_print = 24337,
    command_id::file_print_setup = 24338,
    command_id::file_exit = 211,
    command_id::edit_undo = 24321,
    command_id::edit_cut = 24322,
    command_id::edit_copy = 24323,
    command_id::edit_paste = 24324,
    command_id::edit_delete = 24325,
    command_id::edit_clear_all = 24326,
    command_id::edit_find = 24351,
    command_id::edit_replace = 24352,
    command_id::edit_find_next = 24353,
    command_id::settings_program = 401,
    command_id::settings_calendar = 402,
    command_id::settings_fonts = 403,
    command_id::view_previous = 301,
    command_id::view_next = 302,
    command_id::view_today = 309,
    command_id::view_day = 303,
    command_id::view_week = 304,
    command_id::view_month = 306,
    command_id::view_day_selector = 307,
    command_id::view_editor = 308,
    command_id::help_contents = 501,
    command_id::help_using = 503,
    command_id::help_about = 504,
};

// The view that a view command (command_id::view_day, command_id::view_week, command_id::view_month) shows, and the
// command of a view (0 for none).
std::optional<view_kind> view_of_command(int id);
int command_of_view(std::optional<view_kind> kind);

// One row of the menu: a popup opens with popup_begin and its text and ends
// with popup_end; items carry their id, text and key text.
struct menu_item_t {
    enum kind_t { item, separator, popup_begin, popup_end };
    kind_t kind;
    int id;
    const char* text;
    const char* key;  // shown beside the text; "" for none
    bool right;       // popup placed at the right end of the menu bar
};

// The menu bar, top to bottom.
const std::vector<menu_item_t>& menu_items();

// Accelerators: the key sequence in Qt's portable text form and the command.
struct accelerator_t {
    const char* keys;
    int id;
};
const std::vector<accelerator_t>& accelerators();

// The tool bar, left to right; 0 is a separator.
const std::vector<int>& tool_bar_buttons();

// The status bar hint of a command; nullptr for an id without one.
const char* command_hint(int id);

// One record of the frame's command-state table.
struct command_state_c {
    std::uint16_t id;
    std::uint16_t enabled;
};

// The commands whose state the frame fixes itself, hashed by id into 111
// buckets. The table owns its records; records are only added, never removed.
class command_state_table_t {
public:
    static constexpr int bucket_count = 111;

    // Adds a record, or updates the flag of an existing one; returns it.
    command_state_c* add(int id, bool enabled);
    command_state_c* find(int id);
    const command_state_c* find(int id) const;
    std::size_t size() const;

private:
    std::array<std::vector<command_state_c>, bucket_count> buckets_;
};
