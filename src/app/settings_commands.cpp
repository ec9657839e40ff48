#include "app/settings_commands.h"

#include <QWidget>

#include "app/dialog_runner.h"
#include "model/calendar.h"
#include "platform/view_context.h"

namespace {

std::int16_t flag(bool on)
{
    return on ? 1 : 0;
}

}  // namespace

settings_commands_c::settings_commands_c(view_context_c& frame, config_t& config) : frame_(frame), config_(config) {}

settings_commands_c::~settings_commands_c() = default;

program_settings_t settings_commands_c::program_settings_of(const config_t& c)
{
    return {c.monday_first != 0, c.week_3column != 0, c.hour_24 != 0, c.controlbar != 0, c.statusbar != 0};
}

void settings_commands_c::apply(const program_settings_t& v, config_t& c)
{
    c.monday_first = flag(v.monday_first);
    c.week_3column = flag(v.week_3column);
    c.hour_24 = flag(v.hour_24);
    c.controlbar = flag(v.controlbar);
    c.statusbar = flag(v.statusbar);
}

void settings_commands_c::cm_program_settings()
{
    settings_program_dialog_c dialog(frame_.frame_window(), program_settings_of(config_));
    if (run_dialog(&dialog) != QDialog::Accepted || !dialog.chosen())
        return;
    apply(*dialog.chosen(), config_);
    emit decorations_changed();
    // Only a paint: the views read the settings as they draw, and the day
    // view keeps what the user is typing in its rows.
    frame_.client_window()->update();
}

void settings_commands_c::cm_calendar_settings()
{
    app_book_c* book = frame_.book();
    if (!book)
        return;
    settings_calendar_dialog_c dialog(frame_.frame_window(), {book->title});
    if (run_dialog(&dialog) != QDialog::Accepted || !dialog.chosen())
        return;
    book->set_title(dialog.chosen()->title);
    // Every view draws the title at its top.
    frame_.repaint_view();
}
