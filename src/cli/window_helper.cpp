// The window's helper (window_helper.h).
#include "cli/window_helper.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "datetime/clock.h"
#include "format/calfile.h"
#include "format/ical.h"
#include "format/import.h"
#include "model/calendar.h"
#include "sync/helper_lines.h"
#include "sync/sharing.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"
#include "sync/two_way.h"

namespace {

constexpr const char* helper_usage = "Usage: dravix-sync --window import INPUT RESULT | share CALENDAR\n";

// Far more than a calendar's appointments to publish take.
constexpr std::size_t input_max = std::size_t{512} << 20;

std::atomic<bool> stop_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void ask_to_stop(int)
{
    stop_asked = true;
}

void put(std::ostream& out, std::string_view key, std::string_view value)
{
    out << helper_line(key, value);
}

void put(std::ostream& out, std::string_view key, long long value)
{
    put(out, key, std::to_string(value));
}

struct login_t {
    std::string url, user, password;
};

// What the window asks for.
struct request_t {
    std::optional<std::time_t> now;
    bool refresh = false;
    bool publish = false;
    bool sync = false;
    bool allow_deletions = false;
    std::string result;  // where a sync's calendar with the server's changes goes
    std::vector<login_t> logins;
    std::vector<publish_item_t> items;
};

// Reads the window's lines up to "end"; false (with why) for anything else.
bool read_request(std::istream& in, request_t& request, std::string& why)
{
    std::string line;
    std::size_t total = 0;
    while (std::getline(in, line)) {
        total += line.size() + 1;
        if (total > input_max) {
            why = "the request is too large";
            return false;
        }
        if (line == "end")
            return true;
        const std::size_t space = line.find(' ');
        const std::optional<std::string> value = space == std::string::npos
                                                     ? std::nullopt
                                                     : helper_value(std::string_view(line).substr(space + 1));
        if (!value) {
            why = "a line of the request cannot be read";
            return false;
        }
        const std::string_view key = std::string_view(line).substr(0, space);
        if (key == "now") {
            try {
                request.now = static_cast<std::time_t>(std::stoll(*value));
            } catch (const std::exception&) {
                why = "the moment of the request cannot be read";
                return false;
            }
        } else if (key == "refresh") {
            request.refresh = *value == "1";
        } else if (key == "publish") {
            request.publish = *value == "1";
        } else if (key == "sync") {
            request.sync = *value == "1";
        } else if (key == "allow-deletions") {
            request.allow_deletions = *value == "1";
        } else if (key == "result") {
            request.result = *value;
        } else if (key == "url") {
            request.logins.push_back({*value, {}, {}});
        } else if (key == "user" && !request.logins.empty()) {
            request.logins.back().user = *value;
        } else if (key == "password" && !request.logins.empty()) {
            request.logins.back().password = *value;
        } else if (key == "uid") {
            request.items.push_back({*value, {}});
        } else if (key == "ical" && !request.items.empty()) {
            request.items.back().ical = *value;
        } else {
            why = "the request holds an unknown line";
            return false;
        }
    }
    why = "the request ends early";
    return false;
}

int import_file(const std::string& input, const std::string& result, std::ostream& out)
{
    calendar_c book(false);
    import_state_t state;
    if (read_ascii_file(input, book, state) != 0) {
        put(out, "error", state.ascii_error);
        put(out, "failed-file", state.failed_file);
        put(out, "failed-reason", state.failed_reason);
        out << "end\n";
        return 1;
    }
    std::string error;
    replace_failure_t failure;
    if (write_book_file(result, book, false, error, &failure) != 0) {
        put(out, "error", error);
        put(out, "failed-file", result);
        put(out, "failed-reason", failure.system_text.empty() ? std::string("cannot be written") : failure.system_text);
        out << "end\n";
        return 1;
    }
    put(out, "added", state.added_count);
    put(out, "ignored", state.ignored_count);
    put(out, "expanded", state.expanded_count);
    put(out, "not-imported-count", state.not_imported_count);
    for (const std::string& note : state.not_imported)
        put(out, "note", note);
    out << "end\n";
    return 0;
}

const char* step_name(two_way_step step)
{
    switch (step) {
    case two_way_step::none: return "none";
    case two_way_step::ask: return "ask";
    case two_way_step::deletions: return "deletions";
    case two_way_step::save: return "save";
    case two_way_step::send: return "send";
    }
    return "none";
}

// Each event's export by UID.
std::map<std::string, std::string> texts_by_uid(const calendar_c& book)
{
    std::map<std::string, std::string> texts;
    for (ical_object_t& o : ical_objects_of(book))
        texts.emplace(std::move(o.uid), std::move(o.text));
    return texts;
}

// The copies a conflict kept: events new since `before` whose comments end
// in the mark.
int kept_copies(const calendar_c& book, const std::map<std::string, std::string>& before)
{
    std::set<std::string> kept;
    const auto look = [&](const appointment_c& r) {
        if (!before.contains(r.identity()) && std::string_view(r.comments()).ends_with(KEPT_FROM_HERE))
            kept.insert(r.identity());
    };
    for (const appointment_c* r : book.onetime)
        look(*r);
    for (const appointment_c* r : book.repeating)
        look(*r);
    return static_cast<int>(kept.size());
}

// Keeps the calendar in step with its collection, on the calendar as the
// window saved it. The helper never writes the calendar: when the server's
// changes are to be taken, the run stops before its save (so state marks
// nothing as taken and nothing is sent), and the calendar with them goes
// to request.result for the window to save; the window's save starts the
// next run, which finds both sides equal, marks them agreed and sends.
int sync_calendar(const std::string& calendar, const sharing_server_t& server, const request_t& request,
                  const http_login_t& login, sharing_state_t& state, std::ostream& out)
{
    calendar_c book(false);
    calfile_report_t report;
    // An include that does not read takes nothing from the calendar's own
    // appointments, which alone are synced.
    if (read_calendar_file(calendar, book, &report) != 0 && !report.only_includes_failed) {
        put(out, "sync-result", -1);
        put(out, "sync-step", "read");
        put(out, "sync-message", read_failure_text(book, report));
        return -1;
    }
    const std::map<std::string, std::string> before = texts_by_uid(book);
    bool taken = false;
    const save_calendar_fn hand_over = [&taken](std::string& error) {
        taken = true;
        error = "left to the window";
        return -1;
    };
    two_way_options_t options;
    options.allow_deletions = request.allow_deletions;
    two_way_outcome_t outcome;
    int result = sync_both_ways(book, server, login, state, hand_over, outcome, options, &stop_asked);
    if (taken) {
        // Events the server added, changed or deleted; a kept copy is none.
        int changed = 0;
        const std::map<std::string, std::string> after = texts_by_uid(book);
        for (const auto& [uid, text] : after) {
            const auto old = before.find(uid);
            changed += old != before.end() && old->second != text;
        }
        for (const auto& [uid, text] : before)
            changed += !after.contains(uid);
        const int conflicts = kept_copies(book, before);
        for (const auto& [uid, text] : after)
            changed += !before.contains(uid);
        changed -= conflicts;
        // The calendar's own appointments alone: no include list.
        calendar_c own(false);
        while (book.onetime.size() > 0)
            own.onetime.add(book.onetime.remove(book.onetime.back()));
        while (book.repeating.size() > 0)
            own.repeating.add(book.repeating.remove(book.repeating.back()));
        std::string error;
        if (request.result.empty() || write_book_file(request.result, own, false, error) != 0) {
            put(out, "sync-result", -1);
            put(out, "sync-step", "save");
            put(out, "sync-message", request.result + ": " + error);
            return -1;
        }
        put(out, "sync-result", 0);
        put(out, "sync-taken", 1);
        put(out, "sync-from-server", changed);
        put(out, "sync-conflicts", conflicts);
        return 0;
    }
    put(out, "sync-result", result);
    put(out, "sync-step", step_name(outcome.step));
    put(out, "sync-from-server", outcome.from_server);
    put(out, "sync-to-server", outcome.to_server);
    put(out, "sync-deleted-here", outcome.deleted_here);
    put(out, "sync-deleted-there", outcome.deleted_there);
    put(out, "sync-failed", outcome.failed);
    put(out, "sync-login-refused", outcome.login_refused ? 1 : 0);
    put(out, "sync-message", outcome.error.text);
    return result;
}

int share(const std::string& calendar, const request_t& request, std::ostream& out)
{
    // The window holds the calendar's lock and runs one helper at a time,
    // so a temporary file from before this run is what a stopped write
    // left; the margin covers coarse file times.
    const std::time_t stale_before = std::time(nullptr) - 60;
    sharing_settings_t settings;
    std::string error;
    if (read_sharing_settings(calendar, settings, error) != 0) {
        put(out, "error", error);
        out << "end\n";
        return 1;
    }
    const password_fn password = [&request](const sharing_server_t& server) {
        for (const login_t& l : request.logins)
            if (l.url == server.url && l.user == server.user)
                return l.password;
        return std::string();  // then ~/.netrc
    };
    // A damaged state reads as empty; the publish finds its events again.
    sharing_state_t state;
    read_sharing_state(calendar, state);
    bool failed = false;
    if (request.refresh) {
        for (const subscription_t& sub : settings.subscriptions) {
            if (stop_asked)
                break;
            refresh_outcome_t outcome;
            const int result = refresh_subscription(sub, login_for(sub.server, password), state.subscriptions[sub.name],
                                                    outcome, &stop_asked);
            failed = failed || result != 0;
            put(out, "subscription", sub.name);
            put(out, "result", result);
            put(out, "changed", outcome.changed ? 1 : 0);
            put(out, "login-refused", outcome.login_refused ? 1 : 0);
            put(out, "message", outcome.message);
        }
    }
    if (request.publish && !settings.publish.url.empty() && !stop_asked) {
        publish_outcome_t outcome;
        const int result = publish(request.items, settings.publish, login_for(settings.publish, password), state,
                                   outcome, &stop_asked);
        failed = failed || result != 0;
        put(out, "publish-result", result);
        put(out, "publish-login-refused", outcome.login_refused ? 1 : 0);
        put(out, "publish-message", outcome.message);
    }
    if (request.sync && !settings.sync.url.empty() && !stop_asked)
        failed = sync_calendar(calendar, settings.sync, request, login_for(settings.sync, password), state, out) != 0 ||
                 failed;
    // What succeeded before a stop is kept, so it is not done twice.
    if (write_sharing_state(calendar, state, error) != 0) {
        put(out, "state-error", sharing_state_path(calendar) + ": " + error);
        failed = true;
    }
    remove_stale_sharing_temporaries(calendar, settings, stale_before);
    out << "end\n";
    return failed ? 1 : 0;
}

}  // namespace

int window_helper_main(const cli_args& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    const bool import = args.size() == 3 && args[0] == "import";
    const bool sharing = args.size() == 2 && args[0] == "share";
    if (!import && !sharing) {
        err << helper_usage;
        return 2;
    }
    if (sharing)
        std::signal(SIGTERM, ask_to_stop);
    request_t request;
    std::string why;
    if (!read_request(in, request, why)) {
        err << "dravix-sync: " << why << '\n';
        return 2;
    }
    // The window's moment: what it shows as the time of a refresh, and
    // where an import's expansion of recurring events begins.
    if (request.now) {
        const std::time_t moment = *request.now;
        set_now_function([moment] { return moment; });
    }
    const int code = import ? import_file(args[1], args[2], out) : share(args[1], request, out);
    out.flush();
    return code;
}
