// The bytes of an iCalendar file as libical's parser takes them: libical
// unfolds the content lines itself (icalparser_get_line), asking for the
// file in pieces of one physical line at most; this class hands them over,
// knows on which physical line each content line began, and stops the
// input at a bound, so that no file makes the parser hold more than
// max_line bytes of one line or read more than max_bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>

#include "format/ical_lib.h"

class ical_source_c {
public:
    enum class stop_t { none, too_large, line_too_long, nul_byte, read_error };

    // in is positioned at line first_line; a UTF-8 byte-order mark there is
    // skipped.
    ical_source_c(std::istream& in, int first_line, std::uint64_t max_bytes, std::size_t max_line);
    ical_source_c(const ical_source_c&) = delete;
    ical_source_c& operator=(const ical_source_c&) = delete;

    // The next content line, unfolded and without its line end; none at the
    // end of the input or where the input stopped (stopped() tells).
    ical_buffer_ptr next_line(icalparser* parser);
    // The physical line on which the content line last returned begins.
    int line() const { return line_; }
    // The last physical line read so far.
    int last_line() const { return physical_; }

    stop_t stopped() const { return stop_; }
    // The line at which the input stopped.
    int stop_line() const { return stop_line_; }

private:
    static char* generate(char* s, std::size_t size, void* self);
    char* chunk(char* s, std::size_t size);
    void stop(stop_t why, int at);

    std::istream& in_;
    std::uint64_t max_bytes_;
    std::size_t max_line_;
    std::uint64_t total_ = 0;
    int physical_;               // line number of the last piece handed over
    bool at_line_start_ = true;  // the next piece begins a physical line
    bool first_ = true;          // nothing read yet (a byte-order mark may come)
    bool primed_ = false;        // the parser asked for its first line
    std::size_t logical_ = 0;    // bytes of the content line being unfolded
    int logical_start_ = 0;
    std::deque<int> starts_;  // first lines of content lines handed over, not yet returned
    int line_ = 0;
    stop_t stop_ = stop_t::none;
    int stop_line_ = 0;
};
