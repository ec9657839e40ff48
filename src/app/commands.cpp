/*
 * Holds the constant tables that describe the program's commands, and small lookups from a command
 * id to its hint or its view. One table lays out the menus, one binds keys and one orders the tool
 * bar; they refer to each other only through the command id. Each table is built at its first use
 * and handed out by const reference, so all callers share one copy. The router makes its actions
 * from the menu rows alone, so a command needs a row there before a key or a button can reach it.
 */
#include "app/commands.h"

// Nesting is written as a flat sequence: what stands between a popup_begin and its matching
// popup_end belongs to that menu, and the order of the rows is the order on the screen. Transfer
// and Print open and close inside File in this way.
const std::vector<menu_item_t>& menu_items()
{
    using enum command_id;
    using m = menu_item_t;
    // The key text of a row is only shown; the key itself works through accelerators(). Undo, for
    // example, shows "Alt+BkSp" here and is bound as "Alt+Backspace" there, so a changed key has
    // to be changed in both tables. Unused texts are empty strings rather than null, because the
    // menu builder reads the first character of an item's key text. The last field matters only
    // for a popup at the top level.
    static const std::vector<menu_item_t> items = {
        {m::popup_begin, none, "&File", "", false},
        {m::item, file_new, "&New", "Ctrl+N", false},
        {m::item, file_open, "&Open", "Ctrl+O", false},
        {m::item, file_close, "&Close", "", false},
        {m::item, file_save, "&Save", "Ctrl+S", false},
        {m::item, file_save_as, "Save &As", "Ctrl+Shift+S", false},
        {m::separator, none, "", "", false},
        {m::popup_begin, none, "&Transfer", "", false},
        {m::item, file_include, "&Include...", "", false},
        {m::item, file_exclude, "&Exclude...", "", false},
        {m::item, file_import, "I&mport...", "", false},
        {m::item, file_export, "E&xport...", "", false},
        {m::popup_end, none, "", "", false},
        {m::popup_begin, none, "&Print", "", false},
        {m::item, file_preview, "Pre&view...", "", false},
        {m::item, file_print, "&Print...", "", false},
        {m::item, file_print_setup, "&Setup...", "", false},
        {m::popup_end, none, "", "", false},
        {m::separator, none, "", "", false},
        {m::item, file_exit, "E&xit", "Alt+F4", false},
        {m::popup_end, none, "", "", false},

        {m::popup_begin, none, "&Edit", "", false},
        {m::item, edit_undo, "&Undo", "Alt+BkSp", false},
        {m::separator, none, "", "", false},
        {m::item, edit_cut, "Cu&t", "Shift+Del", false},
        {m::item, edit_copy, "&Copy", "Ctrl+Ins", false},
        {m::item, edit_paste, "&Paste", "Shift+Ins", false},
        {m::separator, none, "", "", false},
        {m::item, edit_clear_all, "Clear &All", "Ctrl+Del", false},
        {m::item, edit_delete, "&Delete", "Del", false},
        {m::popup_end, none, "", "", false},

        {m::popup_begin, none, "&Search", "", false},
        {m::item, edit_find, "&Find...", "", false},
        {m::item, edit_replace, "&Replace...", "", false},
        {m::item, edit_find_next, "&Next", "F3", false},
        {m::popup_end, none, "", "", false},

        {m::popup_begin, none, "Se&ttings", "", false},
        {m::item, settings_program, "&Program...", "", false},
        {m::item, settings_calendar, "&Calendar...", "", false},
        {m::item, settings_fonts, "&Fonts...", "", false},
        {m::popup_end, none, "", "", false},

        {m::popup_begin, none, "&View", "", false},
        {m::item, view_previous, "&Previous", "PgUp", false},
        {m::item, view_next, "&Next", "PgDn", false},
        {m::item, view_today, "&Today", "", false},
        {m::separator, none, "", "", false},
        {m::item, view_day, "&Day", "", false},
        {m::item, view_week, "&Week", "", false},
        {m::item, view_month, "&Month", "", false},
        {m::separator, none, "", "", false},
        {m::item, view_day_selector, "Day &Selector...", "", false},
        {m::item, view_editor, "&Appointment Editor...", "", false},
        {m::popup_end, none, "", "", false},

        {m::popup_begin, none, "&Help", "", true},
        {m::item, help_contents, "&Contents", "", false},
        {m::item, help_using, "Using &help", "", false},
        {m::separator, none, "", "", false},
        {m::item, help_about, "&About...", "", false},
        {m::popup_end, none, "", "", false},
    };
    return items;
}

