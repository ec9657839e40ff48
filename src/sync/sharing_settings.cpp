/*
 * Turns a calendar's sharing file into checked settings and writes changed settings back into the
 * same file. Reading parses the file into a profile document, walks its sections in order and
 * fills a local result that reaches the caller only when every check has passed. Writing checks
 * the settings first, then reads the file again and edits that document in memory, so what the
 * user added survives and a refusal leaves the file as it was. Both directions use the same name
 * and URL rules, and the path helpers derive every file name from the calendar's path alone. No
 * state is kept between calls.
 */
#include "sync/sharing_settings.h"

#include <algorithm>
#include <cctype>

#include "fileio/profile.h"
#include "net/small_file.h"

namespace {

// The section words must stay lower-case, since names from the file are lowered before they are
// compared with them. They are also the spelling used when a section is written.
constexpr const char* PUBLISH_SECTION = "publish";
constexpr const char* SYNC_SECTION = "sync";
constexpr const char* SUBSCRIPTION_WORD = "subscription";
constexpr std::size_t NAME_MAX_BYTES = 64;
// A sharing file is a few lines a person writes; anything much larger is
// no such file.
constexpr std::size_t SETTINGS_MAX_BYTES = std::size_t{1} << 20;

// The cast to unsigned char matters because tolower is undefined for negative values, which a
// plain char can hold for bytes above 0x7F. The length never changes, so offsets found in the
// lowered copy fit the original too.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The name after "subscription" and blanks when section is a subscription's
// section; false for any other section.
bool subscription_name_of(const std::string& section, std::string& name)
{
    const std::size_t word = std::char_traits<char>::length(SUBSCRIPTION_WORD);
    // The length test comes first so that section[word] below is only read when it exists.
    // "Subscription family" matches, while "subscriptions" has an 's' where the blank belongs and
    // is no subscription.
    if (section.size() < word || lower(section.substr(0, word)) != SUBSCRIPTION_WORD)
        return false;
    if (section.size() > word && section[word] != ' ' && section[word] != '\t')
        return false;
    std::size_t i = word;
    while (i < section.size() && (section[i] == ' ' || section[i] == '\t'))
        ++i;
    // A bare "subscription" still returns true, with an empty name; the reader then reports it as
    // a bad name instead of passing over the section.
    name = section.substr(i);
    return true;
}

// The sharing file as a profile document; a missing file is an empty one.
bool read_sharing_file(const std::string& file, profile_text_c& text, std::string& error)
{
    std::string bytes, system_text;
    // Only a missing file counts as empty. Every other failure is an error, which also keeps
    // write_sharing_settings from replacing a file it could not read.
    switch (read_small_file(file, SETTINGS_MAX_BYTES, bytes, system_text)) {
    case small_file_read::read: text = profile_text_c(bytes); return true;
    case small_file_read::missing: text = profile_text_c(); return true;
    case small_file_read::not_regular: error = file + ": not a regular file, so no sharing file"; return false;
    case small_file_read::too_large: error = file + ": too large for a sharing file"; return false;
    case small_file_read::failed: error = "Cannot read " + file + ": " + system_text; return false;
    }
    return false;
}

// Drops a ".dvx" ending in any case, so "a/Work.DVX" gives "a/Work". A file called just ".dvx"
// keeps its name: for "a/.dvx" the base is 2 and the size 6, which is not above 2 + 4, so the stem
// is never empty.
std::string stem_of(const std::string& calendar_path)
{
    const std::size_t slash = calendar_path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (calendar_path.size() > base + 4 && lower(calendar_path.substr(calendar_path.size() - 4)) == ".dvx")
        return calendar_path.substr(0, calendar_path.size() - 4);
    return calendar_path;
}

// Why url cannot name a server; "" when it can.
std::string url_problem(const std::string& url)
{
    const std::string l = lower(url);
    std::size_t rest;
    if (l.starts_with("https://"))
        rest = 8;
    else if (l.starts_with("http://"))
        rest = 7;
    else
        return "the URL does not begin with http:// or https://";
    const std::size_t end = url.find_first_of("/?#", rest);
    const std::string authority = url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    if (authority.find('@') != std::string::npos)
        return "the URL holds a user or a password; put the user in user= and the password in ~/.netrc";
    if (authority.empty())
        return "the URL names no host";
    // The whole URL is checked, not just the host. Bytes above 0x7F pass, because the comparison
    // is made unsigned.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return "the URL holds a blank or a control character";
    return {};
}

// Holds references only, so it must not outlive the document and the error text it was made with.
struct reader_t {
    const std::string& file;
    const profile_text_c& text;
    std::string& error;

