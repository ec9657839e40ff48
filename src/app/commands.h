// Command ids of the menu, the accelerators and the tool bar, the menu laid
// out as one table, and the frame's table of fixed command states.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/view_context.h"

enum command_id : int {
    cm_new = 24331,
    cm_open = 24332,
    cm_close = 24339,
    cm_save = 24333,
    cm_save_as = 24334,
    cm_include = 203,
    cm_exclude = 204,
    cm_import = 205,
    cm_export = 206,
    cm_preview = 208,
    cm_print = 24337,
    cm_print_setup = 24338,
    cm_exit = 211,
    cm_undo = 24321,
    cm_cut = 24322,
    cm_copy = 24323,
    cm_paste = 24324,
    cm_delete = 24325,
    cm_clear_all = 24326,
    cm_find = 24351,
    cm_replace = 24352,
    cm_find_next = 24353,
    cm_program_settings = 401,
    cm_calendar_settings = 402,
    cm_fonts = 403,
    cm_previous = 301,
    cm_next = 302,
    cm_today = 309,
    cm_day = 303,
    cm_week = 304,
    cm_month = 306,
    cm_day_selector = 307,
    cm_editor = 308,
    cm_help_contents = 501,
    cm_help_using = 503,
    cm_about = 504,
};

// The view that a view command (cm_day, cm_week, cm_month) shows, and the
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
struct menu_enabler_c {
    std::uint16_t id;
    std::uint16_t enabled;
};

// The commands whose state the frame fixes itself, hashed by id into 111
// buckets. The table owns its records; records are only added, never removed.
class menu_table_c {
public:
    static constexpr int bucket_count = 111;

    // Adds a record, or updates the flag of an existing one; returns it.
    menu_enabler_c* add(int id, bool enabled);
    menu_enabler_c* find(int id);
    const menu_enabler_c* find(int id) const;
    std::size_t size() const;

private:
    std::array<std::vector<menu_enabler_c>, bucket_count> buckets_;
};
