// The multistatus reader on arbitrary bytes: it reads or refuses, and what
// it keeps is on the collection's server with a path of plain characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/multistatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const dav_location_t collection{"http://127.0.0.1:5232", "/alice/work/"};
    std::vector<dav_response_t> responses;
    // Read as a sync-collection answer when its last byte is odd (a tab
    // after the root, say).
    std::string token;
    std::string* sync_token = size > 0 && (data[size - 1] & 1) ? &token : nullptr;
    if (read_multistatus(body, collection, responses, sync_token) != 0) {
        if (!responses.empty() || !token.empty())
            __builtin_trap();  // a refusal keeps nothing
        return 0;
    }
    for (const auto& r : responses) {
        if (r.path.empty() || r.path[0] != '/')
            __builtin_trap();
        for (const char c : r.path)
            if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#')
                __builtin_trap();
    }
    return 0;
}
