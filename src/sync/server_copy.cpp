// The copy's file: a header line, the collection's URL, then each member,
// every string written as its length and its bytes so that no text needs
// escaping:
//   dravix-server-copy 1
//   collection N            followed by the URL (N bytes) and a newline
//   resource H E T          followed by the href, ETag and text (H, E and
//                           T bytes) and a newline
#include "sync/server_copy.h"

#include <charconv>
#include <ostream>
#include <string_view>
#include <vector>

#include "fileio/safe_file.h"
#include "net/multistatus.h"
#include "net/small_file.h"

namespace {

// The newline belongs to the match, so a header ending in 10 is not taken for version 1.
constexpr std::string_view HEADER = "dravix-server-copy 1\n";

// Reads the next line of rest as its word and numbers, then the strings
// those numbers give the lengths of, and the newline after them.
class copy_reader_c {
public:
    // Only a view is kept, so the bytes must outlive the reader.
    explicit copy_reader_c(std::string_view bytes) : rest_(bytes) {}

    bool at_end() const { return rest_.empty(); }

    // The size of fields on entry sets how many numbers the line must have. After false the line,
    // and perhaps some strings, are already consumed and fields may be partly overwritten, so
    // reading cannot go on from there.
    bool record(std::string_view word, std::vector<std::string>& fields)
    {
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        if (!line.starts_with(word) || line.size() == word.size() || line[word.size()] != ' ')
            return false;
        line.remove_prefix(word.size() + 1);
        std::vector<std::size_t> sizes;
        while (!line.empty()) {
            std::size_t n = 0;
            // A sign, a letter or a number too large for size_t fails here; "5 3 120" gives the
            // sizes 5, 3 and 120.
            const auto r = std::from_chars(line.data(), line.data() + line.size(), n);
            if (r.ec != std::errc() || r.ptr == line.data())
                return false;
            line.remove_prefix(static_cast<std::size_t>(r.ptr - line.data()));
            if (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            sizes.push_back(n);
        }
        if (sizes.size() != fields.size())
            return false;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Each length is checked against what is left after the strings before it, so a
            // truncated file is rejected.
            if (sizes[i] > rest_.size())
                return false;
            fields[i] = std::string(rest_.substr(0, sizes[i]));
            rest_.remove_prefix(sizes[i]);
        }
        if (rest_.empty() || rest_.front() != '\n')
            return false;
        rest_.remove_prefix(1);
        return true;
    }

private:
    std::string_view rest_;
};

// On failure copy may hold the members read so far; read_server_copy empties it then.
int parse(std::string_view bytes, server_copy_t& copy)
{
    if (!bytes.starts_with(HEADER))
        return -1;
    copy_reader_c reader(bytes.substr(HEADER.size()));
    std::vector<std::string> url(1);
    if (!reader.record("collection", url))
        return -1;
    copy.url = std::move(url[0]);
    std::vector<std::string> f(3);
    while (!reader.at_end()) {
        if (!reader.record("resource", f) || f[0].empty())
            return -1;
        std::string key = dav_path_key(f[0]);
        // Two hrefs with the same key make the whole file invalid, since the map can hold only one
        // of them.
        if (!copy.resources.emplace(std::move(key), server_resource_t{f[0], f[1], f[2]}).second)
            return -1;
    }
    return 0;
}

// One update run; requests are counted in update.
class updater_c {
public:
    updater_c(const caldav_target_t& target, server_copy_t& copy, copy_update_t& update, caldav_error_t& error)
        : target_(target), copy_(copy), update_(update), error_(error)
    {
    }

    int run()
    {
        update_.changed = false;
        update_.requests = 0;
        // Members, tag and token belong to one collection. With another URL all are dropped
        // together, or an old tag could be compared with the new collection's.
        if (copy_.url != target_.url) {
            copy_ = {target_.url, {}};
            update_.tag.clear();
            update_.sync_token.clear();
        }
        if (!update_.sync_token.empty()) {
            const int result = sync_changes();
            // A transport failure or a 401 ends the run, as the full comparison would need the
            // same connection and login.
            if (result == 0 || error_.kind == caldav_failure::transport || error_.status == 401)
                return result;
            // The server lost or expired the token, or offers the property
            // but not the report: compare every member.
            error_ = {};
        }
        std::string tag, sync_token;
        ++update_.requests;
        if (caldav_change_tag(target_, tag, error_, &sync_token) != 0)
            return -1;
        // Taken before the fetch: a change in between is fetched again
        // next time, never missed.
        const bool same = !tag.empty() && tag == update_.tag;
        update_.tag = tag;
        update_.sync_token = sync_token;
        if (same)
            return 0;
        // An empty copy needs every text anyway, so one request for all of them replaces a listing
        // followed by fetches. When only ETags are wanted, the listing alone is enough.
        return copy_.resources.empty() && !update_.etags_only ? fetch_all() : compare_etags();
    }

private:
    // Applies the changes since the stored token. Members reported without their text are
    // collected and fetched together at the end.
    int sync_changes()
    {
        std::vector<caldav_item_t> changes;
        std::string token;
        ++update_.requests;
        if (caldav_sync_changes(target_, update_.sync_token, changes, token, error_) != 0)
            return -1;
        std::vector<std::string> without_data;
        for (caldav_item_t& c : changes) {
            if (c.gone)
                remove(c.href);
            else if (c.data.empty() && !update_.etags_only)
                without_data.push_back(std::move(c.href));
            else
                take(std::move(c));
        }
        if (fetch(without_data) != 0)
            return -1;
        // The token moves on only once the missing texts are in, so a failed fetch does not pass
        // over changes.
        update_.sync_token = std::move(token);
        return 0;
    }

