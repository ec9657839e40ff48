#include "sync/sharing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <string_view>

#include "datetime/clock.h"
#include "fileio/fnv_hash.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "format/ical.h"
#include "format/ical_cache.h"
#include "model/calendar.h"
#include "net/caldav.h"
#include "net/multistatus.h"
#include "sync/server_copy.h"

namespace {

publish_hook_t publish_hook;

constexpr std::size_t MAX_LAST_MODIFIED = 64;
// Real ETags, change tags and sync tokens are a few dozen bytes. A longer
// one is not kept: the state file must stay one that reads, or what it
// knows of publishing is lost with it. Without its tag a calendar is only
// fetched again, an event put with If-Match "*".
constexpr std::size_t MAX_TAG = 1024;

// A failure's text, kept in the state and shown in the status bar.
constexpr std::size_t MAX_FAILURE = 2048;

std::string kept_tag(std::string tag)
{
    return tag.size() <= MAX_TAG ? tag : std::string();
}
constexpr std::chrono::seconds CHECKPOINT_EVERY{2};

std::string with_slash(std::string url)
{
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

// Where the path of url begins: after "scheme://authority".
std::size_t path_start(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url.size();
    const std::size_t slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url.size() : slash;
}

// The UID as one segment of a path: unreserved bytes stay, the rest are
// %XX, so no UID can leave the collection ("../") or end the path ('?').
std::string path_segment(const std::string& uid)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : uid) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '~' || (c == '.' && !out.empty())) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// A feed is a URL of an .ics file; anything else names a collection.
bool is_feed(const std::string& url)
{
    std::string path = url.substr(path_start(url));
    path = path.substr(0, path.find_first_of("?#"));
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".ics";
}

// The UID of the calendar object text, its lines unfolded; "" when none.
std::string uid_in(const std::string& text)
{
    std::string unfolded;
    unfolded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            ++i;
            continue;
        }
        unfolded += text[i];
    }
    for (std::size_t at = 0; at < unfolded.size();) {
        const std::size_t end = std::min(unfolded.find('\n', at), unfolded.size());
        const std::string_view line(unfolded.data() + at, end - at);
        if (line.starts_with("UID:"))
            return std::string(line.substr(4));
        at = end + 1;
    }
    return {};
}

