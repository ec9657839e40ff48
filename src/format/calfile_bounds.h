// The state of one outermost read of a calendar and of the calendars it
// includes: the bounds it is read against, the files being read, its first
// failure. Shared by the reader and the include resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/calfile.h"
#include "model/calendar.h"

namespace calfile_internal {

struct read_context_t {
    int scopes = 0;                             // include scopes alive; the first is the outermost read
    int depth = 0;                              // included books being read now, one in another
    int included_reads = 0;                     // included books read for the outermost book
    std::uint64_t held = 0;                     // bytes held by the read (see MAX_INCLUDED_BYTES)
    std::vector<calendar_file_id_t> files;      // files being read now
    std::vector<calendar_file_id_t> calendars;  // the books the read goes into
    bool led_back = false;
    std::string failed_file;
    std::string failed_reason;
    const read_range_t* range = nullptr;  // what the reads keep (read_range_scope_t)
    // The folders of the calendars whose includes are read now, innermost
    // last ("" for the current folder).
    std::vector<std::string> folders;
};

// The folder part of path: "" for a name in the current folder, "/" for
// one in the root.
std::string folder_of(const std::string& path);

// The calling thread's.
read_context_t& read_context();

constexpr const char* TOO_MANY_INCLUDED = "Calendar includes too many calendars.";
constexpr const char* TOO_LARGE = "Calendar is too large to read.";
constexpr const char* INCLUDES_ITSELF = "Calendar includes itself.";

// What a record and a book count for besides their texts: the objects, the
// allocations' own bookkeeping and the pointers that hold them.
constexpr std::uint64_t ALLOCATION_OVERHEAD = 32;
constexpr std::uint64_t BOOK_HELD = sizeof(calendar_c) + ALLOCATION_OVERHEAD;

// Takes n more bytes for the read; false when that would exceed the bound.
bool hold(read_context_t& ctx, std::uint64_t n);
bool hold(std::uint64_t n);
std::uint64_t left_to_hold();

// The first failure of a read is the innermost: the file it is in, and why.
void note_failure(const std::string& file, const std::string& reason);

bool contains(const std::vector<calendar_file_id_t>& ids, const calendar_file_id_t& id);

// An included book is read one level further in.
struct level_t {
    level_t() { ++read_context().depth; }
    ~level_t() { --read_context().depth; }
    level_t(const level_t&) = delete;
    level_t& operator=(const level_t&) = delete;
};

// Whether the book being parsed is an included one.
inline bool parsing_included()
{
    return read_context().depth > 0;
}

// Gives the report the first failure of the read when the scope is the
// outermost one.
void report_failure(calfile_report_t& report);

}  // namespace calfile_internal