    // Removes nothing, which is right only because run calls it with an empty copy.
    int fetch_all()
    {
        std::vector<caldav_item_t> items;
        ++update_.requests;
        if (caldav_fetch_all(target_, items, error_) != 0)
            return -1;
        for (caldav_item_t& item : items)
            take(std::move(item));
        return 0;
    }

    // Lists the members with their ETags, fetches the new and changed ones and drops those no
    // longer listed.
    int compare_etags()
    {
        std::vector<caldav_item_t> listed;
        ++update_.requests;
        if (caldav_list(target_, listed, error_) != 0)
            return -1;
        std::map<std::string, std::string> now;  // ETag by key
        std::vector<std::string> wanted;
        for (caldav_item_t& item : listed) {
            std::string key = dav_path_key(item.href);
            const auto kept = copy_.resources.find(key);
            // Without an ETag there is no telling whether a member changed, so it is fetched each
            // time; take still reports a change only if something differs.
            const bool changed = kept == copy_.resources.end() || item.etag.empty() || kept->second.etag != item.etag;
            // Recorded before take moves the item away, as the removal below needs every listed
            // key.
            now.emplace(key, item.etag);
            if (changed && update_.etags_only)
                take(std::move(item));
            else if (changed)
                wanted.push_back(item.href);
        }
        for (auto it = copy_.resources.begin(); it != copy_.resources.end();) {
            if (now.contains(it->first)) {
                ++it;
            } else {
                it = copy_.resources.erase(it);
                update_.changed = true;
            }
        }
        return fetch(wanted);
    }

    // The members at hrefs; one the server answers as not found is gone.
    int fetch(const std::vector<std::string>& hrefs)
    {
        if (hrefs.empty())
            return 0;
        std::vector<caldav_item_t> items;
        // Rounds up to whole batches: were a batch 50 hrefs, 50 would count as one request and 51
        // as two. Counted before the call, so failed requests are included.
        update_.requests += static_cast<int>((hrefs.size() + MULTIGET_BATCH - 1) / MULTIGET_BATCH);
        if (caldav_multiget(target_, hrefs, items, error_) != 0)
            return -1;
        std::map<std::string, caldav_item_t> got;
        for (caldav_item_t& item : items) {
            // Answers are matched to the requested hrefs by key, the form the copy is indexed by,
            // and not by the href as spelled.
            std::string key = dav_path_key(item.href);
            got.insert_or_assign(std::move(key), std::move(item));
        }
        for (const std::string& href : hrefs) {
            const auto it = got.find(dav_path_key(href));
            if (it == got.end())
                remove(href);
            else
                take(std::move(it->second));
        }
        return 0;
    }

    void take(caldav_item_t&& item)
    {
        // A new member starts as an empty entry. The href test below tells it from a kept one, so
        // that even a member with no ETag and no text is stored and counts as a change.
        server_resource_t& r = copy_.resources[dav_path_key(item.href)];
        if (r.etag == item.etag && r.text == item.data && !r.href.empty())
            return;
        r = {std::move(item.href), std::move(item.etag), std::move(item.data)};
        update_.changed = true;
    }

    void remove(const std::string& href)
    {
        // Removing a member the copy never held is no change.
        if (copy_.resources.erase(dav_path_key(href)) > 0)
            update_.changed = true;
    }

    static constexpr std::size_t MULTIGET_BATCH = caldav_multiget_hrefs;

    const caldav_target_t& target_;
    server_copy_t& copy_;
    copy_update_t& update_;
    caldav_error_t& error_;
};

}  // namespace

std::string server_copy_path(const std::string& cache_file)
{
    // "work.dvx" becomes "work.server"; a name without the ending just gets ".server" added.
    const std::string_view dvx = ".dvx";
    const std::string stem = std::string_view(cache_file).ends_with(dvx)
                                 ? cache_file.substr(0, cache_file.size() - dvx.size())
                                 : cache_file;
    return stem + ".server";
}

int read_server_copy(const std::string& path, server_copy_t& copy)
{
    // Emptied first, so that copy is empty after every failure, including a file that cannot be
    // read.
    copy = {};
    std::string bytes, system_text;
    if (read_small_file(path, COPY_MAX_BYTES, bytes, system_text) != small_file_read::read)
        return -1;
    if (parse(bytes, copy) != 0) {
        copy = {};
        return -1;
    }
    return 0;
}

int write_server_copy(const std::string& path, const server_copy_t& copy, std::string& error)
{
    const auto write = [&](std::ostream& out) {
        // Must mirror what parse and record expect: the sizes count bytes, and the strings follow
        // one another without separators up to the closing newline.
        out << HEADER << "collection " << copy.url.size() << '\n' << copy.url << '\n';
        for (const auto& [key, r] : copy.resources)
            out << "resource " << r.href.size() << ' ' << r.etag.size() << ' ' << r.text.size() << '\n'
                << r.href << r.etag << r.text << '\n';
        return static_cast<bool>(out);
    };
    return replace_file(path, write, false, error);
}

// Works on copy and update in place and returns 0 or -1. A run that fails midway can leave copy
// partly updated, for instance with members removed but the changed ones not yet fetched.
int update_server_copy(const caldav_target_t& target, server_copy_t& copy, copy_update_t& update, caldav_error_t& error)
{
    error = {};
    return updater_c(target, copy, update, error).run();
}
