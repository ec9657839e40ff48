#include "app/sharing_service.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "app/calendar_document.h"
#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "net/http_client.h"
#include "platform/message_box.h"
#include "platform/secret_store.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"
#include "sync/two_way.h"

// What one run takes and what its helper answered.
struct sharing_service_c::run_t {
    std::string path;  // the calendar's file
    sharing_settings_t settings;
    bool refresh = false;
    std::optional<std::vector<publish_item_t>> items;  // to publish
    bool sync = false;
    bool allow_deletions = false;
    const calendar_c* book = nullptr;       // the calendar synced, as saved
    int saves = 0;                          // the saves before the run began
    std::unique_ptr<QTemporaryDir> folder;  // where the helper puts the server's changes

    // The passwords by secret store key, read before the helper starts;
    // a key without one goes to the server with ~/.netrc.
    std::vector<std::pair<QString, const sharing_server_t*>> servers;
    std::map<QString, std::string> passwords;

    struct refreshed_t {
        std::string name;
        int result = 0;
        bool changed = false;
        std::string message;
    };
    std::vector<refreshed_t> refreshed;
    int publish_result = 0;
    publish_outcome_t published;
    std::string state_error;
    sharing_state_t state;

    struct synced_t {
        bool answered = false;
        int result = -1;
        bool taken = false;  // the result file holds the calendar with the server's changes
        std::string step, message;
        int from_server = 0, to_server = 0, conflicts = 0, deleted_here = 0, deleted_there = 0, failed = 0;
        bool login_refused = false;
    } synced;
    QString result() const { return folder->filePath(QStringLiteral("synced.dvx")); }
};

