/*
 * Keeps one replaceable clock function for the whole program; while it is empty, now() asks the
 * system.
 */
#include "datetime/clock.h"

#include <utility>

namespace {
std::function<std::time_t()>& now_function()
{
    static std::function<std::time_t()> fn;
    return fn;
}
}  // namespace

std::time_t now()
{
    auto& fn = now_function();
    return fn ? fn() : std::time(nullptr);
}

void set_now_function(std::function<std::time_t()> fn)
{
    now_function() = std::move(fn);
}
