// Publishing a calendar to a CalDAV collection and refreshing the caches of
// its subscriptions. The network part runs on plain data, so the window can
// run it on a worker thread while the book stays with the window's thread:
//   1. on the book's thread: publish_items_of(book) -> items;
//   2. anywhere: publish(items, ...) and refresh_subscription(...), which
//      touch no book, only the server, the cache files and the state;
//   3. on the book's thread: re-read the included caches that changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"

class calendar_c;

// One of the book's own appointments as the calendar object that is put on
// the server: its UID (appointment_c::identity, kept through a move or a
// rename, so the event is put again at its own href) and a VCALENDAR
// holding its VEVENT, a series' with those of its changed occurrences.
struct publish_item_t {
    std::string uid;
    std::string ical;
};
// The book's own appointments (not those of included calendars).
std::vector<publish_item_t> publish_items_of(const calendar_c& book);

// The UID as one segment of a path: unreserved bytes stay, the rest are
// %XX, so no UID can leave the collection ("../") or end the path ('?').
// An event's resource is the collection's path + this + ".ics".
std::string path_segment(const std::string& uid);

// The first UID in a calendar object's text, its lines unfolded; "" when
// none.
std::string uid_in_text(const std::string& text);

// The password for a server, asked for by the caller's own means (the
// secret store, the terminal); "" for none (then ~/.netrc is used).
using password_fn = std::function<std::string(const sharing_server_t& server)>;

struct publish_outcome_t {
    int put = 0, deleted = 0, unchanged = 0, failed = 0;
    int restored = 0;            // put again: another client changed or deleted them
    std::string message;         // one text for the user: what failed, else what was restored; "" for neither
    bool login_refused = false;  // the server refused the login (401, 403): ask for a password, try again
};

// Mirrors items to server one way: an item whose UID is not in state is PUT
// with If-None-Match: * at the collection's path + the UID (bytes other
// than letters, digits, '-', '_', '~' and a '.' not first as %XX) + ".ics",
// a known one whose text changed (its digest) with If-Match on its known
// ETag, and a UID in state that is no longer among items is DELETEd with
// If-Match.
//
// The server's copy wins nothing: the mirror is one way. Each run first
// looks at what the collection holds at the hrefs of state (one request
// when nothing changed there: update_server_copy with ETags only, from the
// change tag and sync-token kept in state). An event of state that another
// client deleted is put again with If-None-Match: *, one whose ETag is not
// the one stored is put again with If-Match on the server's ETag; both
// count as restored, and the outcome's message says how many. Other
// requests are made with the ETags seen, too. A stored ETag that is empty
// (the server sent none for our PUT, as one that alters what it stores
// does) takes the first one seen while the event is unchanged here, so our
// own write is not taken for another's. A 412 means
// the event changed once more meanwhile; its ETag is read again (GET) and
// the request made once more on it (a PUT with If-None-Match when the
// event is gone; a DELETE of a gone event counts as done). The tag and
// sync-token seen go into state at the end of a run that left no event
// unrestored; otherwise the next run asks from the old ones again. When
// the look fails, local changes are still put, and the run fails.
//
// A 412 on If-None-Match for a UID not in state means a resource lies at
// our href already: it is taken over (its ETag read, then
// PUT with If-Match) only when it holds this very UID and the UID has the
// export's form (is_export_uid: one of ours, put before the state was
// lost); otherwise it is left alone and counts as failed.
//
// Only UIDs in state are ever changed or deleted, and only at the href of
// their UID (an entry of state that names another href is dropped unused);
// events on the server that are not in state are never touched. A server
// URL other than state.publish_url starts the state's published events
// anew. state is updated for each request that succeeded, so a failed
// publish is taken up again next time.
//
// Nothing is put that the state file does not know: before the first PUT
// of new events, their hrefs are written to state.calendar_path's state
// file, pending (when that fails, no new event is put). A run that finds
// pending events (one killed after a PUT, or whose PUT failed in a way
// that may have stored it) first settles them: the collection is listed
// (PROPFIND) and each one listed read (GET); one with its own UID becomes
// known with its ETag, anything else is dropped from the state and left
// alone. A long publish writes the answers to the state file every few
// seconds; the caller writes the state once publish returns. After a refused login or a transport failure no further
// request is made (what is left counts as failed). 0 when every request
// succeeded, else -1 (the outcome's message says what failed, once).
int publish(const std::vector<publish_item_t>& items, const sharing_server_t& server, const http_login_t& login,
            sharing_state_t& state, publish_outcome_t& outcome, const std::atomic<bool>* cancel = nullptr);

struct refresh_outcome_t {
    bool changed = false;        // the cache file was written anew
    long appointments = 0;       // in the cache written (when changed)
    long passed_over = 0;        // events of the server not in the cache written (see ical_cache.h)
    std::string message;         // "" on success; with passed_over, a line, then one for each event
                                 // left out and why (see passed_over_lines)
    bool login_refused = false;  // the server refused the login (401, 403)
};

// Fetches the remote calendar of sub (one small request when it did not
// change: the collection's changes since its sync-token, or its change tag,
// or the feed's ETag and Last-Modified date, see feed_fetch) and, when it
// changed, writes its events as the read-only cache calendar sub.cache_file
// beside the calendar (making "data" when it is missing), titled
// subscription_cache_title(sub.name); events the cache cannot hold are
// counted in the outcome and named in its message. A URL whose path ends
// in ".ics" is a feed (GET with If-None-Match), any other a collection:
// its members' texts are kept in server_copy_path(sub.cache_file), only
// what changed is fetched (update_server_copy), and the cache is rebuilt
// from the copy's VEVENTs; the copy is written after the cache. The cache
// is only replaced by a complete fetch whose every object reads (see
// ical_cache.h). On success state gets the tag and the sync-token (none
// when one is longer than a real one can be) and the moment (now()) and
// loses its failure; 0. Else -1 with the message (cut to a few kilobytes),
// also kept as state.failure; the old cache stays. A cache file that is
// there while state knows of no refresh
// (state.refreshed 0) and that does not carry the cache title is taken for
// a calendar of the user's and never written over: -1. One that carries it
// is a cache of a refresh cut off before its state was written, or whose
// state was lost, and is refreshed.
int refresh_subscription(const subscription_t& sub, const http_login_t& login, subscription_state_t& state,
                         refresh_outcome_t& outcome, const std::atomic<bool>* cancel = nullptr);

// The login for a server from the settings and password_fn.
http_login_t login_for(const sharing_server_t& server, const password_fn& password);

// Removes the temporary files that stopped writes of the calendar's sharing
// file, its state and its subscriptions' caches left, last changed before
// `before` (remove_stale_temporaries in fileio/safe_file.h): only for a
// caller that holds the calendar's lock. Returns how many were removed.
int remove_stale_sharing_temporaries(const std::string& calendar_path, const sharing_settings_t& settings,
                                     std::time_t before);

// Test seam: called with the href after the server answered each PUT of a
// publish (or the request failed), before anything records the answer; a
// test may end the process there. An empty function takes it away.
using publish_hook_t = std::function<void(const std::string& href)>;
void set_publish_hook(publish_hook_t hook);
