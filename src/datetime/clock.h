// The present moment. Every part of the program asks now() instead of
// calling time() itself, so tests can replace the clock.
#pragma once

#include <ctime>
#include <functional>

std::time_t now();

// Replaces the clock; an empty function restores the system clock.
void set_now_function(std::function<std::time_t()> fn);