    // Returns false in every case, so a check can report and give up in one return statement.
    bool fail(int line, const std::string& why)
    {
        error = file + ":" + std::to_string(line) + ": " + why;
        return false;
    }
    // A missing key and an empty one look the same to callers.
    std::string value(const std::string& section, const char* key) const
    {
        const std::string* v = text.find(section, key);
        return v ? *v : std::string();
    }
    // An empty url is refused where required (a subscription), else means
    // nothing is published.
    bool server(const std::string& section, int section_line, bool required, sharing_server_t& server)
    {
        server.url = value(section, "url");
        server.user = value(section, "user");
        server.ca_file = value(section, "ca-file");
        // Checked even when the url is empty, so a bad user or ca-file fails the read although
        // nothing would be shared. Blanks are allowed, as in a file name, but a tab is refused.
        for (const char* key : {"user", "ca-file"})
            for (const char c : value(section, key))
                if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
                    return fail(text.line_of(section, key), std::string("the ") + key + " holds a control character");
        // A line of 0 stands for a key that is not there; the message then points at the section's
        // own line.
        const int line = text.line_of(section, "url");
        if (server.url.empty())
            return !required || fail(line ? line : section_line, "no url");
        const std::string problem = url_problem(server.url);
        return problem.empty() || fail(line, problem);
    }
};

}  // namespace

std::string sharing_settings_path(const std::string& calendar_path)
{
    return stem_of(calendar_path) + ".sharing";
}

std::string sharing_state_path(const std::string& calendar_path)
{
    return stem_of(calendar_path) + ".sharing-state";
}

std::string subscription_include_name(const std::string& name)
{
    return "data/" + name;
}

std::string subscription_cache_path(const std::string& name)
{
    return subscription_include_name(name) + ".dvx";
}

// "/home/a/work.dvx" and "family" give "/home/a/data/family.dvx"; a calendar path without a slash
// gives the relative "data/family.dvx".
std::string subscription_cache_file(const std::string& calendar_path, const std::string& name)
{
    const std::size_t slash = calendar_path.rfind('/');
    return slash == std::string::npos ? subscription_cache_path(name)
                                      : calendar_path.substr(0, slash + 1) + subscription_cache_path(name);
}

std::string subscription_cache_title(const std::string& name)
{
    return name + " (subscribed)";
}

