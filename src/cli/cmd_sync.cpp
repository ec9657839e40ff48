// dravix sync FILE: refreshes the caches of the calendar's subscriptions,
// makes sure the calendar includes each, and publishes its own appointments
// or keeps them in step with a server calendar both ways, as its sharing
// file (FILE's name with ".sharing") says. One line on standard output for
// each subscription and one for the publish or the sync; one message on
// standard error for each failure, then exit 1. A sync that would delete
// more than a few events at once on either side is refused with a message
// until --allow-deletes says that is meant.
//
// Passwords come from ~/.netrc (through libcurl), or, when the server
// refuses the login and standard input is a terminal, from a question on
// the terminal with echo off; never from the command line or the
// environment.
#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "net/http_client.h"
#include "sync/sharing.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"
#include "sync/two_way.h"

namespace {

constexpr const char* sync_usage = "Usage: dravix sync FILE [--allow-deletes]\n";
constexpr const char* allow_deletes_option = "--allow-deletes";

// Asks on the terminal of standard input: the prompt goes to err once echo
// is off (so that nothing typed after it shows), then a line is read; ""
// when there is none.
std::string ask_hidden(const std::string& prompt, std::ostream& err)
{
    termios old{};
    const bool hidden = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (hidden) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    err << prompt << std::flush;
    std::string line;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (hidden)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    err << '\n';
    return line;
}

// The passwords typed during one run, by user and host: each is asked once.
class passwords_c {
public:
    explicit passwords_c(std::ostream& err) : err_(err) {}

    // After a refused login: a password typed for the server, or false when
    // none can be asked (no terminal, no user, asked already).
    bool ask(const sharing_server_t& server, http_login_t& login)
    {
        if (server.user.empty() || !::isatty(STDIN_FILENO))
            return false;
        const std::string key = server.user + '@' + http_host_of(server.url);
        if (!asked_.emplace(key, std::string()).second)
            return false;
        std::string typed = ask_hidden("Password for " + server.user + " at " + http_host_of(server.url) + ": ", err_);
        if (typed.empty())
            return false;
        asked_[key] = typed;
        login.password = std::move(typed);
        return true;
    }
    // The password typed for the server before, or "" (then ~/.netrc).
    std::string known(const sharing_server_t& server) const
    {
        const auto it = asked_.find(server.user + '@' + http_host_of(server.url));
        return it == asked_.end() ? std::string() : it->second;
    }

private:
    std::ostream& err_;
    std::map<std::string, std::string> asked_;
};

class sync_run_c {
public:
    sync_run_c(const std::string& file, bool allow_deletes, std::ostream& out, std::ostream& err)
        : file_(file), allow_deletes_(allow_deletes), out_(out), err_(err), passwords_(err)
    {
    }
    int run();

private:
    void failure(const std::string& message)
    {
        err_ << "dravix: " << message << '\n';
        failed_ = true;
    }
    http_login_t login(const sharing_server_t& server) const
    {
        return login_for(server, [this](const sharing_server_t& s) { return passwords_.known(s); });
    }
    void refresh(const subscription_t& sub);
    void passed_over(const std::string& message);
    void include(calendar_c& book, const calfile_report_t& report, bool& changed);
    void publish_book(const calendar_c& book);
    void sync_book(calendar_c& book, bool whole);
    int save(calendar_c& book, std::string& error) const;

