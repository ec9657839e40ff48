/*
 * Packs a key and a value into one line and unpacks the value again, so that helper_value restores
 * exactly the bytes helper_line was given.
 */
#include "sync/helper_lines.h"

// The key is written unescaped and unchecked; is_helper_key tells whether it is fit for that.
std::string helper_line(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 2);
    line += key;
    line += ' ';
    for (const char c : value) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
    line += '\n';
    return line;
}

std::optional<std::string> helper_value(std::string_view escaped)
{
    std::string value;
    value.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            value += escaped[i];
            continue;
        }
        // Both characters of an escape are consumed together, so two backslashes and an n decode
        // to one backslash and an n, not to a line feed.
        if (++i == escaped.size())
            return std::nullopt;
        switch (escaped[i]) {
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        default: return std::nullopt;
        }
    }
    return value;
}

bool is_helper_key(std::string_view key)
{
    if (key.empty())
        return false;
    for (const char c : key)
        if (!((c >= 'a' && c <= 'z') || c == '-'))
            return false;
    return true;
}
