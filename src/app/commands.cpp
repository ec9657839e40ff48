/*
 * Holds the fixed data that describes the commands, and the small table of command states kept
 * beside it. The menu, accelerator, tool bar and hint data are independent of one another and
 * joined only by command id, so a new command has to be entered in each place where it should
 * appear. The state table is a hash table with chained buckets: lookups and additions pick the
 * bucket through the same function, and an addition looks for an existing record first. Two
 * further functions translate between view commands and view kinds, in opposite directions.
 */
#include "app/commands.h"

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference and the text pointers, which are string literals.
const std::vector<menu_item_t>& menu_items()
{
    using m = menu_item_t;
    // Order and nesting are the structure: "&Transfer" begins before the popup_end of "&File",
    // which makes it a submenu of File. Each popup_begin needs its own popup_end, or the rows
    // after it would land in the wrong popup. Separators and popup rows carry id 0, which no
    // command has.
    static const std::vector<menu_item_t> items = {
        {m::popup_begin, 0, "&File", "", false},
        {m::item, cm_new, "&New", "Ctrl+N", false},
        {m::item, cm_open, "&Open", "Ctrl+O", false},
        {m::item, cm_close, "&Close", "", false},
        {m::item, cm_save, "&Save", "Ctrl+S", false},
        {m::item, cm_save_as, "Save &As", "Ctrl+Shift+S", false},
        {m::separator, 0, "", "", false},
        {m::popup_begin, 0, "&Transfer", "", false},
        {m::item, cm_include, "&Include...", "", false},
        {m::item, cm_exclude, "&Exclude...", "", false},
        {m::item, cm_import, "I&mport...", "", false},
        {m::item, cm_export, "E&xport...", "", false},
        {m::popup_end, 0, "", "", false},
        {m::popup_begin, 0, "&Print", "", false},
        {m::item, cm_preview, "Pre&view...", "", false},
        {m::item, cm_print, "&Print...", "", false},
        {m::item, cm_print_setup, "&Setup...", "", false},
        {m::popup_end, 0, "", "", false},
        {m::separator, 0, "", "", false},
        {m::item, cm_exit, "E&xit", "Alt+F4", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&Edit", "", false},
        {m::item, cm_undo, "&Undo", "Alt+BkSp", false},
        {m::separator, 0, "", "", false},
        {m::item, cm_cut, "Cu&t", "Shift+Del", false},
        {m::item, cm_copy, "&Copy", "Ctrl+Ins", false},
        {m::item, cm_paste, "&Paste", "Shift+Ins", false},
        {m::separator, 0, "", "", false},
        {m::item, cm_clear_all, "Clear &All", "Ctrl+Del", false},
        {m::item, cm_delete, "&Delete", "Del", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&Search", "", false},
        {m::item, cm_find, "&Find...", "", false},
        {m::item, cm_replace, "&Replace...", "", false},
        {m::item, cm_find_next, "&Next", "F3", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "Se&ttings", "", false},
        {m::item, cm_program_settings, "&Program...", "", false},
        {m::item, cm_calendar_settings, "&Calendar...", "", false},
        {m::item, cm_fonts, "&Fonts...", "", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&View", "", false},
        {m::item, cm_previous, "&Previous", "PgUp", false},
        {m::item, cm_next, "&Next", "PgDn", false},
        {m::item, cm_today, "&Today", "", false},
        {m::separator, 0, "", "", false},
        {m::item, cm_day, "&Day", "", false},
        {m::item, cm_week, "&Week", "", false},
        {m::item, cm_month, "&Month", "", false},
        {m::separator, 0, "", "", false},
        {m::item, cm_day_selector, "Day &Selector...", "", false},
        {m::item, cm_editor, "&Appointment Editor...", "", false},
        {m::popup_end, 0, "", "", false},

        {m::popup_begin, 0, "&Help", "", true},
        {m::item, cm_help_contents, "&Contents", "", false},
        {m::item, cm_help_using, "Using &help", "", false},
        {m::separator, 0, "", "", false},
        {m::item, cm_about, "&About...", "", false},
        {m::popup_end, 0, "", "", false},
    };
    return items;
}

// These sequences are written separately from the key texts of the menu rows, and nothing here
// keeps the two in step. The spelling can differ too: the menu shows "Alt+BkSp" and "PgDn" where
// this table has "Alt+Backspace" and "PgDown". Changing a key therefore means editing both tables.
const std::vector<accelerator_t>& accelerators()
{
    static const std::vector<accelerator_t> keys = {
        {"Shift+Del", cm_cut},
        {"Ctrl+Ins", cm_copy},
        {"Shift+Ins", cm_paste},
        {"Ctrl+Del", cm_clear_all},
        {"Alt+Backspace", cm_undo},
        {"F3", cm_find_next},
        {"PgDown", cm_next},
        {"PgUp", cm_previous},
        // What every desktop program has today.
        {"Ctrl+N", cm_new},
        {"Ctrl+O", cm_open},
        {"Ctrl+S", cm_save},
        {"Ctrl+Shift+S", cm_save_as},
    };
    return keys;
}

const std::vector<int>& tool_bar_buttons()
{
    // The 0 entries can mark gaps because no command id is 0; they split the row into five groups,
    // the last holding only cm_help_contents.
    static const std::vector<int> buttons = {
        cm_exit, cm_save,  cm_print,        0,         cm_undo, cm_cut,           cm_copy,  cm_paste,
        0,       cm_find,  cm_find_next,    0,         cm_day,  cm_week,          cm_month, cm_previous,
        cm_next, cm_today, cm_day_selector, cm_editor, 0,       cm_help_contents,
    };
    return buttons;
}

// The result is a string literal, so it stays valid and must not be freed.
const char* command_hint(int id)
{
    switch (id) {
    case cm_new: return "Creates a new calendar.";
    case cm_open: return "Opens an existing calendar.";
    case cm_close: return "Closes this calendar.";
    case cm_save: return "Saves the calendar.";
    case cm_save_as: return "Saves the calendar with a new name.";
    case cm_include: return "Includes another calendar into this one.";
    case cm_import: return "Imports into calendar.";
    case cm_export: return "Exports the calendar in ASCII format.";
    case cm_preview: return "Displays full pages as read-only.";
    case cm_print: return "Prints this calendar.";
    case cm_print_setup: return "Setup print characteristics.";
    case cm_exit: return "Exits the application.";
    case cm_undo: return "Reverses the last operation.";
    case cm_cut: return "Cuts the selected appointment and puts it on the Clipboard.";
    case cm_copy: return "Copies the selected appointment and puts it on the Clipboard.";
    case cm_paste: return "Inserts the Clipboard text as a new appointment.";
    case cm_delete: return "Deletes the selected appointment.";
    case cm_clear_all: return "Clears the appointments in the calendar view.";
    case cm_find: return "Finds the specified text.";
    case cm_replace: return "Finds the specified text and changes it.";
    case cm_find_next: return "Finds the next match.";
    case cm_program_settings: return "Changes program settings.";
    case cm_calendar_settings: return "Changes calendar attributes.";
    case cm_fonts: return "Changes the calendar fonts.";
    case cm_previous: return "Displays the previous page.";
    case cm_next: return "Displays the next page.";
    case cm_today: return "Today.";
    case cm_day: return "Displays a day's appointments.";
    case cm_week: return "Displays a week's appointments.";
    case cm_month: return "Displays a month's appointments.";
    case cm_day_selector: return "Pops up the Day Selector.";
    case cm_editor: return "Pops up the Appointment Editor.";
    case cm_help_contents: return "Displays online help.";
    case cm_help_using: return "How to use online help.";
    case cm_about: return "Displays application information.";
    // Reached by 0 and by ids without a case, such as cm_exclude; callers have to test for nullptr
    // before using the text.
    default: return nullptr;
    }
}

namespace {
// Narrows the id to 16 bits before the remainder, as the records do, so the index is never
// negative and fits the id stored. For cm_new, 24331 % 111 gives bucket 22. Ids that differ by a
// multiple of 65536 count as the same command.
std::size_t bucket_of(int id)
{
    return static_cast<std::size_t>(static_cast<std::uint16_t>(id)) % menu_table_c::bucket_count;
}
}  // namespace

// The returned pointer refers to an element of a bucket's vector. A later add that puts a new
// record into the same bucket may move the elements, so the pointer should not be kept across
// additions.
menu_enabler_c* menu_table_c::add(int id, bool enabled)
{
    // Looking first keeps one record per id: adding cm_save as true and then as false leaves a
    // single record, with enabled at 0.
    if (menu_enabler_c* me = find(id)) {
        me->enabled = enabled;
        return me;
    }
    auto& bucket = buckets_[bucket_of(id)];
    bucket.push_back({static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(enabled)});
    return &bucket.back();
}

// Searches just the one bucket the id can be in. Different ids may share a bucket, for example 203
// and 314 both fall in 92, so the stored id still has to be compared.
menu_enabler_c* menu_table_c::find(int id)
{
    for (auto& me : buckets_[bucket_of(id)])
        if (me.id == static_cast<std::uint16_t>(id))
            return &me;
    return nullptr;
}

const menu_enabler_c* menu_table_c::find(int id) const
{
    // The other overload changes nothing itself, so dropping const here writes nothing, and the
    // caller still gets a pointer to const.
    return const_cast<menu_table_c*>(this)->find(id);
}

// Adds up the buckets on each call instead of keeping a counter. As add never duplicates an id,
// the sum is the number of distinct commands recorded.
std::size_t menu_table_c::size() const
{
    std::size_t n = 0;
    for (const auto& b : buckets_)
        n += b.size();
    return n;
}

// An empty result also serves as the test that an id is not a view command.
std::optional<view_kind> view_of_command(int id)
{
    switch (id) {
    case cm_day: return view_kind::day;
    case cm_week: return view_kind::week;
    case cm_month: return view_kind::month;
    default: return std::nullopt;
    }
}

// Inverse of view_of_command for the three views; a new view kind needs a case in both.
int command_of_view(std::optional<view_kind> kind)
{
    if (!kind)
        return 0;
    switch (*kind) {
    case view_kind::day: return cm_day;
    case view_kind::week: return cm_week;
    case view_kind::month: return cm_month;
    }
    // Reached only if the value is none of the listed kinds; it then gives the same 0 as no view.
    return 0;
}
