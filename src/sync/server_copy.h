// What a collection on the server held when it was last fetched: each
// member's href, ETag and text as the server gave them, kept in a file
// beside the cache built from it, so that a refresh fetches only what
// changed and rebuilds the cache from the texts kept here. Also the base a
// sync against the collection compares with.
//
// The file holds bytes the server sent; it is written through the safe
// replacement and read as hostile: a regular file within COPY_MAX_BYTES, of
// the form write_server_copy gives, or it reads as no copy at all (then
// the next update fetches the collection whole).
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "net/caldav.h"

inline constexpr std::size_t COPY_MAX_BYTES = std::size_t{256} << 20;

struct server_resource_t {
    std::string href;  // as the server gave it
    std::string etag;  // quotes kept
    std::string text;  // its iCalendar text
};

struct server_copy_t {
    std::string url;                                     // the collection's, as the settings give it
    std::map<std::string, server_resource_t> resources;  // by dav_path_key of the href
};

// The file that keeps the copy behind the cache calendar at cache_file:
// data/NAME.dvx has data/NAME.server.
std::string server_copy_path(const std::string& cache_file);

// 0, or -1 with copy empty (missing, damaged, too large, not a regular
// file).
int read_server_copy(const std::string& path, server_copy_t& copy);
int write_server_copy(const std::string& path, const server_copy_t& copy, std::string& error);

// What an update starts from and what it found.
struct copy_update_t {
    std::string tag;          // in: the collection's change tag when copy was taken; out: its tag now
    std::string sync_token;   // in: its sync-token then ("": none, or copy unknown); out: now ("": none)
    bool etags_only = false;  // in: keep only each member's ETag (texts stay as the changes bring them)
    bool changed = false;     // out: copy changed
    int requests = 0;         // out: requests made
};

// Brings copy up to the collection at target.url, asking only for what
// changed:
//   - with a sync-token: one sync-collection REPORT for the changes since
//     then, and a calendar-multiget of the members it sent without data;
//   - without one, or when that fails otherwise than by the network or a
//     refused login (the server no longer knows the token): the change tag
//     (PROPFIND, depth 0), and when it differs, the ETags of every member
//     (PROPFIND, depth 1) and a calendar-multiget of those new or changed.
// A copy not known to hold the collection at some moment has no tag and no
// token in update. An empty copy is fetched whole (change tag, then one
// calendar-query REPORT). A copy of another collection than target.url is
// emptied first.
// With etags_only (what a publish asks, to see which of its events another
// client changed or deleted) no member is fetched: a copy, empty or not,
// is brought up from the ETags of the listing or of the changes alone.
// On failure copy may hold part of the changes: the caller keeps the old
// tag and token with it, so the next update asks for them again.
int update_server_copy(const caldav_target_t& target, server_copy_t& copy, copy_update_t& update,
                       caldav_error_t& error);
