// The lines the window and its helper program (dravix-sync --window, see
// cli/window_helper.h) exchange, both ways: "KEY VALUE", the key of lower
// case letters and '-', the value with backslash, LF and CR escaped as
// \\, \n and \r, so that every value is one line; "end" closes a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The line for key and value, with its LF.
std::string helper_line(std::string_view key, std::string_view value);
// The value of an escaped text; none when it holds another escape or ends
// in a lone backslash.
std::optional<std::string> helper_value(std::string_view escaped);
// Whether key is a key of the protocol.
bool is_helper_key(std::string_view key);