    const std::string& file_;
    const bool allow_deletes_;
    std::ostream& out_;
    std::ostream& err_;
    passwords_c passwords_;
    sharing_settings_t settings_;
    sharing_state_t state_;
    bool failed_ = false;
};

// What to do when the server refused a login that had no password: the
// server's 401 would blame a password that was never sent.
std::string no_password_text(const std::string& calendar, const sharing_server_t& server)
{
    const std::string host = http_host_of(server.url), machine = http_machine_of(server.url);
    const std::string netrc =
        " and make the file private with chmod 600 ~/.netrc, or run dravix sync on a "
        "terminal to be asked for the password.";
    if (server.user.empty())
        return "No user name and password for " + host + ": give the user as user=NAME in " +
               sharing_settings_path(calendar) + ", add the password to ~/.netrc as the line \"machine " + machine +
               " login NAME password PASSWORD\"" + netrc;
    return "No password for " + server.user + " at " + host + ": add it to ~/.netrc as the line \"machine " + machine +
           " login " + server.user + " password PASSWORD\"" + netrc;
}

void sync_run_c::refresh(const subscription_t& sub)
{
    http_login_t l = login(sub.server);
    subscription_state_t& state = state_.subscriptions[sub.name];
    refresh_outcome_t outcome;
    int result = refresh_subscription(sub, l, state, outcome);
    if (result != 0 && outcome.login_refused && passwords_.ask(sub.server, l))
        result = refresh_subscription(sub, l, state, outcome);
    if (result != 0) {
        out_ << sub.name << ": not refreshed\n";
        const bool no_password = outcome.login_refused && !http_password_known(sub.server.url, l);
        failure(no_password ? no_password_text(file_, sub.server) : outcome.message);
    } else if (outcome.changed) {
        out_ << sub.name << ": " << outcome.appointments
             << (outcome.appointments == 1 ? " appointment" : " appointments") << ", refreshed";
        if (outcome.passed_over > 0)
            out_ << ", " << outcome.passed_over << (outcome.passed_over == 1 ? " event" : " events") << " left out";
        out_ << '\n';
        // Not a failure (the cache is what the calendar can hold), but never silent.
        if (outcome.passed_over > 0)
            passed_over(outcome.message);
    } else {
        out_ << sub.name << ": unchanged\n";
    }
}

// The message's first line, then each event left out on a line of its own.
void sync_run_c::passed_over(const std::string& message)
{
    std::size_t at = message.find('\n');
    err_ << "dravix: " << message.substr(0, at) << '\n';
    while (at != std::string::npos) {
        const std::size_t next = message.find('\n', at + 1);
        err_ << "  " << message.substr(at + 1, next == std::string::npos ? next : next - at - 1) << '\n';
        at = next;
    }
}

// Includes the cache of every subscription that has one; changed tells
// whether the include list changed.
void sync_run_c::include(calendar_c& book, const calfile_report_t& report, bool& changed)
{
    const calendar_file_id_t calendar{report.stamp.device, report.stamp.inode};
    // The caches lie beside the calendar, wherever the current folder is.
    const include_base_t beside(file_);
    for (const subscription_t& sub : settings_.subscriptions) {
        const std::string name = subscription_include_name(sub.name);
        calendar_file_id_t id;
        const auto known = state_.subscriptions.find(sub.name);
        if (book.find_included(name) || known == state_.subscriptions.end() || known->second.refreshed == 0 ||
            !included_file_id(name, id))
            continue;  // included already, or no cache of ours yet (its refresh failed)
        if (include_book(book, name, &calendar) != 0)
            failure(file_ + ": cannot include " + sub.cache_file + ": " + book.error_text());
        else
            changed = true;
    }
}

void sync_run_c::publish_book(const calendar_c& book)
{
    const std::vector<publish_item_t> items = publish_items_of(book);
    http_login_t l = login(settings_.publish);
    publish_outcome_t outcome;
    int result = publish(items, settings_.publish, l, state_, outcome);
    if (result != 0 && outcome.login_refused && passwords_.ask(settings_.publish, l)) {
        const publish_outcome_t first = outcome;
        result = publish(items, settings_.publish, l, state_, outcome);
        outcome.put += first.put;
        outcome.deleted += first.deleted;
        outcome.restored += first.restored;
    }
    out_ << "published: " << outcome.put << " put, " << outcome.deleted << " deleted, " << outcome.unchanged
         << " unchanged";
    // Put back over what another program changed or deleted there.
    if (outcome.restored > 0)
        out_ << ", " << outcome.restored << " restored";
    if (outcome.failed > 0)
        out_ << ", " << outcome.failed << " failed";
    out_ << '\n';
    if (result != 0 && outcome.login_refused && !http_password_known(settings_.publish.url, l))
        failure(no_password_text(file_, settings_.publish) + " " + std::to_string(outcome.failed) +
                (outcome.failed == 1 ? " change waits" : " changes wait") + " for the next sync.");
    else if (result != 0)
        failure(outcome.message);
}

// Through the safe replacement with its backup, as the window saves.
int sync_run_c::save(calendar_c& book, std::string& error) const
{
    if (is_write_protected(file_)) {
        error = file_ + ": is write-protected";
        return -1;
    }
    replace_failure_t rf;
    std::string why;
    if (write_book_file(file_, book, true, why, &rf) != 0) {
        error = file_ + ": " + (rf.system_text.empty() ? std::string("cannot be written") : rf.system_text) + "\n" +
                why;
        return -1;
    }
    return 0;
}

// "N thing" or "N things".
std::string counted(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void sync_run_c::sync_book(calendar_c& book, bool whole)
{
    const sharing_server_t& server = settings_.sync;
    const std::string host = http_host_of(server.url);
    if (!whole) {
        // A calendar that lost an include in its read must not be written.
        out_ << "synced: not synced\n";
        return failure(file_ + ": an included calendar could not be read, so the calendar is not synced.");
    }
    two_way_options_t options;
    options.allow_deletions = allow_deletes_;
    const save_calendar_fn write = [&](std::string& error) { return save(book, error); };
    http_login_t l = login(server);
    two_way_outcome_t outcome;
    int result = sync_both_ways(book, server, l, state_, write, outcome, options);
    if (result != 0 && outcome.login_refused && outcome.unchanged() && passwords_.ask(server, l))
        result = sync_both_ways(book, server, l, state_, write, outcome, options);

    std::vector<std::string> parts;
    if (outcome.from_server > 0)
        parts.push_back(std::to_string(outcome.from_server) + " from the server");
    if (outcome.to_server > 0)
        parts.push_back(std::to_string(outcome.to_server) + " to the server");
    if (outcome.step != two_way_step::deletions) {
        if (outcome.deleted_here > 0)
            parts.push_back(std::to_string(outcome.deleted_here) + " deleted here");
        if (outcome.deleted_there > 0)
            parts.push_back(std::to_string(outcome.deleted_there) + " deleted on the server");
    }
    if (outcome.conflicts > 0)
        parts.push_back(counted(outcome.conflicts, "conflict kept as a copy", "conflicts kept as copies"));
    if (outcome.failed > 0)
        parts.push_back(std::to_string(outcome.failed) + " failed");
    out_ << "synced: ";
    if (outcome.step == two_way_step::deletions || (parts.empty() && outcome.step != two_way_step::none))
        out_ << "not synced";
    else if (parts.empty())
        out_ << "unchanged";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out_ << (i > 0 ? ", " : "") << parts[i];
    out_ << '\n';
    if (outcome.conflicts > 0)
        err_ << "dravix: " << counted(outcome.conflicts, "event was", "events were")
             << " changed here and on the server; the server's version is in the calendar, this computer's is "
                "kept beside it, marked \""
             << KEPT_FROM_HERE << "\".\n";
    if (outcome.sent_whole > 0)
        err_ << "dravix: " << counted(outcome.sent_whole, "event was", "events were")
             << " sent as this calendar holds them: their text on " << host
             << " could not be merged with the change, so what this calendar does not show of them (a location, "
                "attendees, alarms of other programs) is no longer there.\n";

    switch (outcome.step) {
    case two_way_step::none: break;
    case two_way_step::deletions:
        failure("The sync would delete " + counted(outcome.deleted_here, "appointment", "appointments") + " here and " +
                counted(outcome.deleted_there, "event", "events") + " on " + host +
                " at once, so nothing was changed. If that is meant, run: dravix sync " + allow_deletes_option + " " +
                file_ + "\nIf not (an older copy of the calendar was put back, or the calendar on " + host +
                " was emptied), remove " + sharing_state_path(file_) + " and run dravix sync " + file_ +
                " again: the events of both sides are then matched by their UIDs, and none is deleted.");
        break;
    case two_way_step::save: failure(outcome.save_error + "\nNothing was sent to " + host + "."); break;
    case two_way_step::ask:
    case two_way_step::send: {
        const std::string waits = outcome.failed > 0 ? " " + counted(outcome.failed, "change waits", "changes wait") +
                                                           " for the next sync."
                                                     : std::string();
        if (outcome.login_refused && !http_password_known(server.url, l))
            failure(no_password_text(file_, server) + waits);
        else
            failure("Cannot sync with " + host + ": " + outcome.error.text + waits);
        break;
    }
    }
}

int sync_run_c::run()
{
    // Held from the first read to the last write: the window or another
    // subcommand would otherwise save its copy of the calendar over ours.
    const auto lock = lock_for_command(file_, err_);
    if (!lock)
        return 1;
    // A temporary file older than the lock is no write in progress; the
    // margin covers coarse file times, as for the calendar's own.
    const std::time_t stale_before = std::time(nullptr) - 60;
    // A calendar that is not there is no reason to go to the servers.
    calendar_file_id_t id;
    if (!calendar_file_id(file_, id)) {
        calendar_c book(false);
        load_for_command(file_, book, err_);
        return 1;
    }
    std::string error;
    if (read_sharing_settings(file_, settings_, error) != 0) {
        err_ << "dravix: " << error << '\n';
        return 1;
    }
    if (settings_.empty()) {
        err_ << "dravix: " << sharing_settings_path(file_) << ": nothing to publish and no subscriptions\n";
        return 1;
    }
    // A damaged state reads as empty: the publish then finds its events on
    // the server again by their UIDs.
    read_sharing_state(file_, state_);

    for (const subscription_t& sub : settings_.subscriptions)
        refresh(sub);
    // A subscription taken out of the sharing file keeps its include and
    // its cache: the calendar is the user's to change (Exclude).
    for (auto it = state_.subscriptions.begin(); it != state_.subscriptions.end();) {
        bool listed = false;
        for (const subscription_t& sub : settings_.subscriptions)
            listed = listed || sub.name == it->first;
        if (listed) {
            ++it;
            continue;
        }
        out_ << it->first << ": no longer subscribed; the calendar still includes "
             << subscription_include_name(it->first) << '\n';
        it = state_.subscriptions.erase(it);
    }

    // Read after the refreshes, so that the caches read are the new ones.
    calendar_c book(false);
    calfile_report_t report;
    const bool whole = load_for_command(file_, book, err_, &report);
    if (!whole && !report.only_includes_failed)
        return 1;
    if (!whole)
        failed_ = true;  // the book's own appointments are whole: they are still published

    bool changed = false;
    include(book, report, changed);
    // Written (with its backup) only for a new include; a book that lost an
    // include in its read is not written, which would drop that include.
    if (changed && whole) {
        replace_failure_t rf;
        if (is_write_protected(file_)) {
            failure(file_ + ": is write-protected; the subscriptions are not included");
        } else if (write_book_file(file_, book, true, error, &rf) != 0) {
            failure(file_ + ": " + (rf.system_text.empty() ? std::string("cannot be written") : rf.system_text) + "\n" +
                    error);
        } else {
            lock->remove_stale_temporaries();
        }
    }

    if (!settings_.publish.url.empty())
        publish_book(book);
    if (!settings_.sync.url.empty())
        sync_book(book, whole);

    if (write_sharing_state(file_, state_, error) != 0)
        failure(sharing_state_path(file_) + ": " + error);
    remove_stale_sharing_temporaries(file_, settings_, stale_before);
    return failed_ ? 1 : 0;
}

}  // namespace

int cmd_sync(const cli_args& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> rest;
    bool allow_deletes = false;
    bool options_done = false;
    for (const std::string& arg : args) {
        options_done = options_done || arg == "--";
        if (!options_done && arg == allow_deletes_option)
            allow_deletes = true;
        else
            rest.push_back(arg);
    }
    std::vector<std::string> names;
    if (!operands_only(rest, "sync", sync_usage, names, err))
        return 2;
    if (names.size() != 1 || names[0].empty()) {
        err << "dravix sync: needs one calendar FILE\n" << sync_usage;
        return 2;
    }
    sync_run_c run(names[0], allow_deletes, out, err);
    return run.run();
}