// Whether a member's text holds a VEVENT: the members a full fetch asks
// for (calendar-query); the changes and ETags of a collection also name its
// tasks and journal entries, which the cache leaves out likewise.
bool holds_event(std::string_view text)
{
    constexpr std::string_view begin = "BEGIN:VEVENT";
    const auto found = std::search(text.begin(), text.end(), begin.begin(), begin.end(),
                                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    return found != text.end();
}

bool file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool refused(const caldav_error_t& e)
{
    return e.kind == caldav_failure::unauthorized;
}

// Whether the calendar at path is a cache that a refresh of the
// subscription made: it carries the subscription's cache title.
bool is_own_cache(const std::string& path, const std::string& name)
{
    calendar_c book(true);
    book.title_only = true;
    return read_calendar_file(path, book) == 0 && book.title == subscription_cache_title(name);
}

// One publish run over the collection.
class publisher_c {
public:
    publisher_c(const sharing_server_t& server, const http_login_t& login, sharing_state_t& state,
                publish_outcome_t& outcome, const std::atomic<bool>* cancel)
        : state_(state), outcome_(outcome)
    {
        target_.url = with_slash(server.url);
        target_.login = login;
        target_.cancel = cancel;
        origin_ = target_.url.substr(0, path_start(target_.url));
        collection_path_ = target_.url.substr(path_start(target_.url));
    }

    void run(const std::vector<publish_item_t>& items)
    {
        // Dravix puts an event nowhere but at the href of its UID: an entry
        // of the state that names another place (an edited or damaged file)
        // could name a foreign event, and is forgotten unused.
        for (auto it = state_.published.begin(); it != state_.published.end();)
            it = dav_same_path(it->second.href, href_of(it->first)) ? std::next(it) : state_.published.erase(it);
        if (!settle())
            stop_ = true;
        look();
        mark_new(items);
        std::set<std::string> present;
        for (const publish_item_t& item : items) {
            present.insert(item.uid);
            const std::uint64_t digest = fnv1a_64(item.ical);
            const auto known = state_.published.find(item.uid);
            const bool same_here = known != state_.published.end() && !known->second.pending &&
                                   known->second.digest == digest;
            if (same_here && !taken_away(known->second)) {
                ++outcome_.unchanged;
                continue;
            }
            if (stopped()) {
                ++outcome_.failed;
                unrestored_ = unrestored_ || same_here;
                // Marked in this run and never sent: nothing to settle.
                if (marked_.erase(item.uid) > 0)
                    state_.published.erase(item.uid);
                continue;
            }
            if (known == state_.published.end())
                ++outcome_.failed;  // left alone above: its place holds a foreign event
            else if (known->second.pending)
                put_new(item, digest);
            else if (!put_changed(item, digest, known->second, same_here))
                unrestored_ = unrestored_ || same_here;
        }
        std::vector<std::string> gone;
        for (const auto& [uid, e] : state_.published)
            if (!present.contains(uid))
                gone.push_back(uid);
        for (const std::string& uid : gone) {
            if (stopped())
                ++outcome_.failed;
            else
                remove(uid);
        }
        // An event left unrestored is only seen again from the changes
        // since the old token (the others' own changes are asked once
        // more, and match).
        if (looked_ && !unrestored_) {
            state_.publish_tag = seen_tag_;
            state_.publish_sync_token = seen_sync_token_;
        }
    }

    const caldav_error_t& first_error() const { return first_; }
    bool look_failed() const { return look_failed_; }

private:
    // After a refused login, an unreachable server or a cancel, every
    // further request would fail the same way (each after its time-out).
    bool stopped() const { return stop_ || (target_.cancel && target_.cancel->load()); }

    void failed(const caldav_error_t& e)
    {
        ++outcome_.failed;
        note(e);
    }
    // The first failure is the one told; after some, nothing more is tried.
    void note(const caldav_error_t& e)
    {
        if (!noted_)
            first_ = e;
        noted_ = true;
        if (refused(e) || e.kind == caldav_failure::transport)
            stop_ = true;
        outcome_.login_refused = outcome_.login_refused || refused(e);
    }

    // The events whose first PUT a stopped run may have sent: each found
    // at its href with its UID is ours (its ETag taken, put again since its
    // text is not known), anything else there is not, and an href the
    // collection does not list was never put. One PROPFIND, and a GET for
    // each pending event that is there. false when that could not be told:
    // the pending events stay as they are, and nothing else is done.
    bool settle()
    {
        std::vector<std::string> pending;
        for (const auto& [uid, e] : state_.published)
            if (e.pending)
                pending.push_back(uid);
        if (pending.empty())
            return true;
        std::vector<caldav_item_t> listed;
        caldav_error_t e;
        if (caldav_list(target_, listed, e) != 0) {
            note(e);
            return false;
        }
        std::set<std::string> listed_keys;
        for (const caldav_item_t& i : listed)
            listed_keys.insert(dav_path_key(i.href));
        for (const std::string& uid : pending) {
            published_event_t& known = state_.published.at(uid);
            const bool there = listed_keys.contains(dav_path_key(known.href));
            bool found = false;
            std::string etag, text;
            if (there && !server_copy(known.href, found, etag, text, e)) {
                note(e);
                return false;
            }
            if (found && uid_in(text) == uid)
                known = {known.href, kept_tag(std::move(etag)), 0, false};
            else
                state_.published.erase(uid);
        }
        return true;
    }

    // What the server holds now at the href of each event the state knows:
    // the collection's changes since the last publish began (its sync-token),
    // else its change tag and, when that moved, the ETags of all its
    // members. Taken before anything is put, so that our own writes show
    // among the next run's changes, with the ETags stored for them.
    void look()
    {
        if (stopped())
            return;
        server_copy_t copy{target_.url, {}};
        for (const auto& [uid, e] : state_.published)
            if (!e.pending)
                copy.resources[dav_path_key(e.href)] = {e.href, e.etag, ""};
        copy_update_t update{state_.publish_tag, state_.publish_sync_token};
        update.etags_only = true;
        caldav_error_t e;
        if (update_server_copy(target_, copy, update, e) != 0) {
            // Without it, local changes still go out; what another client
            // did is seen by the next run, which asks from the same token.
            look_failed_ = true;
            return note(e);
        }
        seen_tag_ = kept_tag(std::move(update.tag));
        seen_sync_token_ = kept_tag(std::move(update.sync_token));
        for (auto& [key, r] : copy.resources)
            server_etags_.emplace(std::move(key), kept_tag(std::move(r.etag)));
        looked_ = true;
    }

    // Whether another client changed or deleted the event since Dravix put
    // it. A server that sent no ETag for our PUT names it in the listing
    // that follows: that first ETag is taken as ours.
    bool taken_away(published_event_t& known) const
    {
        if (!looked_)
            return false;
        const auto now = server_etags_.find(dav_path_key(known.href));
        if (now == server_etags_.end())
            return true;
        if (known.etag.empty())
            known.etag = now->second;
        return now->second != known.etag;
    }

    // The If-Match for a write over the event: the server's ETag when the
    // look saw one ("" when the event is gone), else the one stored.
    std::string if_match_for(const published_event_t& known) const
    {
        if (looked_) {
            const auto now = server_etags_.find(dav_path_key(known.href));
            if (now == server_etags_.end())
                return "";
            if (!now->second.empty())
                return now->second;
        }
        return known.etag.empty() ? "*" : known.etag;
    }

    // Records the href of every item new to the state, pending, before any
    // of them is put: a run killed after a PUT leaves its event known.
    // When the state cannot be written, nothing new is put.
    void mark_new(const std::vector<publish_item_t>& items)
    {
        if (stopped())
            return;
        for (const publish_item_t& item : items)
            if (state_.published.emplace(item.uid, published_event_t{href_of(item.uid), "", 0, true}).second)
                marked_.insert(item.uid);
        if (marked_.empty())
            return;
        std::string error;
        written_ = std::chrono::steady_clock::now();
        if (!state_.calendar_path.empty() && write_sharing_state(state_.calendar_path, state_, error) == 0)
            return;
        caldav_error_t e;
        e.kind = caldav_failure::bad_answer;
        e.text = "The sharing state " + sharing_state_path(state_.calendar_path) +
                 " cannot be written, and no new event is put without it (" +
                 (error.empty() ? std::string("no calendar") : error) + ").";
        note(e);
        stop_ = true;
    }

    std::string href_of(const std::string& uid) const { return collection_path_ + path_segment(uid) + ".ics"; }

    // The server's copy at href: found (its ETag and text), or gone
    // (404). false with e set when neither could be told.
    bool server_copy(const std::string& href, bool& found, std::string& etag, std::string& text,
                     caldav_error_t& e) const
    {
        caldav_target_t one = target_;
        one.url = origin_ + href;
        bool unchanged = false;
        feed_version_t version;
        if (feed_fetch(one, {}, unchanged, text, version, e) == 0) {
            found = true;
            etag = std::move(version.etag);
            return true;
        }
        if (e.kind == caldav_failure::not_found) {
            found = false;
            return true;
        }
        return false;
    }

    void stored(const std::string& uid, const std::string& href, const std::string& etag, std::uint64_t digest,
                bool restored = false)
    {
        state_.published[uid] = {href, kept_tag(etag), digest, false};
        marked_.erase(uid);
        ++(restored ? outcome_.restored : outcome_.put);
        checkpoint();
    }

    // A long publish writes what the server answered every few seconds, so
    // that a kill costs the next run few requests to settle; the caller
    // writes the state at the end in any case.
    void checkpoint()
    {
        const auto now = std::chrono::steady_clock::now();
        if (state_.calendar_path.empty() || now - written_ < CHECKPOINT_EVERY)
            return;
        std::string error;
        write_sharing_state(state_.calendar_path, state_, error);
        written_ = now;
    }

    int put(const std::string& href, const std::string& ical, const std::string& if_match, std::string& etag,
            caldav_error_t& e) const
    {
        const int result = caldav_put(target_, href, ical, if_match, etag, e);
        if (publish_hook)
            publish_hook(href);
        return result;
    }

    // An event the state knows as pending: its href recorded, its PUT not
    // yet answered. A failure that may have left it on the server keeps it
    // pending, for the next run to settle.
    void put_new(const publish_item_t& item, std::uint64_t digest)
    {
        const std::string href = href_of(item.uid);
        std::string etag;
        caldav_error_t e;
        if (put(href, item.ical, "", etag, e) == 0)
            return stored(item.uid, href, etag, digest);
        if (e.kind != caldav_failure::precondition)
            return failed(e);
        // Something lies at our href already. Only an event of ours, with
        // this very UID (one put before the state was lost), is taken over.
        bool found = false;
        std::string text;
        caldav_error_t again;
        if (!server_copy(href, found, etag, text, again))
            return failed(again);
        if (found && (!is_export_uid(item.uid) || uid_in(text) != item.uid || etag.empty())) {
            state_.published.erase(item.uid);
            marked_.erase(item.uid);
            e.text = "The server holds another event at " + href + "; it is left alone.";
            return failed(e);
        }
        if (put(href, item.ical, found ? etag : "", etag, again) != 0)
            return failed(again);
        stored(item.uid, href, etag, digest);
    }

    // An event the state knows, changed here, or changed or deleted by
    // another client (restore: only there). The mirror is one way, the
    // user's own event wins: it is put over the server's ETag, or anew
    // where it is gone. A 412 means it changed once more meanwhile: its
    // ETag is read again and the event put once more. Whether it was put.
    bool put_changed(const publish_item_t& item, std::uint64_t digest, const published_event_t& known, bool restore)
    {
        const std::string href = known.href;
        std::string etag;
        caldav_error_t e;
        if (put(href, item.ical, if_match_for(known), etag, e) != 0) {
            bool found = false;
            std::string text;
            const bool again = (e.kind == caldav_failure::precondition || e.kind == caldav_failure::not_found) &&
                               server_copy(href, found, etag, text, e) &&
                               put(href, item.ical,
                                   !found         ? ""
                                   : etag.empty() ? "*"
                                                  : etag,
                                   etag, e) == 0;
            if (!again) {
                failed(e);
                return false;
            }
        }
        stored(item.uid, href, etag, digest, restore);
        return true;
    }

    // Likewise a DELETE is made on the server's ETag, and once more when
    // that no longer matches; an event already gone counts as deleted.
    void remove(const std::string& uid)
    {
        const published_event_t known = state_.published.at(uid);
        const std::string if_match = if_match_for(known);
        caldav_error_t e;
        if (!if_match.empty() && caldav_delete(target_, known.href, if_match == "*" ? "" : if_match, e) != 0) {
            if (e.kind != caldav_failure::precondition)
                return failed(e);
            bool found = false;
            std::string etag, text;
            if (!server_copy(known.href, found, etag, text, e))
                return failed(e);
            if (found && caldav_delete(target_, known.href, etag, e) != 0)
                return failed(e);
        }
        state_.published.erase(uid);
        ++outcome_.deleted;
    }

    caldav_target_t target_;
    std::string origin_, collection_path_;
    sharing_state_t& state_;
    publish_outcome_t& outcome_;
    caldav_error_t first_;
    bool noted_ = false;
    bool stop_ = false;
    bool looked_ = false;  // server_etags_ holds what the collection holds
    bool look_failed_ = false;
    bool unrestored_ = false;                          // an event another client changed or deleted is not put back
    std::string seen_tag_, seen_sync_token_;           // the collection's as this run looked
    std::map<std::string, std::string> server_etags_;  // by dav_path_key of the href
    std::set<std::string> marked_;                     // made pending by this run
    std::chrono::steady_clock::time_point written_ = std::chrono::steady_clock::now();
};

}  // namespace

