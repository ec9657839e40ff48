// What sharing remembers between runs, per calendar, in its state file
// (sharing_state_path): for each published event the UID Dravix gave it,
// where it lies on the server and its ETag there, and a digest of the text
// last put, and the collection's change tag and sync-token as the last
// publish began; for each subscription the change tag or ETag of the remote
// calendar and the collection's sync-token at its last refresh, and when
// that was; for a calendar kept in step with a collection both ways, each
// resource of the collection as both sides last agreed on it (see
// two_way.h). Only events named here
// are ever changed or deleted on the server.
//
// An event's href is written here, marked pending, before its first PUT is
// sent, so that a publish killed at any moment leaves no event on the
// server that no state knows: the next publish settles each pending one
// against the server (see sharing.h).
//
// A line-oriented text file written by the program through the safe
// replacement; a damaged or missing file reads as an empty state (then the
// next publish finds its events again by their UIDs, see sharing.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

struct published_event_t {
    std::string href;          // path on the server
    std::string etag;          // quotes kept
    std::uint64_t digest = 0;  // of the iCalendar text last put
    bool pending = false;      // its first PUT may have been sent, its answer is not known (no ETag, no digest)
};

struct subscription_state_t {
    std::string tag;            // collection change tag, or the feed's ETag
    std::time_t refreshed = 0;  // last successful refresh; 0: never
    std::string failure;        // message of the last failed refresh; "" after a success
    std::string modified{};     // the feed's Last-Modified date at the last refresh
    std::string sync_token{};   // the collection's sync-token at the last refresh ("": it offers none)
};

// A resource of the collection a calendar is kept in step with, as both
// sides last agreed on it. Its text is the server's, kept whole, also for
// what the calendar does not hold; a text too large for the state file is
// written as none (unknown).
struct synced_resource_t {
    std::string href;          // path on the server
    std::string etag;          // quotes kept; "" when the server sent none for our PUT
    std::string uid;           // of its event
    std::uint64_t digest = 0;  // of the calendar's own export of the event (ical_objects_of)
    bool held = true;          // false: the calendar cannot hold it; it stays on the server as it is
    std::string text{};        // the server's text
};

struct sharing_state_t {
    std::string publish_url;                             // the collection the events below were published to
    std::string publish_tag{};                           // its change tag as the last publish began ("": none known)
    std::string publish_sync_token{};                    // its sync-token then ("": none known, or it offers none)
    std::map<std::string, published_event_t> published;  // by UID
    std::map<std::string, subscription_state_t> subscriptions;  // by name
    std::string sync_url{};                                     // the collection the calendar is kept in step with
    std::string sync_tag{};                                     // its change tag when the resources below were agreed
    std::string sync_token{};                                   // its sync-token then ("": none known)
    std::map<std::string, synced_resource_t> synced{};          // by dav_path_key of the href
    std::string calendar_path{};  // whose state it is: set by read_sharing_state, where publish writes it
};

// Reads the state file of the calendar (a regular file of a bounded size;
// anything else reads as damaged). 0, or -1 with the state empty; either
// way state.calendar_path is calendar_path.
int read_sharing_state(const std::string& calendar_path, sharing_state_t& state);
int write_sharing_state(const std::string& calendar_path, const sharing_state_t& state, std::string& error);
