// Sharing in the window: refreshes the caches of the open calendar's
// subscriptions when it opens and every 15 minutes while it stays open,
// and publishes its own appointments after each successful save, as its
// sharing file says (sync/sharing_settings.h).
//
// The network runs on a worker thread, never on the window's: a run takes
// plain data (the settings, the passwords read from the secret store, the
// appointments as they were saved), touches only the servers, the cache
// files and the state file, and hands its outcome back to the window's
// thread. There the caches that changed are read anew in place, a new
// subscription's cache is included (which changes the calendar, as
// Include does), and the views are repainted. One run at a time: what is
// asked meanwhile waits for its end. Closing the calendar or the window
// cancels the running request and joins the worker.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sync/sharing.h"

class QWidget;
class calendar_document_c;
class secret_store_c;

class sharing_service_c : public QObject {
    Q_OBJECT
public:
    // Seconds between two refreshes of the subscriptions.
    static constexpr std::time_t refresh_seconds = 15 * 60;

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

    // A run is under way (passwords being read, or the worker running), or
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
    static void work(run_t& run, const std::atomic<bool>& cancel);
    void landed(const std::shared_ptr<run_t>& run);
    void apply_refreshes(const run_t& run);
    void report_publish(const run_t& run);
    void stop_worker();
    void set_status();

    QWidget* window_;
    calendar_document_c& document_;
    secret_store_c& secrets_;

    std::shared_ptr<run_t> run_;  // the run under way
    std::thread worker_;
    std::atomic<bool> cancel_{false};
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
};
