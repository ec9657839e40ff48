// The main frame: the program's only top-level window. It holds the date
// the views show, the view host, the view font and the printer, and owns
// the pieces it is made of: the calendar document, the commands and those
// that work on the calendar as a whole, the clock service and the status
// bar. It is what the views and dialogs know as their view_context_c.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "app/calendar_document.h"
#include "app/clock_service.h"
#include "app/command_router.h"
#include "app/config.h"
#include "app/edit_commands.h"
#include "app/settings_commands.h"
#include "app/status_bar.h"
#include "app/transfer_commands.h"
#include "platform/view_context.h"

class QPrinter;
class appointment_c;
class day_selector_c;
class application_c;
class print_commands_c;
class secret_store_c;
class sharing_service_c;
class view_host_c;

class main_window_c : public QMainWindow, public view_context_c {
    Q_OBJECT
public:
    main_window_c(application_c& app, const QString& title, view_host_c* client);
    ~main_window_c() override;

    // Set-up before the window is first shown: command states, the
    // calendar of `appfile`, placement, the clock.
    void setup();

    application_c& app() { return app_; }
    config_t& config();
    view_host_c* view_host() const { return view_host_; }

    // The pieces of the frame.
    calendar_document_c& document() { return *document_; }
    command_router_c& router() { return *router_; }
    clock_service_c& clock_service() { return *clock_; }
    status_bar_c& status_bar() { return *status_; }
    edit_commands_c& edit_commands() { return *edit_; }
    transfer_commands_c& transfer_commands() { return *transfer_; }

    // A file named on the command line (dravix FILE, also handed over by a
    // later start): a calendar is opened as Open does; a text or iCalendar
    // file (.txt, .ics) is imported into the open calendar after asking,
    // and without a calendar the user is told what to do.
    void open_named_file(const std::string& path);
    static bool is_import_file(const std::string& path);
    settings_commands_c& settings_commands() { return *settings_; }
    sharing_service_c& sharing() { return *sharing_; }
    secret_store_c& secrets() { return *secrets_; }

    // What the views and dialogs see of the frame (platform/view_context.h).
    calendar_c* book() const override { return document_->book(); }
    std::time_t current_date() const override { return current_date_; }
    void set_current_date(std::time_t date) override { current_date_ = date; }
    void repaint_view() override;
    const QFont& view_font() const override { return view_font_; }
    bool hour_24() const override;
    bool monday_first() const override;
    bool week_3column() const override;
    const QPixmap* status_icon(int id) const override;
    void view_shown(view_kind kind) override;
    void open_editor(std::time_t date) override;
    void register_book_window(QWidget* window, std::function<void()> close = {}) override;
    QString program_name() const override;
    QWidget* frame_window() override { return this; }
    QWidget* client_window() override { return centralWidget(); }

    // Commands: every menu item, accelerator and tool bar button ends in
    // dispatch (see command_router_c).
    void dispatch(command_id id) { router_->dispatch(id); }
    QAction* command_action(command_id id) const { return router_->command_action(id); }
    bool command_enabled(command_id id) const { return router_->command_enabled(id); }
    void update_command_states() { router_->update_command_states(); }
    void set_command_state(command_id id, bool enabled) { router_->set_command_state(id, enabled); }

    // Makes or removes the tool bar and the status bar as the settings say.
    void update_decorations();
    void update_caption();
    // The caption for a moment, a shown view and the minimised state.
    static QString caption_text(const QString& name, std::time_t when, command_id view, bool minimized);
    // The status bar's message area; nothing without a status bar.
    void set_status_text(const QString& text);

    // The open Day Selector (command 307), or none.
    day_selector_c* day_selector() const { return day_selector_; }
    // What the Day Selector tells the frame: a picked day (what 0) or its
    // closing (what 1).
    void day_selector_message(int what, std::time_t date);

    // Closes the windows registered with register_book_window.
    void close_book_windows();

    // The printer object, made on first use.
    QPrinter* printer() const;

    // The view font made from the font settings.
    static QFont make_view_font(const config_t& config);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    // Where a window saved at `at` goes: there when its caption is on some
    // screen, else the top left of the primary screen.
    static QPoint reachable_position(QPoint at);
    // Pixels inside the frame's top left corner that must be on a screen
    // for the caption to be grabbed.
    static constexpr int caption_grip = 8;

private:
    void place_from_settings();
    command_facts_t command_facts() const;
    void load_status_icons();
    void connect_document();
    void add_command_handlers();
    void connect_clock();
    void connect_sharing();

    void show_view_command(command_id id);
    void cm_step(int direction);
    void show_today();
    void toggle_day_selector();
    void cm_exit_app();
    void cm_choose_font();
    void cm_show_about();
    void follow_day_change(std::time_t moment, const local_day_t& ended);
    void show_notice(appointment_c* appointment, std::time_t notice_time);
    std::time_t earliest_open_notice() const;

    application_c& app_;
    view_host_c* view_host_;
    std::time_t current_date_ = 0;
    bool positions_tracked_ = false;
    bool exiting_ = false;
    QFont view_font_;
    QPixmap icon_closed_;
    QPixmap icon_high_;
    QPixmap icon_recurring_;
    mutable std::unique_ptr<QPrinter> printer_;
    day_selector_c* day_selector_ = nullptr;

    struct book_window_t {
        QPointer<QWidget> window;
        std::function<void()> close;
    };
    std::vector<book_window_t> book_windows_;

    std::unique_ptr<calendar_document_c> document_;
    std::unique_ptr<command_router_c> router_;
    std::unique_ptr<edit_commands_c> edit_;
    std::unique_ptr<transfer_commands_c> transfer_;
    std::unique_ptr<settings_commands_c> settings_;
    std::unique_ptr<clock_service_c> clock_;
    std::unique_ptr<status_bar_c> status_;
    std::unique_ptr<print_commands_c> print_;
    std::unique_ptr<secret_store_c> secrets_;
    std::unique_ptr<sharing_service_c> sharing_;
};
