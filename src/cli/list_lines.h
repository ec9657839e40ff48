// The lines of dravix list, written from a book already read.
#pragma once

#include <ctime>
#include <iosfwd>

class calendar_c;

// The occurrences (with `notice` their notice times) of book from `from`
// through `to`, one line each: the moment as "YYYY/MM/DD HH:MM:SS" in local
// time, a TAB, the summary. An all-day occurrence has its date alone,
// "YYYY/MM/DD", for it has no clock time; its notice has one and keeps the
// whole form. False when a write failed (the listing stops there).
bool write_list_lines(const calendar_c& book, std::time_t from, std::time_t to, bool notice, std::ostream& out);
