// The two settings dialogs: Program Settings (first weekday, week columns,
// hour display, tool bar and status bar) and Calendar Settings (the title
// of the open calendar, and what it shares: where it is published and the
// remote calendars it subscribes to). Each takes the values it edits and,
// when it ends with OK, gives the edited values back; the caller applies
// them.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/sharing_settings.h"

class QButtonGroup;
class dialog_units_c;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The server the calendar is published to or kept in step with.
inline const sharing_server_t& own_server(const sharing_settings_t& s)
{
    return s.sync.url.empty() ? s.publish : s.sync;
}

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
    // What the calendar shares; none when it cannot share (it has no file
    // yet, or its sharing file does not read): then sharing_note says why.
    std::optional<sharing_settings_t> sharing;
    std::string sharing_note;
    // Passwords typed, by server: [0] the server published to or kept in
    // step with, [1 + i] the i-th
    // subscription's; "" where none was typed (the stored one stays).
    std::vector<std::string> passwords;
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
    void make_room_for_texts(const dialog_units_c& du);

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
    enum : int {
        id_ok = 1,
        id_cancel = 2,
        id_title = 101,
        id_sharing_group = 600,
        id_publish_url = 601,
        id_publish_user = 602,
        id_publish_password = 603,
        id_subscriptions = 604,
        id_add_subscription = 605,
        id_remove_subscription = 606,
        id_sharing_note = 607,
        id_publish_choice = 608,
        id_sync_choice = 609,
        id_help = 998,
    };
    // The columns of the subscriptions' table.
    enum : int { column_name, column_url, column_user, column_password, columns };

    // Takes the edited values before the dialog closes with OK: "" when
    // they are kept (the sharing file written), else the message that
    // refuses them; the dialog then stays open.
    using commit_t = std::function<std::string(const calendar_settings_t&)>;

    settings_calendar_dialog_c(QWidget* parent, const calendar_settings_t& values, commit_t commit = {});

    // The title when OK was pressed (at most 254 bytes; the given title
    // itself when the field was not edited); none before that and after
    // Cancel.
    const std::optional<calendar_settings_t>& chosen() const { return chosen_; }

    QWidget* control(int id) const;
    QLineEdit* title_field() const { return title_; }
    QTableWidget* subscriptions() const { return subscriptions_; }

    // A new row of the subscriptions' table, and the removal of the
    // current one.
    void add_subscription();
    void remove_subscription();
    // Fills the row-th row of the table (made when missing).
    void set_subscription(int row, const subscription_t& sub, const std::string& password = {});

    void accept() override;
    void cm_help();

private:
    void make_sharing_part(const dialog_units_c& du);
    // The values of the controls, or the message that refuses them.
    std::string read_values(calendar_settings_t& values) const;
    std::string cell(int row, int column) const;

    calendar_settings_t given_;
    commit_t commit_;
    QLineEdit* title_;
    QGroupBox* sharing_ = nullptr;
    // Publish, or keep in step: the calendar does one of the two with the
    // server of the fields below.
    QRadioButton* publish_choice_ = nullptr;
    QRadioButton* sync_choice_ = nullptr;
    QLabel* url_label_ = nullptr;
    QLineEdit* publish_url_ = nullptr;
    QLineEdit* publish_user_ = nullptr;
    QLineEdit* publish_password_ = nullptr;
    QTableWidget* subscriptions_ = nullptr;
    QLabel* note_ = nullptr;
    std::optional<calendar_settings_t> chosen_;
};
