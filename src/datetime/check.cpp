/*
 * Formats a failed check, hands it to the installed reporter or to standard error, and then
 * aborts.
 */
#include "datetime/check.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
std::function<void(const std::string&)>& reporter()
{
    static std::function<void(const std::string&)> fn;
    return fn;
}
}  // namespace

std::string assertion_text(const char* expr, const char* file, int line)
{
    char buf[1024];
    // A longer text is cut to 1023 characters.
    std::snprintf(buf, sizeof buf, "Assertion failed: %s, file %s, line %d", expr, file, line);
    return buf;
}

void set_assertion_reporter(std::function<void(const std::string&)> fn)
{
    reporter() = std::move(fn);
}

void assertion_failed(const char* expr, const char* file, int line)
{
    const std::string text = assertion_text(expr, file, line);
    if (reporter())
        reporter()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    // Reached even when the reporter returns, which keeps the promise of [[noreturn]].
    std::abort();
}
