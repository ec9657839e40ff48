// Keeping a calendar in step with a CalDAV collection both ways: the
// collection's events are the calendar's own appointments; what either side
// added, changed or deleted since the last run goes to the other.
//
// What both sides last agreed on is kept in the state (state.synced: per
// resource its href, ETag, UID, the digest of the calendar's own export of
// its event and the server's text). A change here is found by comparing
// each event's export (ical_objects_of, one object per UID: a series with
// its changed occurrences) with the agreed digest, so changes made while
// offline go out on the next run without any log of them. The identity of
// an event is its UID: a moved or renamed appointment is put again at its
// own href, never deleted and made anew.
//
// One run:
//   1. ask: the server's changes since state.sync_token (update_server_copy:
//      sync-collection, else the ETags of one PROPFIND, and the changed
//      members alone in a calendar-multiget), nothing else when the
//      collection did not change;
//   2. per UID, against the agreed version (a change is one of any of its
//      components: the series, each changed occurrence):
//        changed there only        -> the server's version replaces ours
//                                     (added when ours was deleted here);
//        deleted there, not here   -> removed here;
//        deleted there, changed here -> ours is put again;
//        changed here only         -> PUT with If-Match on the agreed ETag
//                                     of the server's text with what
//                                     changed here alone (ical_merge.h),
//                                     so that what the calendar does not
//                                     hold stays; the export when that text
//                                     will not merge (sent_whole);
//        deleted here only         -> DELETE with If-Match;
//        new here                  -> PUT with If-None-Match: * at the
//                                     collection + the UID + ".ics";
//        changed on both sides, each in other components (one occurrence
//        here, another or the series there)
//                                  -> both joined: the server's version with
//                                     the components changed here, in the
//                                     calendar and PUT with If-Match;
//        one component changed on both sides
//                                  -> a conflict: the server's version
//                                     becomes the appointment, ours is kept
//                                     as a new appointment with a fresh UID,
//                                     the line KEPT_FROM_HERE ending its
//                                     comments, and put as new;
//        both sides the same       -> agreed as it is (also for a UID on the
//                                     server that the state does not know:
//                                     after a lost state or token, events
//                                     are matched by UID, never doubled;
//                                     one that differs is a conflict);
//        changed there into what the calendar cannot hold -> removed here,
//                                     kept there (when changed here too:
//                                     ours is kept as in a conflict);
//        an agreed event whose text there no longer reads, or holds
//        several UIDs              -> no change there: it stays here, and
//                                     an edit made here is put over it
//                                     from the agreed text;
//      only the collection's direct members count: an href elsewhere on
//      the server is no event of it;
//   3. deletions: more than options.deletions_asked on either side at
//      once (events that leave the calendar because the server changed
//      them into what it cannot hold count as deleted here) is refused
//      (step deletions, nothing changed) unless options.allow_deletions;
//   4. save: the calendar is written through `save` when it changed, and
//      only then does state take the server's changes (a run cut off
//      earlier asks for them again next time, and a failed save counts
//      nothing); state for another collection than server.url is kept
//      until this one's first save;
//   5. send: the PUTs and DELETEs, each answer recorded in state at once.
//      A 412 (the event changed there meanwhile) or a 409 (its UID lies at
//      another href) is settled by another round of 1-5 (at most three in
//      all): the change fetched and judged as above.
// An event of the collection that the calendar cannot hold (outside
// 1970-2037, a recurrence it would expand, a task, a damaged text) is kept
// in state as the server's (held false) and is never changed or deleted
// on the server; it is not in the calendar, which is no deletion.
//
// The caller holds the calendar's lock for the whole run and writes state
// (write_sharing_state) after sync_both_ways returns, whatever it returned.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "net/caldav.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"

class calendar_c;

// The last line of the comments of a copy kept in a conflict.
inline constexpr const char* KEPT_FROM_HERE = "Kept from this computer: changed here while another device changed it";

// Where a run failed, so that each caller words its own message.
enum class two_way_step {
    none,
    ask,        // the server's changes could not be had (error says why)
    deletions,  // refused: more deletions at once than asked for (the outcome counts them)
    save,       // the calendar could not be written (save_error says why)
    send,       // a PUT or DELETE failed (error, the first); the rest waits for the next run
};

struct two_way_options_t {
    int deletions_asked = 5;       // more deletions on one side in one run need allow_deletions
    bool allow_deletions = false;  // the user agreed to them
};

struct two_way_outcome_t {
    int from_server = 0;    // events added or changed here from the server
    int to_server = 0;      // events put on the server
    int conflicts = 0;      // events changed on both sides: ours kept as a copy
    int deleted_here = 0;   // removed here, deleted on the server
    int deleted_there = 0;  // deleted on the server, removed here
    int not_held = 0;       // events of the collection the calendar cannot hold, left as they are
    int failed = 0;         // changes not sent, for the next run
    int sent_whole = 0;     // changed events put as the calendar's export: their server text would not merge
    int requests = 0;
    two_way_step step = two_way_step::none;  // of the first failure
    caldav_error_t error;                    // ask, send: the failed request's
    std::string save_error;                  // save: the message of save
    bool login_refused = false;              // the server refused the login (401, 403)
    bool unchanged() const { return from_server + to_server + conflicts + deleted_here + deleted_there + failed == 0; }
};

// Writes the calendar (safe replacement with backup); 0, or -1 with error.
using save_calendar_fn = std::function<int(std::string& error)>;

// One run over book and the collection at server.url. 0 when everything
// was settled; -1 with outcome.step and its error. state.calendar_path is
// not used: state is the caller's to write.
int sync_both_ways(calendar_c& book, const sharing_server_t& server, const http_login_t& login, sharing_state_t& state,
                   const save_calendar_fn& save, two_way_outcome_t& outcome, const two_way_options_t& options = {},
                   const std::atomic<bool>* cancel = nullptr);

// Test seam: called after each step of a run that leaves a mark (the
// changes were asked for, the calendar saved, each PUT or DELETE
// answered), before the run goes on; a test may end the process there.
// An empty function takes it away.
using two_way_hook_t = std::function<void()>;
void set_two_way_hook(two_way_hook_t hook);
