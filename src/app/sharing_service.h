// Sharing in the window: refreshes the caches of the open calendar's
// subscriptions when it opens and every 15 minutes while it stays open,
// publishes its own appointments after each successful save, or keeps
// them in step with a collection both ways when it opens, after each save
// and every 5 minutes, as its sharing file says (sync/sharing_settings.h).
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
//
// Keeping in step never touches unsaved work: a sync starts only while the
// calendar has no unsaved changes (one asked for meanwhile is left to the
// save, which syncs), and the helper works on the calendar file as saved.
// When the server changed something, the helper stops its run before it
// would save: it marks nothing as taken in the state and sends nothing,
// and hands the calendar with the server's changes back as a calendar file
// of its own form. The window puts those appointments in place of its own
// only when nothing was edited or saved since the run began (else they are
// dropped and the next run asks again), and saves through its own save,
// with its backup. That save starts the next run, which finds both sides
// equal (agreed by UID and content, as after a lost state), writes them
// into the state as agreed and sends what changed here, a conflict's kept
// copy among them. So the state never marks a change as taken that the
// saved calendar does not hold, and a run cut off anywhere is finished by
// the next one without duplicates: the engine's own rules (sync/two_way.h).
// A run that would delete more than a few events on either side asks
// first; after No nothing changes and the timed runs wait for the next save.
// So they do after a few takes in a row: a change that comes back after
// its save is one the calendar cannot hold as sent, and taking it again
// would only save anew and make more copies.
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
    // Seconds between two runs that keep the calendar in step.
    static constexpr std::time_t sync_seconds = 5 * 60;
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
    // the last refresh began, and syncs when sync_seconds have passed since
    // the last sync began.
    void tick(std::time_t moment);
    // The sharing settings were edited: the subscriptions are refreshed
    // (a new one is included once its cache exists).
    void settings_changed();

    // A run is under way (passwords being read, or the helper running), or
    // one waits.
    bool busy() const { return run_ != nullptr || pending_refresh_ || pending_sync_ || pending_items_.has_value(); }
    // The status bar's text: when the shared calendars were last refreshed
    // and the calendar last synced, and whether the last refresh, publish
    // or sync failed; "" when the calendar shares nothing.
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
    void request_sync();
    void start_next();
    void read_passwords(const std::shared_ptr<run_t>& run, std::size_t next);
    void launch(const std::shared_ptr<run_t>& run);
    void landed(const std::shared_ptr<run_t>& run, const helper_answer_t& answer);
    static void take_answer(run_t& run, const helper_answer_t& answer);
    void apply_refreshes(const run_t& run);
    void report_publish(const run_t& run);
    void apply_sync(const run_t& run);
    // The calendar with the server's changes, put in place of the book's
    // own appointments and saved; false when it cannot be read.
    bool take_server_changes(const run_t& run);
    void sync_failed(const std::string& message);
    void sync_failed_later(const std::string& message);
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
    bool pending_sync_ = false;
    bool allow_deletions_ = false;  // the user agreed to the deletions of the next sync
    bool waits_for_save_ = false;   // timed syncs wait for the next save (deletions refused, changes unsettled)
    std::time_t last_sync_ = 0;     // when the last sync began
    int saves_ = 0;                 // the calendar's saves: a run's answer is for the calendar it read
    // Runs in a row that took the server's changes, since the last save
    // that was not one of theirs.
    static constexpr int takes_max = 3;
    int takes_in_a_row_ = 0;
    bool own_save_ = false;  // the save of a take is under way

    // For the status bar.
    bool has_subscriptions_ = false;
    bool has_publish_ = false;
    bool has_sync_ = false;
    std::time_t synced_ = 0;     // the last sync that settled everything; 0: none yet
    std::string sync_failure_;   // the last sync's message; "" after a success (or none yet)
    std::time_t refreshed_ = 0;  // the oldest of the caches' refreshes; 0: none yet
    bool refresh_failed_ = false;
    std::string publish_failure_;  // the last publish's message; "" after a success (or none yet)
    QString shown_;
    bool message_shown_ = false;  // the status bar's message area holds one of ours
};
