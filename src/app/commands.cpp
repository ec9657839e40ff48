#include "app/commands.h"

const std::vector<menu_item_t>& menu_items()
{
    using m = menu_item_t;
    static const std::vector<menu_item_t> items = {
        {m::popup_begin, 0, "&File", "", false},
        {m::item, command_id::file_new, "&New", "Ctrl+N", false},
        {m::item, command_id::file_open, "&Open", "Ctrl+O", false},
        {m::item, command_id::file_close, "&Close", "", false},
        {m::item, command_id::file_save, "&Save", "Ctrl+S", false},
        {m::item, command_id::file_save_as, "Save &As", "Ctrl+Shift+S", false},
        {m::separator, 0, "", "", false},
        {m::popup_begin, 0, "&Transfer", "", false},
        {m::item, command_id::file_include, "&Include...", "", false},
        {m::item, command_id::file_exclude, "&Exclude...", "", false},
        {m::item, command_id::file_import, "I&mport...", "", false},
        {m::item, command_id::file_export, "E&xport...", "", false},
        {m::popup_end, 0, "", "", false},
        {m::popup_begin, 0, "&Print", "", false},
        {m::item, command_id::file_preview, "Pre&view...", "", false},
        {m::item, command_id::file_print, "&Print...", "", false},
        {m::item, command_id::file_print_setup, "&Setup...", "", false},
        {m::popup_end, 0, "", "", false},
        {m::separator, 0, "", "", false},
        {m::item, command_id::file_exit, "E&xit", "Alt+F4", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&Edit", "", false},
        {m::item, command_id::edit_undo, "&Undo", "Alt+BkSp", false},
        {m::separator, 0, "", "", false},
        {m::item, command_id::edit_cut, "Cu&t", "Shift+Del", false},
        {m::item, command_id::edit_copy, "&Copy", "Ctrl+Ins", false},
        {m::item, command_id::edit_paste, "&Paste", "Shift+Ins", false},
        {m::separator, 0, "", "", false},
        {m::item, command_id::edit_clear_all, "Clear &All", "Ctrl+Del", false},
        {m::item, command_id::edit_delete, "&Delete", "Del", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&Search", "", false},
        {m::item, command_id::edit_find, "&Find...", "", false},
        {m::item, command_id::edit_replace, "&Replace...", "", false},
        {m::item, command_id::edit_find_next, "&Next", "F3", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "Se&ttings", "", false},
        {m::item, command_id::settings_program, "&Program...", "", false},
        {m::item, command_id::settings_calendar, "&Calendar...", "", false},
        {m::item, command_id::settings_fonts, "&Fonts...", "", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&View", "", false},
        {m::item, command_id::view_previous, "&Previous", "PgUp", false},
        {m::item, command_id::view_next, "&Next", "PgDn", false},
        {m::item, command_id::view_today, "&Today", "", false},
        {m::separator, 0, "", "", false},
        {m::item, command_id::view_day, "&Day", "", false},
        {m::item, command_id::view_week, "&Week", "", false},
        {m::item, command_id::view_month, "&Month", "", false},
        {m::separator, 0, "", "", false},
        {m::item, command_id::view_day_selector, "Day &Selector...", "", false},
        {m::item, command_id::view_editor, "&Appointment Editor...", "", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&Help", "", true},
        {m::item, command_id::help_contents, "&Contents", "", false},
        {m::item, command_id::help_using, "Using &help", "", false},
        {m::separator, 0, "", "", false},
        {m::item, command_id::help_about, "&About...", "", false},
        {m::popup_end, 0, "", "", false},
    };
    return items;
}

const std::vector<accelerator_t>& accelerators()
{
    static const std::vector<accelerator_t> keys = {
        {"Shift+Del", command_id::edit_cut},
        {"Ctrl+Ins", command_id::edit_copy},
        {"Shift+Ins", command_id::edit_paste},
        {"Ctrl+Del", command_id::edit_clear_all},
        {"Alt+Backspace", command_id::edit_undo},
        {"F3", command_id::edit_find_next},
        {"PgDown", command_id::view_next},
        {"PgUp", command_id::view_previous},
        // What every desktop program has today.
        {"Ctrl+N", command_id::file_new},
        {"Ctrl+O", command_id::file_open},
        {"Ctrl+S", command_id::file_save},
        {"Ctrl+Shift+S", command_id::file_save_as},
    };
    return keys;
}

const std::vector<int>& tool_bar_buttons()
{
    static const std::vector<int> buttons = {
        command_id::file_exit,
        command_id::file_save,
        command_id::file_print,
        0,
        command_id::edit_undo,
        command_id::edit_cut,
        command_id::edit_copy,
        command_id::edit_paste,
        0,
        command_id::edit_find,
        command_id::edit_find_next,
        0,
        command_id::view_day,
        command_id::view_week,
        command_id::view_month,
        command_id::view_previous,
        command_id::view_next,
        command_id::view_today,
        command_id::view_day_selector,
        command_id::view_editor,
        0,
        command_id::help_contents,
    };
    return buttons;
}

const char* command_hint(int id)
{
    switch (id) {
    case command_id::file_new: return "Creates a new calendar.";
    case command_id::file_open: return "Opens an existing calendar.";
    case command_id::file_close: return "Closes this calendar.";
    case command_id::file_save: return "Saves the calendar.";
    case command_id::file_save_as: return "Saves the calendar with a new name.";
    case command_id::file_include: return "Includes another calendar into this one.";
    case command_id::file_import: return "Imports into calendar.";
    case command_id::file_export: return "Exports the calendar in ASCII format.";
    case command_id::file_preview: return "Displays full pages as read-only.";
    case command_id::file_print: return "Prints this calendar.";
    case command_id::file_print_setup: return "Setup print characteristics.";
    case command_id::file_exit: return "Exits the application.";
    case command_id::edit_undo: return "Reverses the last operation.";
    case command_id::edit_cut: return "Cuts the selected appointment and puts it on the Clipboard.";
    case command_id::edit_copy: return "Copies the selected appointment and puts it on the Clipboard.";
    case command_id::edit_paste: return "Inserts the Clipboard text as a new appointment.";
    case command_id::edit_delete: return "Deletes the selected appointment.";
    case command_id::edit_clear_all: return "Clears the appointments in the calendar view.";
    case command_id::edit_find: return "Finds the specified text.";
    case command_id::edit_replace: return "Finds the specified text and changes it.";
    case command_id::edit_find_next: return "Finds the next match.";
    case command_id::settings_program: return "Changes program settings.";
    case command_id::settings_calendar: return "Changes calendar attributes.";
    case command_id::settings_fonts: return "Changes the calendar fonts.";
    case command_id::view_previous: return "Displays the previous page.";
    case command_id::view_next: return "Displays the next page.";
    case command_id::view_today: return "Today.";
    case command_id::view_day: return "Displays a day's appointments.";
    case command_id::view_week: return "Displays a week's appointments.";
    case command_id::view_month: return "Displays a month's appointments.";
    case command_id::view_day_selector: return "Pops up the Day Selector.";
    case command_id::view_editor: return "Pops up the Appointment Editor.";
    case command_id::help_contents: return "Displays online help.";
    case command_id::help_using: return "How to use online help.";
    case command_id::help_about: return "Displays application information.";
    default: return nullptr;
    }
}

namespace {
std::size_t bucket_of(int id)
{
    return static_cast<std::size_t>(static_cast<std::uint16_t>(id)) % command_state_table_t::bucket_count;
}
}  // namespace

command_state_c* command_state_table_t::add(int id, bool enabled)
{
    if (command_state_c* me = find(id)) {
        me->enabled = enabled;
        return me;
    }
    auto& bucket = buckets_[bucket_of(id)];
    bucket.push_back({static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(enabled)});
    return &bucket.back();
}

command_state_c* command_state_table_t::find(int id)
{
    for (auto& me : buckets_[bucket_of(id)])
        if (me.id == static_cast<std::uint16_t>(id))
            return &me;
    return nullptr;
}

const command_state_c* command_state_table_t::find(int id) const
{
    return const_cast<command_state_table_t*>(this)->find(id);
}

std::size_t command_state_table_t::size() const
{
    std::size_t n = 0;
    for (const auto& b : buckets_)
        n += b.size();
    return n;
}

std::optional<view_kind> view_of_command(int id)
{
    switch (id) {
    case command_id::view_day: return view_kind::day;
    case command_id::view_week: return view_kind::week;
    case command_id::view_month: return view_kind::month;
    default: return std::nullopt;
    }
}

int command_of_view(std::optional<view_kind> kind)
{
    if (!kind)
        return 0;
    switch (*kind) {
    case view_kind::day: return command_id::view_day;
    case view_kind::week: return command_id::view_week;
    case view_kind::month: return command_id::view_month;
    }
    return 0;
}
