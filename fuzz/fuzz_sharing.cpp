// The readers of a calendar's sharing file, its state file and a
// subscription's server copy on arbitrary bytes (the first byte picks
// which); what reads writes a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_env.h"
#include "sync/server_copy.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"

namespace {

// A bare name without a folder, from which the paths of the settings and state files are derived.
constexpr const char* CALENDAR = "fuzz.dvx";

// Replaces the file with the input. The stream is a temporary that closes at the end of the
// statement, so the bytes are in the file before a reader opens it.
void put(const std::string& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool same(const sharing_server_t& a, const sharing_server_t& b)
{
    return a.url == b.url && a.user == b.user && a.ca_file == b.ca_file;
}

// Reads the input as a settings file, writes what was understood to the same calendar's settings
// and reads that again. The bytes may differ from the input; the values may not.
void settings(const std::uint8_t* data, std::size_t size)
{
    put(sharing_settings_path(CALENDAR), data, size);
    sharing_settings_t read;
    std::string error;
    if (read_sharing_settings(CALENDAR, read, error) != 0) {
        if (error.empty() || !read.empty())
            __builtin_trap();  // a refusal says why and gives nothing
        return;
    }
    if (write_sharing_settings(CALENDAR, read, error) != 0)
        __builtin_trap();
    sharing_settings_t again;
    if (read_sharing_settings(CALENDAR, again, error) != 0 || !same(again.publish, read.publish) ||
        again.subscriptions.size() != read.subscriptions.size())
        __builtin_trap();
    // The sizes were found equal above, so i is valid in both lists. Comparing by position also
    // demands that the order of the subscriptions is kept.
    for (std::size_t i = 0; i < read.subscriptions.size(); ++i)
        if (again.subscriptions[i].name != read.subscriptions[i].name ||
            !same(again.subscriptions[i].server, read.subscriptions[i].server))
            __builtin_trap();
}

// The same round trip for the state file. Its reader gives no error text, so a refusal is checked
// only for leaving the maps and the address empty.
void state(const std::uint8_t* data, std::size_t size)
{
    put(sharing_state_path(CALENDAR), data, size);
    sharing_state_t read;
    if (read_sharing_state(CALENDAR, read) != 0) {
        if (!read.published.empty() || !read.subscriptions.empty() || !read.publish_url.empty())
            __builtin_trap();  // damaged reads as empty
        return;
    }
    std::string error;
    if (write_sharing_state(CALENDAR, read, error) != 0)
        __builtin_trap();
    sharing_state_t again;
    if (read_sharing_state(CALENDAR, again) != 0 || again.publish_url != read.publish_url ||
        again.publish_tag != read.publish_tag || again.publish_sync_token != read.publish_sync_token ||
        again.published.size() != read.published.size() || again.subscriptions.size() != read.subscriptions.size())
        __builtin_trap();
    // Equal sizes, checked above, and every key of the first map found in the second mean that
    // both hold the same keys, so no search the other way is needed.
    for (const auto& [uid, e] : read.published) {
        const auto it = again.published.find(uid);
        if (it == again.published.end() || it->second.href != e.href || it->second.etag != e.etag ||
            it->second.digest != e.digest || it->second.pending != e.pending)
            __builtin_trap();
    }
    for (const auto& [name, s] : read.subscriptions) {
        const auto it = again.subscriptions.find(name);
        if (it == again.subscriptions.end() || it->second.tag != s.tag || it->second.refreshed != s.refreshed ||
            it->second.failure != s.failure || it->second.modified != s.modified ||
            it->second.sync_token != s.sync_token)
            __builtin_trap();
    }
}

// The same round trip for a server copy, whose functions take the path of the file itself and not
// the name of a calendar.
void copy(const std::uint8_t* data, std::size_t size)
{
    const std::string path = "fuzz.server";
    put(path, data, size);
    server_copy_t read;
    if (read_server_copy(path, read) != 0) {
        if (!read.url.empty() || !read.resources.empty())
            __builtin_trap();  // damaged reads as no copy
        return;
    }
    std::string error;
    if (write_server_copy(path, read, error) != 0)
        __builtin_trap();
    server_copy_t again;
    if (read_server_copy(path, again) != 0 || again.url != read.url || again.resources.size() != read.resources.size())
        __builtin_trap();
    // As with the state, the equal sizes make this one-way search enough. The text of each
    // resource must come back byte for byte.
    for (const auto& [key, r] : read.resources) {
        const auto it = again.resources.find(key);
        if (it == again.resources.end() || it->second.href != r.href || it->second.etag != r.etag ||
            it->second.text != r.text)
            __builtin_trap();
    }
}

}  // namespace

// The targets write their files under relative names, so the move into the fuzz folder has to come
// before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is nothing to choose the reader by, and size - 1 would wrap
    // around.
    if (size == 0)
        return 0;
    // Bit 1 is tested first, so a byte with both low bits set goes to the server copy: '0' (0x30)
    // picks the settings, '1' the state, '2' and '3' the copy.
    if (data[0] & 2)
        copy(data + 1, size - 1);
    else if (data[0] & 1)
        state(data + 1, size - 1);
    else
        settings(data + 1, size - 1);
    return 0;
}
