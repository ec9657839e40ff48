// The Settings commands Program and Calendar: each runs its dialog and, on
// OK, applies what it gives back. The program settings change in memory;
// the settings file gets them by the application's save_settings rules.
#pragma once

#include <QObject>

#include "app/config.h"
#include "dialogs/settings_dialogs.h"

class view_context_c;

class settings_commands_c : public QObject {
    Q_OBJECT
public:
    settings_commands_c(view_context_c& frame, config_t& config);
    ~settings_commands_c() override;

    // Program Settings: on OK the five settings change, the tool bar and
    // the status bar follow at once (decorations_changed), the views on
    // their next paint.
    void cm_program_settings();
    // Calendar Settings: on OK the calendar takes the title, which marks
    // it changed, and the views show it.
    void cm_calendar_settings();

    // The dialog's values of the settings (a nonzero flag is set), and the
    // settings of the dialog's values (each 0 or 1).
    static program_settings_t program_settings_of(const config_t& config);
    static void apply(const program_settings_t& values, config_t& config);

signals:
    // `controlbar` or `statusbar` may differ from the bars shown.
    void decorations_changed();

private:
    view_context_c& frame_;
    config_t& config_;
};