std::vector<publish_item_t> publish_items_of(const calendar_c& book)
{
    std::vector<publish_item_t> items;
    for (ical_object_t& o : ical_objects_of(book))
        items.push_back({std::move(o.uid), std::move(o.text)});
    return items;
}

http_login_t login_for(const sharing_server_t& server, const password_fn& password)
{
    http_login_t login;
    login.user = server.user;
    login.password = password ? password(server) : std::string();
    login.ca_file = server.ca_file;
    return login;
}

int publish(const std::vector<publish_item_t>& items, const sharing_server_t& server, const http_login_t& login,
            sharing_state_t& state, publish_outcome_t& outcome, const std::atomic<bool>* cancel)
{
    outcome = {};
    // What was published elsewhere is no business of this collection.
    if (state.publish_url != server.url) {
        state.published.clear();
        state.publish_url = server.url;
        state.publish_tag.clear();
        state.publish_sync_token.clear();
    }
    publisher_c publisher(server, login, state, outcome, cancel);
    publisher.run(items);
    if (outcome.restored > 0)
        outcome.message = "Restored " + std::to_string(outcome.restored) +
                          (outcome.restored == 1 ? " event that another program" : " events that another program") +
                          " changed or deleted on " + http_host_of(server.url) + ".";
    if (outcome.failed == 0 && !publisher.look_failed())
        return 0;
    const caldav_error_t& e = publisher.first_error();
    outcome.message = "Cannot publish to " + http_host_of(server.url) + ": " +
                      (e.text.empty() ? std::string("the publish was stopped.") : e.text) + " ";
    if (outcome.failed > 0)
        outcome.message += std::to_string(outcome.failed) + (outcome.failed == 1 ? " change waits" : " changes wait") +
                           " for the next sync.";
    else
        outcome.message += "The next sync looks again for events another program changed or deleted there.";
    return -1;
}

