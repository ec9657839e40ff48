// Threads kept for the reads of large calendars, which make their records
// on several threads. A thread costs more to start than a large list's
// records take to make on it (several hundred microseconds for a few of
// them here), so they are started once, on the first large read, and then
// wait for the next.
#pragma once

#include <cstddef>
#include <functional>

// Calls task(k) for every k from 0 to n - 1, each once, on the kept threads
// and on the caller's, and returns when every call has returned. task must
// not throw. Where the threads serve another caller at the time (also a
// call made from within a task), where none has started (yet, or at all),
// or in a process forked since they were, the caller makes every call
// itself, on its own thread.
void run_on_read_workers(std::size_t n, const std::function<void(std::size_t)>& task);

// How many threads take part, the caller's among them (at least 1), once
// all have started.
std::size_t read_workers_count();

// Starts the threads if they have not been: a reader calls it as soon as
// it knows a large read is coming, so that they start while it reads.
// They start one after another, and a run takes those that have.
void start_read_workers();
