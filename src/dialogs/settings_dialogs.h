// The two settings dialogs: Program Settings (first weekday, week columns,
// hour display, tool bar and status bar) and Calendar Settings (the title
// of the open calendar). Each takes the values it edits and, when it ends
// with OK, gives the edited values back; the caller applies them.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The program settings the dialog edits.
struct program_settings_t {
    bool monday_first = true;
    bool week_3column = false;
    bool hour_24 = true;
    bool controlbar = true;
    bool statusbar = true;

    bool operator==(const program_settings_t&) const = default;
};

// The calendar settings the dialog edits: the title, as the book holds it
// (bytes, UTF-8 when typed here).
struct calendar_settings_t {
    std::string title;

    bool operator==(const calendar_settings_t&) const = default;
};

class settings_program_dialog_c : public QDialog {
    Q_OBJECT
public:
    // Control ids of the dialog.
    enum : int {
        id_ok = 1,
        id_cancel = 2,
        id_decorations = 201,
        id_tool_bar = 202,
        id_status_bar = 203,
        id_weekday_group = 300,
        id_monday = 301,
        id_sunday = 302,
        id_hour_group = 401,
        id_12_hour = 402,
        id_24_hour = 403,
        id_week_group = 501,
        id_2_column = 502,
        id_3_column = 503,
        id_help = 998,
    };

    settings_program_dialog_c(QWidget* parent, const program_settings_t& values);

    // The values of the controls when OK was pressed; none before that and
    // after Cancel.
    const std::optional<program_settings_t>& chosen() const { return chosen_; }

    // A control by its id, or nullptr.
    QWidget* control(int id) const;

    void accept() override;
    void cm_help();

private:
    QButtonGroup* weekday_;
    QButtonGroup* week_;
    QButtonGroup* hour_;
    QCheckBox* tool_bar_;
    QCheckBox* status_bar_;
    std::optional<program_settings_t> chosen_;
};

class settings_calendar_dialog_c : public QDialog {
    Q_OBJECT
public:
    enum : int { id_ok = 1, id_cancel = 2, id_title = 101, id_help = 998 };

    settings_calendar_dialog_c(QWidget* parent, const calendar_settings_t& values);

    // The title when OK was pressed (at most 254 bytes; the given title
    // itself when the field was not edited); none before that and after
    // Cancel.
    const std::optional<calendar_settings_t>& chosen() const { return chosen_; }

    QWidget* control(int id) const;
    QLineEdit* title_field() const { return title_; }

    void accept() override;
    void cm_help();

private:
    calendar_settings_t given_;
    QLineEdit* title_;
    std::optional<calendar_settings_t> chosen_;
};