// The router gives each key to its command's action with setShortcut, which replaces an earlier
// one: of two rows for the same command, only the later would hold.
const std::vector<accelerator_t>& accelerators()
{
    using enum command_id;
    // QKeySequence parses these strings, so they must use key names it knows, whatever spelling
    // the menu shows.
    static const std::vector<accelerator_t> keys = {
        {"Shift+Del", edit_cut},
        {"Ctrl+Ins", edit_copy},
        {"Shift+Ins", edit_paste},
        {"Ctrl+Del", edit_clear_all},
        {"Alt+Backspace", edit_undo},
        {"F3", edit_find_next},
        {"PgDown", view_next},
        {"PgUp", view_previous},
        // What every desktop program has today.
        {"Ctrl+N", file_new},
        {"Ctrl+O", file_open},
        {"Ctrl+S", file_save},
        {"Ctrl+Shift+S", file_save_as},
    };
    return keys;
}

// The id none stands for a separator, so the first four entries give three buttons and a gap.
// Every other id must have an item in the menu table, since the tool bar uses its action without a
// null test.
const std::vector<command_id>& tool_bar_buttons()
{
    using enum command_id;
    // The number of an id also selects the button's picture, apart from Week's two-column one, so
    // renumbering the ids would change which pictures are asked for.
    static const std::vector<command_id> buttons = {
        file_exit, file_save,  file_print,        none,        edit_undo, edit_cut,      edit_copy,  edit_paste,
        none,      edit_find,  edit_find_next,    none,        view_day,  view_week,     view_month, view_previous,
        view_next, view_today, view_day_selector, view_editor, none,      help_contents,
    };
    return buttons;
}

// The text becomes the status tip of the command's action. The results are string literals: they
// stay valid for the whole run and must not be freed.
const char* command_hint(command_id id)
{
    using enum command_id;
    switch (id) {
    case file_new: return "Creates a new calendar.";
    case file_open: return "Opens an existing calendar.";
    case file_close: return "Closes this calendar.";
    case file_save: return "Saves the calendar.";
    case file_save_as: return "Saves the calendar with a new name.";
    case file_include: return "Includes another calendar into this one.";
    case file_import: return "Imports into calendar.";
    case file_export: return "Exports the calendar in ASCII format.";
    case file_preview: return "Displays full pages as read-only.";
    case file_print: return "Prints this calendar.";
    case file_print_setup: return "Setup print characteristics.";
    case file_exit: return "Exits the application.";
    case edit_undo: return "Reverses the last operation.";
    case edit_cut: return "Cuts the selected appointment and puts it on the Clipboard.";
    case edit_copy: return "Copies the selected appointment and puts it on the Clipboard.";
    case edit_paste: return "Inserts the Clipboard text as a new appointment.";
    case edit_delete: return "Deletes the selected appointment.";
    case edit_clear_all: return "Clears the appointments in the calendar view.";
    case edit_find: return "Finds the specified text.";
    case edit_replace: return "Finds the specified text and changes it.";
    case edit_find_next: return "Finds the next match.";
    case settings_program: return "Changes program settings.";
    case settings_calendar: return "Changes calendar attributes.";
    case settings_fonts: return "Changes the calendar fonts.";
    case view_previous: return "Displays the previous page.";
    case view_next: return "Displays the next page.";
    case view_today: return "Today.";
    case view_day: return "Displays a day's appointments.";
    case view_week: return "Displays a week's appointments.";
    case view_month: return "Displays a month's appointments.";
    case view_day_selector: return "Pops up the Day Selector.";
    case view_editor: return "Pops up the Appointment Editor.";
    case help_contents: return "Displays online help.";
    case help_using: return "How to use online help.";
    case help_about: return "Displays application information.";
    // Ids without a hint, such as none and file_exclude, end here; the menu builder tests for null
    // and then sets no status tip.
    default: return nullptr;
    }
}

// An empty result means that the command does not choose a view: view_week gives view_kind::week,
// while view_next, which only turns the page, gives nothing.
std::optional<view_kind> view_of_command(command_id id)
{
    using enum command_id;
    switch (id) {
    case view_day: return view_kind::day;
    case view_week: return view_kind::week;
    case view_month: return view_kind::month;
    default: return std::nullopt;
    }
}

// Reverses view_of_command for the three view commands: view_month gives view_kind::month, which
// leads back to view_month. Any other command becomes an empty kind there and comes back as none,
// so its id is lost on the way.
command_id command_of_view(std::optional<view_kind> kind)
{
    using enum command_id;
    if (!kind)
        return none;
    // Without a default case, a compiler that checks switches over enums can report a newly added
    // kind that has no command yet.
    switch (*kind) {
    case view_kind::day: return view_day;
    case view_kind::week: return view_week;
    case view_kind::month: return view_month;
    }
    // Reached only by a value outside the three kinds, such as one cast from an integer; it is
    // answered like an empty kind.
    return none;
}