namespace {

// A refresh's message for the status bar: its first line, then the events
// it left out, each named ("... without 2 events: A; B").
QString one_line(const std::string& message)
{
    QStringList lines = QString::fromStdString(message).split(QLatin1Char('\n'));
    const QString first = lines.takeFirst();
    return lines.isEmpty() ? first : first + QLatin1Char(' ') + lines.join(QStringLiteral("; "));
}

QString clock_of(std::time_t t)
{
    const std::tm f = local_fields(t);
    return QString::asprintf("%02d:%02d", f.tm_hour, f.tm_min);
}

// The status bar speaks for the stalest copy: the oldest last refresh of
// the subscriptions, 0 when one was never refreshed.
std::time_t oldest_refresh(const sharing_settings_t& settings, const sharing_state_t& state)
{
    std::optional<std::time_t> oldest;
    for (const subscription_t& sub : settings.subscriptions) {
        const auto it = state.subscriptions.find(sub.name);
        const std::time_t t = it == state.subscriptions.end() ? 0 : it->second.refreshed;
        oldest = oldest ? std::min(*oldest, t) : t;
    }
    return oldest.value_or(0);
}

QString day_and_clock_of(std::time_t t)
{
    const std::tm f = local_fields(t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour,
                             f.tm_min);
}

QString counted(int n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

int count_of(const std::string& value)
{
    try {
        return std::clamp(std::stoi(value), 0, 1 << 24);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

sharing_service_c::sharing_service_c(QWidget* window, calendar_document_c& document, secret_store_c& secrets)
    : window_(window), document_(document), secrets_(secrets)
{
}

sharing_service_c::~sharing_service_c() = default;

std::string sharing_service_c::shared_path() const
{
    return document_.can_save_silently() ? document_.calendar_dialog_data().file_name : std::string();
}

void sharing_service_c::calendar_opened()
{
    refreshed_ = 0;
    refresh_failed_ = false;
    publish_failure_.clear();
    sync_failure_.clear();
    synced_ = 0;
    takes_in_a_row_ = 0;
    waits_for_save_ = allow_deletions_ = false;
    const std::string path = shared_path();
    sharing_settings_t settings;
    std::string error;
    has_subscriptions_ = has_publish_ = has_sync_ = false;
    if (!path.empty() && read_sharing_settings(path, settings, error) == 0) {
        has_subscriptions_ = !settings.subscriptions.empty();
        has_publish_ = !settings.publish.url.empty();
        has_sync_ = !settings.sync.url.empty();
        // Offline the status bar still says how old the caches are.
        sharing_state_t state;
        read_sharing_state(path, state);
        refreshed_ = oldest_refresh(settings, state);
    } else if (!path.empty()) {
        show_message(QString::fromStdString(error));
    }
    set_status();
    request_refresh();
    request_sync();
}

void sharing_service_c::settings_changed()
{
    const std::string path = shared_path();
    sharing_settings_t settings;
    std::string error;
    if (!path.empty() && read_sharing_settings(path, settings, error) == 0) {
        has_subscriptions_ = !settings.subscriptions.empty();
        has_publish_ = !settings.publish.url.empty();
        has_sync_ = !settings.sync.url.empty();
    }
    set_status();
    request_refresh();
    request_sync();
}

void sharing_service_c::request_sync()
{
    if (!has_sync_ || shared_path().empty())
        return;
    last_sync_ = now();
    pending_sync_ = true;
    start_next();
}

void sharing_service_c::request_refresh()
{
    if (shared_path().empty())
        return;
    last_refresh_ = now();
    pending_refresh_ = true;
    start_next();
}

void sharing_service_c::tick(std::time_t moment)
{
    if (has_subscriptions_ && !shared_path().empty() && moment - last_refresh_ >= refresh_seconds)
        request_refresh();
    if (has_sync_ && !waits_for_save_ && moment - last_sync_ >= sync_seconds)
        request_sync();
}

void sharing_service_c::calendar_saved()
{
    const std::string path = shared_path();
    const calendar_c* book = document_.book();
    if (path.empty() || !book)
        return;
    ++saves_;
    if (!own_save_)
        takes_in_a_row_ = 0;
    sharing_settings_t settings;
    std::string error;
    if (read_sharing_settings(path, settings, error) != 0) {
        show_message(QString::fromStdString(error));
        return;
    }
    has_publish_ = !settings.publish.url.empty();
    has_sync_ = !settings.sync.url.empty();
    if (has_sync_) {
        waits_for_save_ = false;
        request_sync();
    }
    if (!has_publish_)
        return;
    // The appointments as they were saved: what is edited after the save
    // waits for the next one.
    pending_items_ = publish_items_of(*book);
    start_next();
}

void sharing_service_c::calendar_closing()
{
    stop_helper();
    pending_refresh_ = pending_sync_ = false;
    pending_items_.reset();
    has_subscriptions_ = has_publish_ = has_sync_ = false;
    set_status();
    // What went wrong with this calendar's sharing is not the next one's.
    if (message_shown_)
        emit status_message(QString());
    message_shown_ = false;
}

void sharing_service_c::stop_helper()
{
    helper_.cancel();
    // A run reading its passwords ends here too: its callbacks find it gone.
    run_.reset();
}

void sharing_service_c::show_message(const QString& text)
{
    message_shown_ = true;
    emit status_message(text);
}

void sharing_service_c::start_next()
{
    if (run_ || (!pending_refresh_ && !pending_items_ && !pending_sync_))
        return;
    const std::string path = shared_path();
    if (path.empty()) {
        pending_refresh_ = pending_sync_ = false;
        pending_items_.reset();
        return;
    }
    auto run = std::make_shared<run_t>();
    run->path = path;
    std::string error;
    if (read_sharing_settings(path, run->settings, error) != 0) {
        pending_refresh_ = pending_sync_ = false;
        pending_items_.reset();
        show_message(QString::fromStdString(error));
        return;
    }
    run->refresh = pending_refresh_ && !run->settings.subscriptions.empty();
    if (pending_items_ && !run->settings.publish.url.empty())
        run->items = std::move(pending_items_);
    // Only the calendar as saved is synced: with unsaved changes the sync
    // waits for the save, which syncs.
    const calendar_c* book = document_.book();
    // The deletions agreed to are those of the run asked about, not of a
    // later one.
    const bool deletions_agreed = pending_sync_ && std::exchange(allow_deletions_, false);
    if (pending_sync_ && !run->settings.sync.url.empty() && book && book->readonly)
        sync_failed_later(
            "Cannot keep the calendar in step: it is read-only, so the server's changes cannot be saved.");
    else if (pending_sync_ && !run->settings.sync.url.empty() && book && !book->is_changed()) {
        run->sync = true;
        run->allow_deletions = deletions_agreed;
        run->book = book;
        run->saves = saves_;
        run->folder = std::make_unique<QTemporaryDir>();
        if (!run->folder->isValid()) {
            run->sync = false;
            sync_failed_later("Cannot keep the calendar in step: cannot make a temporary folder: " +
                              run->folder->errorString().toStdString() + ".");
        }
    }
    pending_refresh_ = pending_sync_ = false;
    pending_items_.reset();
    if (!run->refresh && !run->items && !run->sync)
        return;
    const auto add_server = [&run](const sharing_server_t& server) {
        if (server.user.empty())
            return;
        run->servers.emplace_back(secret_store_c::key_of(server.url, server.user), &server);
    };
    if (run->items)
        add_server(run->settings.publish);
    if (run->sync)
        add_server(run->settings.sync);
    if (run->refresh)
        for (const subscription_t& sub : run->settings.subscriptions)
            add_server(sub.server);
    run_ = run;
    read_passwords(run, 0);
}

void sharing_service_c::read_passwords(const std::shared_ptr<run_t>& run, std::size_t next)
{
    while (next < run->servers.size() && run->passwords.count(run->servers[next].first) > 0)
        ++next;
    if (next >= run->servers.size()) {
        launch(run);
        return;
    }
    const sharing_server_t& server = *run->servers[next].second;
    std::weak_ptr<run_t> weak = run;
    secrets_.read(server.url, server.user, [this, weak, next](const secret_result_t& r) {
        const auto alive = weak.lock();
        if (!alive || alive != run_)
            return;  // cancelled meanwhile
        // Not found, or no store: ~/.netrc may still know the password.
        alive->passwords[alive->servers[next].first] = r.status == secret_status::ok ? r.password : std::string();
        read_passwords(alive, next + 1);
    });
}

void sharing_service_c::launch(const std::shared_ptr<run_t>& run)
{
    std::string request;
    helper_process_c::add(request, "now", std::to_string(now()));
    if (run->refresh)
        helper_process_c::add(request, "refresh", "1");
    if (run->items)
        helper_process_c::add(request, "publish", "1");
    if (run->sync) {
        helper_process_c::add(request, "sync", "1");
        helper_process_c::add(request, "result", run->result().toStdString());
        if (run->allow_deletions)
            helper_process_c::add(request, "allow-deletions", "1");
    }
    for (const auto& [key, server] : run->servers) {
        const std::string& password = run->passwords[key];
        if (password.empty())
            continue;
        helper_process_c::add(request, "url", server->url);
        helper_process_c::add(request, "user", server->user);
        helper_process_c::add(request, "password", password);
    }
    if (run->items) {
        for (const publish_item_t& item : *run->items) {
            helper_process_c::add(request, "uid", item.uid);
            helper_process_c::add(request, "ical", item.ical);
        }
    }
    request += "end\n";
    std::weak_ptr<run_t> weak = run;
    helper_.start({QStringLiteral("share"), QString::fromStdString(run->path)}, request, helper_bound_ms,
                  [this, weak](const helper_answer_t& answer) {
                      if (const auto r = weak.lock())
                          landed(r, answer);
                  });
}

void sharing_service_c::take_answer(run_t& run, const helper_answer_t& answer)
{
    const std::string error = answer.answered ? answer.value("error") : answer.failure.toStdString();
    if (!error.empty()) {
        // The helper's own fault, or a sharing file it could not read:
        // nothing of the run was done. One message says so.
        std::string message = "Cannot refresh the shared calendars: " + error + ".";
        if (run.refresh)
            for (const subscription_t& sub : run.settings.subscriptions)
                run.refreshed.push_back({sub.name, -1, false, std::exchange(message, std::string())});
        if (run.items) {
            run.publish_result = -1;
            run.published.message = "Cannot publish the calendar: " + error + ".";
        }
        if (run.sync)
            run.synced.message = "Cannot keep the calendar in step: " + error + ".";
        return;
    }
    const auto subscribed = [&run](const std::string& name) {
        for (const subscription_t& sub : run.settings.subscriptions)
            if (sub.name == name)
                return true;
        return false;
    };
    run_t::refreshed_t* r = nullptr;
    for (const auto& [key, value] : answer.lines) {
        if (key == "subscription") {
            // Only a cache the window asked for is read.
            r = nullptr;
            if (subscribed(value)) {
                run.refreshed.push_back({value, 0, false, {}});
                r = &run.refreshed.back();
            }
        } else if (key == "result" && r) {
            r->result = value == "0" ? 0 : -1;
        } else if (key == "changed" && r) {
            r->changed = value == "1";
        } else if (key == "message" && r) {
            r->message = value;
        } else if (key == "publish-result") {
            run.publish_result = value == "0" ? 0 : -1;
        } else if (key == "publish-login-refused") {
            run.published.login_refused = value == "1";
        } else if (key == "publish-message") {
            run.published.message = value;
        } else if (key == "state-error") {
            run.state_error = value;
        } else if (key == "sync-result") {
            run.synced.answered = true;
            run.synced.result = value == "0" ? 0 : -1;
        } else if (key == "sync-taken") {
            run.synced.taken = value == "1";
        } else if (key == "sync-step") {
            run.synced.step = value;
        } else if (key == "sync-message") {
            run.synced.message = value;
        } else if (key == "sync-login-refused") {
            run.synced.login_refused = value == "1";
        } else if (key == "sync-from-server") {
            run.synced.from_server = count_of(value);
        } else if (key == "sync-to-server") {
            run.synced.to_server = count_of(value);
        } else if (key == "sync-conflicts") {
            run.synced.conflicts = count_of(value);
        } else if (key == "sync-deleted-here") {
            run.synced.deleted_here = count_of(value);
        } else if (key == "sync-deleted-there") {
            run.synced.deleted_there = count_of(value);
        } else if (key == "sync-failed") {
            run.synced.failed = count_of(value);
        }
    }
    // A publish asked for and not answered did not happen.
    if (run.items && answer.value("publish-result").empty() && run.publish_result == 0)
        run.publish_result = -1;
}

void sharing_service_c::landed(const std::shared_ptr<run_t>& run, const helper_answer_t& answer)
{
    if (run != run_)
        return;  // a run of a calendar closed meanwhile
    run_.reset();
    if (run->path == shared_path()) {
        take_answer(*run, answer);
        // The state as the helper left it: when each cache was refreshed.
        read_sharing_state(run->path, run->state);
        apply_refreshes(*run);
        report_publish(*run);
        apply_sync(*run);
        if (!run->state_error.empty())
            show_message(QString::fromStdString(run->state_error));
        set_status();
    }
    start_next();
}

void sharing_service_c::apply_refreshes(const run_t& run)
{
    if (!run.refresh)
        return;
    calendar_c* book = document_.book();
    if (!book)
        return;
    // The caches lie beside the calendar, as its read found them.
    const include_base_t beside(run.path);
    bool failed = false;
    std::vector<std::string> replaced;
    QStringList messages;
    for (const run_t::refreshed_t& r : run.refreshed) {
        failed = failed || r.result != 0;
        // A failure, or events the new cache leaves out.
        if (!r.message.empty())
            messages << one_line(r.message);
        if (r.result == 0 && r.changed && book->find_included(subscription_include_name(r.name)))
            replaced.push_back(r.name);
    }
    refresh_failed_ = failed || run.refreshed.size() < run.settings.subscriptions.size();
    // Which calendar and why (the event that could not be read, say): the
    // status bar's "refresh failed" alone would not tell.
    if (!messages.isEmpty())
        show_message(messages.join(QLatin1Char(' ')));
    refreshed_ = oldest_refresh(run.settings, run.state);

    bool shown_changed = false;
    if (!replaced.empty()) {
        // Open notices and the editor may point into the books replaced.
        emit book_windows_closing();
        for (const std::string& name : replaced) {
            const std::string include = subscription_include_name(name);
            auto fresh = std::make_unique<calendar_c>(true);
            // A cache that does not read keeps the calendar as it was.
            if (read_included_book(include, *fresh) == 0 && book->replace_included(include, std::move(fresh)) == 0)
                shown_changed = true;
        }
    }
    // A new subscription's cache joins the include list once it exists.
    calendar_file_id_t own;
    const bool has_id = calendar_file_id(run.path, own);
    for (const subscription_t& sub : run.settings.subscriptions) {
        const std::string include = subscription_include_name(sub.name);
        calendar_file_id_t id;
        if (book->find_included(include) || !included_file_id(include, id))
            continue;
        if (include_book(*book, include, has_id ? &own : nullptr) == 0)
            shown_changed = true;
        else
            show_message(QStringLiteral("Cannot include %1: %2")
                             .arg(QString::fromStdString(subscription_cache_path(sub.name)),
                                  QString::fromStdString(book->error_text())));
    }
    if (shown_changed)
        emit view_changed();
}

void sharing_service_c::report_publish(const run_t& run)
{
    if (!run.items)
        return;
    if (run.publish_result == 0) {
        publish_failure_.clear();
        // Events put back over another program's change: said, not asked.
        if (!run.published.message.empty())
            show_message(QString::fromStdString(run.published.message));
        return;
    }
    const std::string& message = run.published.message;
    // One box when publishing begins to fail; while it goes on failing
    // (the count of changes that wait grows) only the status bar says so.
    const bool again = !publish_failure_.empty();
    publish_failure_ = message.empty() ? std::string("The calendar could not be published.") : message;
    if (again)
        show_message(QString::fromStdString(publish_failure_));
    else
        message_box(window_, QString::fromStdString(publish_failure_), mb_icon::warning, mb_buttons::ok);
}

void sharing_service_c::sync_failed_later(const std::string& message)
{
    // Not while a run is being set up: the box's events could start another.
    QMetaObject::invokeMethod(
        this, [this, message] { sync_failed(message); }, Qt::QueuedConnection);
}

void sharing_service_c::sync_failed(const std::string& message)
{
    // One box when syncing begins to fail, as for publishing.
    const bool again = !sync_failure_.empty();
    sync_failure_ = message;
    if (again)
        show_message(QString::fromStdString(message));
    else
        message_box(window_, QString::fromStdString(message), mb_icon::warning, mb_buttons::ok);
}

void sharing_service_c::apply_sync(const run_t& run)
{
    if (!run.sync)
        return;
    const run_t::synced_t& s = run.synced;
    const QString host = QString::fromStdString(http_host_of(run.settings.sync.url));
    if (!s.answered) {
        sync_failed(s.message.empty() ? "Cannot keep the calendar in step: the helper gave no answer." : s.message);
        return;
    }
    if (s.step == "deletions") {
        const QString question =
            QStringLiteral(
                "Keeping this calendar in step with %1 would delete %2 here and %3 on the server at "
                "once.\nDelete them?\n\nIf an older copy of the calendar was put back or the server "
                "calendar was emptied, answer No, close the calendar and remove %4: the next sync then "
                "matches the events of both sides by their UIDs and deletes none.")
                .arg(host, counted(s.deleted_here, "appointment", "appointments"),
                     counted(s.deleted_there, "event", "events"),
                     QFileInfo(QString::fromStdString(sharing_state_path(run.path))).absoluteFilePath());
        // No timed sync asks again while the question is open.
        waits_for_save_ = true;
        if (message_box(window_, question, mb_icon::question, mb_buttons::yes_no) == mb_answer::yes) {
            waits_for_save_ = false;
            allow_deletions_ = true;
            request_sync();
        } else {
            show_message(QStringLiteral("Nothing was deleted; the calendar is kept in step again once it is saved."));
        }
        return;
    }
    if (s.taken) {
        // Each take is saved and then found equal; one that keeps coming
        // back is a calendar that cannot hold what the server sends, and
        // taking it again would only make more copies.
        if (++takes_in_a_row_ > takes_max) {
            sync_failed("Cannot keep the calendar in step with " + host.toStdString() +
                        ": the server's changes do not stay as saved here. Nothing more is taken until the calendar "
                        "is saved again.");
            waits_for_save_ = true;  // the timed syncs wait for that save
            return;
        }
        if (!take_server_changes(run))
            sync_failed("Cannot keep the calendar in step: the helper program gave a calendar that cannot be read.");
        return;
    }
    if (s.result != 0) {
        std::string message = "Cannot keep the calendar in step with " + host.toStdString();
        message += s.message.empty() ? std::string(".") : ": " + s.message + ".";
        if (s.login_refused)
            message += " Enter the password in Settings > Calendar > Sharing.";
        if (s.failed > 0)
            message += " " + counted(s.failed, "change waits", "changes wait").toStdString() + " for the next sync.";
        sync_failed(message);
        return;
    }
    sync_failure_.clear();
    synced_ = now();
    takes_in_a_row_ = 0;
}

bool sharing_service_c::take_server_changes(const run_t& run)
{
    calendar_c* book = document_.book();
    // Edited or saved since the helper read the calendar: the next run asks
    // again. What is typed in a view and not yet entered is an edit too.
    document_.commit_typing();
    if (!book || book != run.book || saves_ != run.saves || book->is_changed())
        return true;
    auto read = std::make_unique<calendar_c>(false);
    if (read_book_file(run.result().toStdString(), *read) != 0)
        return false;
    std::set<std::string> known;
    for (const appointment_c* r : book->onetime)
        known.insert(r->identity());
    for (const appointment_c* r : book->repeating)
        known.insert(r->identity());
    QStringList kept;
    const auto look = [&](const appointment_c& r) {
        if (!known.contains(r.identity()) && r.comments().ends_with(KEPT_FROM_HERE))
            kept << QStringLiteral("\"%1\" (%2)")
                        .arg(QString::fromUtf8(r.summary().data(), static_cast<qsizetype>(r.summary().size())),
                             day_and_clock_of(r.start()));
    };
    for (const appointment_c* r : read->onetime)
        look(*r);
    for (const appointment_c* r : read->repeating)
        look(*r);

    // Open notices and the editor point at the appointments replaced.
    emit book_windows_closing();
    while (book->onetime.size() > 0)
        book->onetime.remove(book->onetime.back());
    while (book->repeating.size() > 0)
        book->repeating.remove(book->repeating.back());
    std::vector<std::unique_ptr<one_time_appointment_c>> onetime;
    while (read->onetime.size() > 0)
        onetime.push_back(read->onetime.remove(read->onetime.back()));
    std::vector<std::unique_ptr<recurring_appointment_c>> repeating;
    while (read->repeating.size() > 0)
        repeating.push_back(read->repeating.remove(read->repeating.back()));
    book->onetime.add_all(onetime);
    book->repeating.add_all(repeating);
    emit view_changed();

    const run_t::synced_t& s = run.synced;
    QString said = QStringLiteral("Kept in step: %1 from the server").arg(s.from_server);
    if (s.conflicts > 0)
        said += QStringLiteral(", ") + counted(s.conflicts, "conflict kept as a copy", "conflicts kept as copies");
    show_message(said + QLatin1Char('.'));
    // The save (with its backup) starts the run that marks the changes as
    // taken and sends ours.
    own_save_ = true;
    document_.write_calendar_file(save_reason::autosave);
    own_save_ = false;
    if (!kept.isEmpty())
        message_box(window_,
                    QStringLiteral("Changed here and on the server: %1. The calendar holds the server's version; "
                                   "this computer's is kept beside it, marked \"%2\".")
                        .arg(kept.join(QStringLiteral(", ")), QLatin1String(KEPT_FROM_HERE)),
                    mb_icon::information, mb_buttons::ok);
    return true;
}

QString sharing_service_c::status_text() const
{
    if (!has_subscriptions_ && !has_publish_ && !has_sync_)
        return QString();
    QStringList parts;
    if (has_subscriptions_) {
        if (refreshed_ > 0)
            parts << QStringLiteral("Shared calendars as of %1").arg(clock_of(refreshed_));
        else
            parts << QStringLiteral("Shared calendars not yet refreshed");
        if (refresh_failed_)
            parts << QStringLiteral("refresh failed");
    }
    if (!publish_failure_.empty())
        parts << QStringLiteral("publish failed");
    if (has_sync_) {
        if (!sync_failure_.empty())
            parts << QStringLiteral("sync failed");
        else if (synced_ > 0)
            parts << QStringLiteral("In step with the server as of %1").arg(clock_of(synced_));
        else
            parts << QStringLiteral("Not yet in step with the server");
    }
    return parts.join(QStringLiteral("; "));
}

void sharing_service_c::set_status()
{
    const QString text = status_text();
    if (text == shown_)
        return;
    shown_ = text;
    emit status_changed(text);
}
