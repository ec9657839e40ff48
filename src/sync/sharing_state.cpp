// The state file, one record a line, fields apart by one blank, each field
// written as ':' and its bytes with blanks, '%' and control characters as
// %XX (so an empty field is ":"):
//   dravix-sharing-state 1
//   publish :URL :TAG :SYNC-TOKEN      (TAG and SYNC-TOKEN may be missing)
//   event :UID :HREF :ETAG :DIGEST          (DIGEST 16 hex digits)
//   pending :UID :HREF
//   sync :URL :TAG :SYNC-TOKEN
//   synced :HREF :ETAG :UID :DIGEST :HELD :TEXT   (HELD "1" or "0")
//   subscription :NAME :REFRESHED :TAG :FAILURE :MODIFIED :SYNC-TOKEN
//                          (REFRESHED seconds since 1970; MODIFIED and
//                          SYNC-TOKEN may be missing)
#include "sync/sharing_state.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <ostream>
#include <vector>

#include "fileio/safe_file.h"
#include "net/multistatus.h"
#include "net/small_file.h"
#include "sync/sharing_settings.h"

namespace {

constexpr const char* HEADER = "dravix-sharing-state 1";
// What the program writes stays far below these.
constexpr std::size_t STATE_MAX_BYTES = std::size_t{64} << 20;
// A synced resource's line holds its whole text.
constexpr std::size_t LINE_MAX_BYTES = std::size_t{16} << 20;
// The server's texts kept, each and together, so that the state, escaped
// (at most three bytes a byte), reads again: one that would not read would
// make every later run match all events anew. A text left out is unknown
// (an edit of it is then sent as the calendar's export).
constexpr std::size_t TEXT_KEPT_MAX = std::size_t{4} << 20;
constexpr std::size_t TEXTS_KEPT_MAX = std::size_t{16} << 20;

std::string field(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = ":";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool unfield(std::string_view f, std::string& out)
{
    if (f.empty() || f.front() != ':')
        return false;
    out.clear();
    for (std::size_t i = 1; i < f.size(); ++i) {
        if (f[i] != '%') {
            out += f[i];
            continue;
        }
        const int hi = i + 1 < f.size() ? hex_digit(f[i + 1]) : -1;
        const int lo = i + 2 < f.size() ? hex_digit(f[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// The line's words, each unescaped; false when one is no field.
bool split(std::string_view line, std::string& kind, std::vector<std::string>& fields)
{
    fields.clear();
    const std::size_t blank = line.find(' ');
    kind = std::string(line.substr(0, blank));
    if (blank == std::string_view::npos)
        return true;
    line.remove_prefix(blank + 1);
    for (;;) {
        const std::size_t next = line.find(' ');
        std::string f;
        if (!unfield(line.substr(0, next), f))
            return false;
        fields.push_back(std::move(f));
        if (next == std::string_view::npos)
            return true;
        line.remove_prefix(next + 1);
    }
}

template <class T>
bool number(const std::string& s, T& value, int base)
{
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, value, base);
    return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

// f: the fields, a buffer the caller keeps from line to line.
bool read_line(const std::string& line, sharing_state_t& state, std::vector<std::string>& f)
{
    std::string kind;
    if (!split(line, kind, f))
        return false;
    if (kind == "publish" && f.size() >= 1 && f.size() <= 3) {
        state.publish_url = f[0];
        if (f.size() >= 2)
            state.publish_tag = f[1];
        if (f.size() == 3)
            state.publish_sync_token = f[2];
        return true;
    }
    if (kind == "event" && f.size() == 4) {
        published_event_t e;
        e.href = f[1];
        e.etag = f[2];
        return !f[0].empty() && f[3].size() == 16 && number(f[3], e.digest, 16) &&
               state.published.emplace(f[0], std::move(e)).second;
    }
    if (kind == "pending" && f.size() == 2) {
        published_event_t e;
        e.href = f[1];
        e.pending = true;
        return !f[0].empty() && state.published.emplace(f[0], std::move(e)).second;
    }
    if (kind == "sync" && f.size() == 3) {
        state.sync_url = f[0];
        state.sync_tag = f[1];
        state.sync_token = f[2];
        return true;
    }
    if (kind == "synced" && f.size() == 6) {
        synced_resource_t r;
        r.href = f[0];
        r.etag = f[1];
        r.uid = f[2];
        if (r.href.empty() || f[3].size() != 16 || !number(f[3], r.digest, 16) || (f[4] != "0" && f[4] != "1"))
            return false;
        r.held = f[4] == "1";
        r.text = std::move(f[5]);
        std::string key = dav_path_key(r.href);
        return state.synced.emplace(std::move(key), std::move(r)).second;
    }
    if (kind == "subscription" && f.size() >= 4 && f.size() <= 6) {
        subscription_state_t s;
        long long refreshed = 0;
        if (f[0].empty() || !number(f[1], refreshed, 10) || refreshed < 0)
            return false;
        s.refreshed = static_cast<std::time_t>(refreshed);
        s.tag = f[2];
        s.failure = f[3];
        if (f.size() >= 5)
            s.modified = f[4];
        if (f.size() == 6)
            s.sync_token = f[5];
        return state.subscriptions.emplace(f[0], std::move(s)).second;
    }
    return false;
}

}  // namespace

int read_sharing_state(const std::string& calendar_path, sharing_state_t& state)
{
    state = {};
    state.calendar_path = calendar_path;
    std::string bytes, system_text;
    switch (read_small_file(sharing_state_path(calendar_path), STATE_MAX_BYTES, bytes, system_text)) {
    case small_file_read::read: break;
    case small_file_read::missing: return 0;
    default: return -1;
    }
    const std::string_view header = HEADER;
    std::string_view rest = bytes;
    // Every line ends with its line break: a file cut short mid-line (a
    // synced text, say) is damaged, not a shorter text.
    if (!rest.starts_with(header) || !rest.ends_with('\n') || rest[header.size()] != '\n')
        return -1;
    rest.remove_prefix(std::min(rest.size(), header.size() + 1));
    sharing_state_t read;
    read.calendar_path = calendar_path;
    std::vector<std::string> fields;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > LINE_MAX_BYTES || !read_line(std::string(rest.substr(0, end)), read, fields))
            return -1;
        rest.remove_prefix(std::min(rest.size(), end + 1));
    }
    state = std::move(read);
    return 0;
}

int write_sharing_state(const std::string& calendar_path, const sharing_state_t& state, std::string& error)
{
    const auto write = [&](std::ostream& out) {
        out << HEADER << '\n';
        if (!state.publish_url.empty() || !state.publish_tag.empty() || !state.publish_sync_token.empty())
            out << "publish " << field(state.publish_url) << ' ' << field(state.publish_tag) << ' '
                << field(state.publish_sync_token) << '\n';
        for (const auto& [uid, e] : state.published) {
            if (e.pending) {
                out << "pending " << field(uid) << ' ' << field(e.href) << '\n';
                continue;
            }
            char digest[17];
            std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(e.digest));
            out << "event " << field(uid) << ' ' << field(e.href) << ' ' << field(e.etag) << ' ' << field(digest)
                << '\n';
        }
        if (!state.sync_url.empty())
            out << "sync " << field(state.sync_url) << ' ' << field(state.sync_tag) << ' ' << field(state.sync_token)
                << '\n';
        std::size_t texts = 0;
        for (const auto& [key, r] : state.synced) {
            const bool kept = r.text.size() <= TEXT_KEPT_MAX && texts + r.text.size() <= TEXTS_KEPT_MAX;
            texts += kept ? r.text.size() : 0;
            char digest[17];
            std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(r.digest));
            out << "synced " << field(r.href) << ' ' << field(r.etag) << ' ' << field(r.uid) << ' ' << field(digest)
                << ' ' << (r.held ? ":1" : ":0") << ' ' << field(kept ? r.text : std::string()) << '\n';
        }
        for (const auto& [name, s] : state.subscriptions)
            out << "subscription " << field(name) << ' ' << field(std::to_string(static_cast<long long>(s.refreshed)))
                << ' ' << field(s.tag) << ' ' << field(s.failure) << ' ' << field(s.modified) << ' '
                << field(s.sync_token) << '\n';
        return static_cast<bool>(out);
    };
    return replace_file(sharing_state_path(calendar_path), write, false, error);
}