bool is_subscription_name(const std::string& name)
{
    // With no leading '.' and no '/' in the allowed set, a name cannot be ".." or step out of the
    // "data" folder when it becomes part of a path.
    if (name.empty() || name.size() > NAME_MAX_BYTES || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

int read_sharing_settings(const std::string& calendar_path, sharing_settings_t& settings, std::string& error)
{
    // Cleared before anything can fail, so after -1 the caller holds empty settings, not old or
    // half-read ones.
    settings = {};
    const std::string file = sharing_settings_path(calendar_path);
    profile_text_c text;
    if (!read_sharing_file(file, text, error))
        return -1;
    reader_t reader{file, text, error};
    sharing_settings_t read;
    bool publish_seen = false, sync_seen = false;
    int publish_line = 0, sync_line = 0;
    std::vector<std::string> seen;  // lower-case names: the sections are found without regard to case
    // Sections that match none of the three kinds are passed over without an error.
    for (const auto& section : text.sections()) {
        std::string name;
        if (lower(section.name) == PUBLISH_SECTION) {
            // The repeated section is not checked either, so a bad URL in it goes unreported.
            if (publish_seen)
                continue;  // the first section of a name counts, as for every profile file
            publish_seen = true;
            publish_line = section.line;
            if (!reader.server(section.name, section.line, false, read.publish))
                return -1;
        } else if (lower(section.name) == SYNC_SECTION) {
            if (sync_seen)
                continue;
            sync_seen = true;
            sync_line = section.line;
            if (!reader.server(section.name, section.line, false, read.sync))
                return -1;
        } else if (subscription_name_of(section.name, name)) {
            if (!is_subscription_name(name)) {
                reader.fail(section.line, "\"" + name +
                                              "\" cannot name a subscription: letters, digits, '-', '_' "
                                              "and '.' (not first), at most 64");
                return -1;
            }
            // Unlike a repeated [publish], a repeated subscription is an error. "Family" and
            // "family" clash as well, although their cache file names differ in case.
            if (std::find(seen.begin(), seen.end(), lower(name)) != seen.end()) {
                reader.fail(section.line, "a second subscription named \"" + name + "\"");
                return -1;
            }
            seen.push_back(lower(name));
            subscription_t sub;
            sub.name = name;
            sub.cache_file = subscription_cache_file(calendar_path, name);
            if (!reader.server(section.name, section.line, true, sub.server))
                return -1;
            read.subscriptions.push_back(std::move(sub));
        }
    }
    // Mirroring one way and keeping in step both ways would undo each
    // other's changes on the server.
    if (!read.publish.url.empty() && !read.sync.url.empty()) {
        reader.fail(std::max(publish_line, sync_line), "the calendar has both [publish] and [sync]: keep one.");
        return -1;
    }
    settings = std::move(read);
    return 0;
}

int write_sharing_settings(const std::string& calendar_path, const sharing_settings_t& settings, std::string& error)
{
    const std::string file = sharing_settings_path(calendar_path);
    std::vector<std::string> names;
    for (const subscription_t& sub : settings.subscriptions) {
        if (!is_subscription_name(sub.name)) {
            error = "\"" + sub.name + "\" cannot name a subscription.";
            return -1;
        }
        if (std::find(names.begin(), names.end(), lower(sub.name)) != names.end()) {
            error = "Two subscriptions are named \"" + sub.name + "\".";
            return -1;
        }
        names.push_back(lower(sub.name));
    }
    // An empty URL means this way of sharing is off and must skip the check, since url_problem
    // would complain of the missing scheme. Subscriptions get no such exception below: one without
    // a URL is refused.
    if (!settings.publish.url.empty() && !url_problem(settings.publish.url).empty()) {
        error = "publish: " + url_problem(settings.publish.url) + ".";
        return -1;
    }
    if (!settings.sync.url.empty() && !url_problem(settings.sync.url).empty()) {
        error = "sync: " + url_problem(settings.sync.url) + ".";
        return -1;
    }
    if (!settings.publish.url.empty() && !settings.sync.url.empty()) {
        error = "A calendar is either published or kept in step with a server, not both: keep one.";
        return -1;
    }
    for (const subscription_t& sub : settings.subscriptions) {
        const std::string problem = url_problem(sub.server.url);
        if (!problem.empty()) {
            error = sub.name + ": " + problem + ".";
            return -1;
        }
    }

    profile_text_c text;
    // The edits below go into the file's present content, not into a fresh document; this is what
    // keeps foreign keys and lines.
    if (!read_sharing_file(file, text, error))
        return -1;
    // A key the user never wrote is only added when it says something.
    const auto put = [&](const std::string& section, const char* key, const std::string& value) {
        // Skipping counts as success. A key that is already there is set even to an empty value,
        // so clearing the user in the settings also clears it in the file.
        if (value.empty() && !text.find(section, key))
            return true;
        return text.set(section, key, value);
    };
    const auto put_server = [&](const std::string& section, const sharing_server_t& s) {
        return put(section, "url", s.url) && put(section, "user", s.user) && put(section, "ca-file", s.ca_file);
    };

    // The sections as the user spelled them; those of subscriptions that
    // are gone are taken out.
    std::vector<std::string> spelled(settings.subscriptions.size());
    for (const auto& section : text.sections()) {
        std::string name;
        if (!subscription_name_of(section.name, name))
            continue;
        bool kept = false;
        for (std::size_t i = 0; i < settings.subscriptions.size(); ++i) {
            // Names are compared with their case here, so a section for "Family" does not serve a
            // subscription now called "family": it is removed, and a new section is written below.
            if (settings.subscriptions[i].name == name && spelled[i].empty()) {
                spelled[i] = section.name;
                kept = true;
            }
        }
        if (!kept)
            text.remove_section(section.name);
    }
    bool ok = put_server(PUBLISH_SECTION, settings.publish) && put_server(SYNC_SECTION, settings.sync);
    // A way of sharing given up leaves no empty section behind (one the
    // user wrote more into stays).
    for (const char* section : {PUBLISH_SECTION, SYNC_SECTION})
        if (text.section_is_empty(section))
            text.remove_section(section);
    // Runs after the removals, so a section dropped for its old spelling cannot be mixed up with
    // the new one. The first value that cannot be stored ends the loop.
    for (std::size_t i = 0; ok && i < settings.subscriptions.size(); ++i) {
        const subscription_t& sub = settings.subscriptions[i];
        ok = put_server(spelled[i].empty() ? std::string(SUBSCRIPTION_WORD) + " " + sub.name : spelled[i], sub.server);
    }
    // Up to here only the document in memory has changed, so giving up leaves the file untouched.
    if (!ok) {
        error = "Cannot store the sharing settings in " + file + ": a value holds a line break.";
        return -1;
    }
    return write_profile_file(file, text, error);
}
