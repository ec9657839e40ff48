// The frame's Appointment Editor: made on first use, kept with the frame and
// opened on a date.
#include "app/main_window.h"
#include "dialogs/appointment_editor.h"

namespace {

// Set while the editor is on the frame's list of windows that refer to the
// book; the frame empties that list when it closes them.
constexpr const char* registered_property = "book_window_registered";

}  // namespace

void main_window_c::open_editor(std::time_t date)
{
    // The editor edits a book: without one there is nothing to open.
    if (!book())
        return;
    auto* editor = findChild<appointment_editor_c*>(QString(), Qt::FindDirectChildrenOnly);
    if (!editor)
        editor = new appointment_editor_c(this, date);
    // An open editor keeps the date it shows.
    if (editor->is_open())
        return;
    editor->set_book(book());
    editor->set_date(date);
    editor->set_change_notifier([this] { repaint_view(); });
    if (!editor->property(registered_property).toBool()) {
        editor->setProperty(registered_property, true);
        register_book_window(editor, [editor] {
            editor->setProperty(registered_property, false);
            editor->close_window();
        });
    }
    editor->open_window();
}
