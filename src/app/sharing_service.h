// Sharing in the window: refreshes the caches of the open calendar's
// subscriptions when it opens and every 15 minutes while it stays open,
// and publishes its own appointments after each successful save, as its
// sharing file says (sync/sharing_settings.h).
//
// The network and the reading of what servers send run in the helper
// process (app/helper_process.h), never in the window: a run hands it the
// passwords read from the secret store and the appointments as they were
// saved, it touches only the servers, the cache files and the state file,
// and answers with its outcome. The window then reads the caches that
// changed anew in place (calendar files of its own form), includes a new
// subscription's cache (which changes the calendar, as Include does), and
// repaints the views. A helper that crashes, hangs or answers nonsense is
// a failed refresh or publish; the window and its unsaved work go on. One
// run at a time: what is asked meanwhile waits for its end. Closing the
// calendar or the window stops the running helper.
#pragma once

#include <QObject>
#include <QString>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/helper_process.h"
#include "sync/sharing.h"

class QWidget;
class calendar_document_c;
class secret_store_c;

class sharing_service_c : public QObject {
    Q_OBJECT
public:
    // Seconds between two refreshes of the subscriptions.
    static constexpr std::time_t refresh_seconds = 15 * 60;
    // The longest a helper may run: every request it makes has its own
    // bound (net/http_client.h), this one stops a helper that hangs.
    static constexpr int helper_bound_ms = 10 * 60 * 1000;

    // `window` parents the message of a failed publish.
    sharing_service_c(QWidget* window, calendar_document_c& document, secret_store_c& secrets);
    ~sharing_service_c() override;

    // The document's moments.
    void calendar_opened();
    void calendar_saved();
    void calendar_closing();
    // The clock's tick: refreshes when refresh_seconds have passed since
    // the last refresh began.
    void tick(std::time_t moment);
    // The sharing settings were edited: the subscriptions are refreshed
    // (a new one is included once its cache exists).
    void settings_changed();

    // A run is under way (passwords being read, or the helper running), or
    // one waits.
    bool busy() const { return run_ != nullptr || pending_refresh_ || pending_items_.has_value(); }
    // The status bar's text: when the shared calendars were last refreshed,
    // and whether the last refresh or publish failed; "" when the calendar
    // shares nothing.
    QString status_text() const;

signals:
    void status_changed(const QString& text);
    // Included calendars are about to be replaced: windows that refer to
    // their appointments must close.
    void book_windows_closing();
    // What the views show changed.
    void view_changed();
    // A message for the status bar's message area.
    void status_message(const QString& text);

private:
    struct run_t;

    // The calendar's file, when it has one to share from; else "".
    std::string shared_path() const;
    void request_refresh();
    void start_next();
    void read_passwords(const std::shared_ptr<run_t>& run, std::size_t next);
    void launch(const std::shared_ptr<run_t>& run);
    void landed(const std::shared_ptr<run_t>& run, const helper_answer_t& answer);
    static void take_answer(run_t& run, const helper_answer_t& answer);
    void apply_refreshes(const run_t& run);
    void report_publish(const run_t& run);
    void stop_helper();
    void set_status();
    void show_message(const QString& text);

    QWidget* window_;
    calendar_document_c& document_;
    secret_store_c& secrets_;

    std::shared_ptr<run_t> run_;  // the run under way
    helper_process_c helper_;
    bool pending_refresh_ = false;
    std::optional<std::vector<publish_item_t>> pending_items_;
    std::time_t last_refresh_ = 0;  // when the last refresh began

    // For the status bar.
    bool has_subscriptions_ = false;
    bool has_publish_ = false;
    std::time_t refreshed_ = 0;  // the oldest of the caches' refreshes; 0: none yet
    bool refresh_failed_ = false;
    std::string publish_failure_;  // the last publish's message; "" after a success (or none yet)
    QString shown_;
    bool message_shown_ = false;  // the status bar's message area holds one of ours
};
