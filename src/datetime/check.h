// Consistency checks. A broken invariant is a programming error: it is
// reported as "Assertion failed: %s, file %s, line %d" and the program ends.
#pragma once

#include <functional>
#include <string>

// Reports the failed condition and ends the program; never returns.
[[noreturn]] void assertion_failed(const char* expr, const char* file, int line);

// Where the report goes: standard error by default; the window installs a
// message box. The handler receives the formatted text.
void set_assertion_reporter(std::function<void(const std::string&)> reporter);

// Formats the report text (exposed for tests).
std::string assertion_text(const char* expr, const char* file, int line);

#define DVX_ASSERT(cond) ((cond) ? static_cast<void>(0) : assertion_failed(#cond, __FILE__, __LINE__))
