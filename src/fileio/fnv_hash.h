// FNV-1a over the bytes of a text: a fixed, fast digest for names and
// change checks (not for secrets). Its values are stored (the sharing state
// file), so it must never change.
#pragma once

#include <cstdint>
#include <string_view>

inline std::uint64_t fnv1a_64(std::string_view text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}
