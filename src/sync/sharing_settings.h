// What a calendar shares: where its own appointments are published, or the
// collection it is kept in step with both ways, and which remote calendars
// it subscribes to. Kept per calendar in a profile
// (INI) file beside it that the user may edit: for "work.dvx" it is
// "work.sharing" (any other name: the name + ".sharing").
//
//   [publish]
//   url=https://dav.example.org/alice/work/
//   user=alice
//   ca-file=/etc/ssl/private-ca.pem
//
// or, instead of [publish] (a calendar has one of the two, never both):
//
//   [sync]
//   url=https://dav.example.org/alice/work/
//   user=alice
//
//   [subscription family]
//   url=https://dav.example.org/alice/family/
//   user=alice
//
// A subscription's name names its cache: the read-only calendar
// "data/NAME.dvx" beside the calendar, whatever the current folder,
// included as "data/NAME" (an included name is looked up beside the
// calendar that includes it, see format/calfile.h).
// Passwords are never kept here: the window keeps them in the desktop's
// secret store, the command line reads ~/.netrc or asks on the terminal.
#pragma once

#include <string>
#include <vector>

struct sharing_server_t {
    std::string url;      // http or https; a CalDAV collection, or an .ics feed
    std::string user;     // empty: none, or what ~/.netrc says for the host
    std::string ca_file;  // empty: the system's authorities
};

struct subscription_t {
    std::string name;  // letters, digits, '-', '_' and '.', not first, at most 64 bytes
    sharing_server_t server;
    std::string cache_file{};  // subscription_cache_file of the calendar (read_sharing_settings sets it)
};

struct sharing_settings_t {
    sharing_server_t publish;  // url empty: nothing is published
    sharing_server_t sync;     // url empty: not synced; set: publish.url is empty
    std::vector<subscription_t> subscriptions;
    bool empty() const { return publish.url.empty() && sync.url.empty() && subscriptions.empty(); }
};

// The sharing file of a calendar file.
std::string sharing_settings_path(const std::string& calendar_path);
// The state file of a calendar file, beside its sharing file: "work.dvx" ->
// "work.sharing-state" (see sharing_state.h).
std::string sharing_state_path(const std::string& calendar_path);

// The include name and the cache file of a subscription, as the calendar
// names them.
std::string subscription_include_name(const std::string& name);  // "data/NAME"
std::string subscription_cache_path(const std::string& name);    // "data/NAME.dvx"
// The cache file of a subscription of the calendar at calendar_path:
// "data/NAME.dvx" in the calendar's folder.
std::string subscription_cache_file(const std::string& calendar_path, const std::string& name);
// The title of a subscription's cache, "NAME (subscribed)": it tells a cache
// that a refresh made from a calendar of the user's by that name.
std::string subscription_cache_title(const std::string& name);
// Whether name may name a subscription (see subscription_t).
bool is_subscription_name(const std::string& name);

// Reads the sharing file of calendar_path. A missing file gives empty
// settings and 0. -1 with a message naming the file (and the line) when it
// is no regular file (a FIFO, a device, also behind a link), is too large
// for a sharing file, cannot be read or holds a bad name, a URL that is not
// http or https, a URL with a password in it, two subscriptions of one
// name, or both a [publish] and a [sync] URL.
int read_sharing_settings(const std::string& calendar_path, sharing_settings_t& settings, std::string& error);

// Writes settings into the sharing file (safe replacement with backup); keys
// and lines the user added stay. 0 or -1 with the message (also for
// settings that both publish and sync).
int write_sharing_settings(const std::string& calendar_path, const sharing_settings_t& settings, std::string& error);