int refresh_subscription(const subscription_t& sub, const http_login_t& login, subscription_state_t& state,
                         refresh_outcome_t& outcome, const std::atomic<bool>* cancel)
{
    outcome = {};
    const std::string& cache = sub.cache_file;
    const bool cached = file_exists(cache);
    caldav_target_t target;
    target.login = login;
    target.cancel = cancel;
    caldav_error_t e;
    const auto fail = [&](const std::string& why) {
        // The reason may quote what the server sent (an href, a line).
        outcome.message = cut_text("Cannot refresh \"" + sub.name + "\" from " + http_host_of(sub.server.url) + ": " +
                                       why,
                                   MAX_FAILURE);
        state.failure = outcome.message;
        return -1;
    };
    const auto net_fail = [&] {
        outcome.login_refused = refused(e);
        return fail(e.text);
    };
    const auto done = [&] {
        state.refreshed = now();
        state.failure.clear();
        return 0;
    };

    if (cache.empty())
        return fail("no cache file is named for it.");
    // A calendar of that name that no refresh made is the user's own: it is
    // never written over. A refresh cut off before its state was written
    // made a cache that says whose it is.
    if (cached && state.refreshed == 0 && !is_own_cache(cache, sub.name))
        return fail(cache +
                    " is a calendar that this subscription did not make; it is left alone. Remove it or "
                    "give the subscription another name.");

    std::vector<ical_source_text_t> texts;
    std::string tag, modified, sync_token;
    server_copy_t copy;
    const std::string copy_path = server_copy_path(cache);
    const bool collection = !is_feed(sub.server.url);
    if (!collection) {
        target.url = sub.server.url;
        bool unchanged = false;
        std::string data;
        feed_version_t known, version;
        if (cached)
            known = {state.tag, state.modified};
        if (feed_fetch(target, known, unchanged, data, version, e) != 0)
            return net_fail();
        tag = kept_tag(std::move(version.etag));
        // An HTTP date is 29 bytes; anything much longer is kept by no one.
        if (version.last_modified.size() <= MAX_LAST_MODIFIED)
            modified = std::move(version.last_modified);
        if (unchanged) {
            state.tag = tag;
            state.modified = modified;
            return done();
        }
        texts.push_back({sub.server.url, std::move(data)});
    } else {
        target.url = sub.server.url;
        // The copy counts only beside the cache it was built into; without
        // it (or with a damaged one) the collection is fetched whole.
        const bool known = cached && read_server_copy(copy_path, copy) == 0 && copy.url == target.url;
        copy_update_t update{state.tag, state.sync_token};
        if (!known) {
            copy = {target.url, {}};
            update = {};
        }
        if (update_server_copy(target, copy, update, e) != 0)
            return net_fail();
        // Tags and tokens come from the server: an overlong one is not kept
        // (the state must still read), so the next refresh asks anew.
        tag = kept_tag(std::move(update.tag));
        sync_token = kept_tag(std::move(update.sync_token));
        if (known && !update.changed) {
            state.tag = tag;
            state.sync_token = sync_token;
            return done();
        }
        texts.reserve(copy.resources.size());
        for (const auto& [key, r] : copy.resources)
            if (holds_event(r.text))
                texts.push_back({r.href, r.text});
    }
    std::string error;
    cache_passed_over_t passed;
    if (write_cache_calendar(cache, subscription_cache_title(sub.name), texts, outcome.appointments, error, &passed) !=
        0)
        return fail(error);
    // After the cache: a copy never holds what its cache does not. Without
    // it the state keeps its old token, and the changes are asked for again.
    if (collection && write_server_copy(copy_path, copy, error) != 0)
        return fail(copy_path + ": " + error);
    state.tag = tag;
    state.modified = modified;
    state.sync_token = sync_token;
    outcome.changed = true;
    outcome.passed_over = passed.count;
    if (passed.count > 0) {
        outcome.message = "Refreshed \"" + sub.name + "\" from " + http_host_of(sub.server.url) + " without " +
                          std::to_string(passed.count) + (passed.count == 1 ? " event:" : " events:");
        for (const std::string& line : passed_over_lines(passed))
            outcome.message += "\n" + line;
    }
    return done();
}

int remove_stale_sharing_temporaries(const std::string& calendar_path, const sharing_settings_t& settings,
                                     std::time_t before)
{
    int removed = remove_stale_temporaries(sharing_settings_path(calendar_path), before) +
                  remove_stale_temporaries(sharing_state_path(calendar_path), before);
    for (const subscription_t& sub : settings.subscriptions)
        removed += remove_stale_temporaries(sub.cache_file, before) +
                   remove_stale_temporaries(server_copy_path(sub.cache_file), before);
    return removed;
}

void set_publish_hook(publish_hook_t hook)
{
    publish_hook = std::move(hook);
}
