// The Settings commands Program and Calendar: each runs its dialog and, on
// OK, applies what it gives back. The program settings change in memory;
// the settings file gets them by the application's save_settings rules.
// The calendar's sharing settings go to its sharing file as the dialog
// closes, their passwords to the secret store after it.
#pragma once

#include <QObject>
#include <string>

#include "app/config.h"
#include "dialogs/settings_dialogs.h"

class calendar_c;
class calendar_document_c;
class secret_store_c;
class view_context_c;

class settings_commands_c : public QObject {
    Q_OBJECT
public:
    settings_commands_c(view_context_c& frame, config_t& config, calendar_document_c& document,
                        secret_store_c& secrets);
    ~settings_commands_c() override;

    // Program Settings: on OK the five settings change, the tool bar and
    // the status bar follow at once (decorations_changed), the views on
    // their next paint.
    void cm_program_settings();
    // Calendar Settings: on OK the calendar takes the title, which marks
    // it changed, and the views show it; the sharing file is written when
    // its settings changed, and the passwords typed are stored.
    void cm_calendar_settings();

    // The dialog's values for the open calendar: its title and sharing.
    calendar_settings_t calendar_settings_of(const calendar_c& book) const;
    // Writes the sharing settings of values into the sharing file of path
    // when they differ from given (none: not shared). "" or the message.
    static std::string commit_sharing(const std::string& path, const std::optional<sharing_settings_t>& given,
                                      const calendar_settings_t& values);

    // The dialog's values of the settings (a nonzero flag is set), and the
    // settings of the dialog's values (each 0 or 1).
    static program_settings_t program_settings_of(const config_t& config);
    static void apply(const program_settings_t& values, config_t& config);

signals:
    // `controlbar` or `statusbar` may differ from the bars shown.
    void decorations_changed();
    // The calendar's sharing settings or passwords were edited.
    void sharing_changed();

private:
    void store_passwords(const calendar_settings_t& values);

    view_context_c& frame_;
    config_t& config_;
    calendar_document_c& document_;
    secret_store_c& secrets_;
    // Passwords being stored; sharing_changed waits for the last.
    int storing_ = 0;
};
