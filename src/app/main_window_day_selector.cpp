// The frame's side of the Day Selector: the toggle of command 307 and what
// the selector tells the frame.
#include <QAction>

#include "app/main_window.h"
#include "views/day_selector.h"

void main_window_c::toggle_day_selector()
{
    if (day_selector_) {
        // Closed by the frame itself: the selector reports nothing back.
        day_selector_->dismiss();
        day_selector_->deleteLater();
        day_selector_ = nullptr;
    } else {
        auto* selector = new day_selector_c(this, current_date(), config().monday_first == 0);
        connect(selector, &day_selector_c::day_picked, this,
                [this](std::time_t date) { day_selector_message(0, date); });
        connect(selector, &day_selector_c::closing, this, [this](std::time_t date) { day_selector_message(1, date); });
        day_selector_ = selector;
        selector->show();
    }
    update_command_states();
}

void main_window_c::day_selector_message(int what, std::time_t date)
{
    if (what != 1) {
        set_current_date(date);
        repaint_view();
        return;
    }
    if (day_selector_) {
        // The selector's own close handling is still running: it goes once
        // that has returned.
        day_selector_->deleteLater();
        day_selector_ = nullptr;
    }
    update_command_states();
}
