#include "format/ical_source.h"

#include <cstring>
#include <istream>

ical_source_c::ical_source_c(std::istream& in, int first_line, std::uint64_t max_bytes, std::size_t max_line)
    : in_(in), max_bytes_(max_bytes), max_line_(max_line), physical_(first_line - 1)
{
}

ical_buffer_ptr ical_source_c::next_line(icalparser* parser)
{
    icalparser_set_gen_data(parser, this);
    ical_buffer_ptr line(icalparser_get_line(parser, &ical_source_c::generate));
    if (!primed_) {
        // The parser's first answer is the empty text it held before it
        // read: the first line comes with the next.
        primed_ = true;
        if (line && line.get()[0] == '\0')
            line.reset(icalparser_get_line(parser, &ical_source_c::generate));
    }
    if (!starts_.empty()) {
        line_ = starts_.front();
        starts_.pop_front();
    }
    if (stop_ != stop_t::none)
        return nullptr;
    return line;
}

char* ical_source_c::generate(char* s, std::size_t size, void* self)
{
    return static_cast<ical_source_c*>(self)->chunk(s, size);
}

void ical_source_c::stop(stop_t why, int at)
{
    stop_ = why;
    stop_line_ = at;
}

// Like fgets: at most size - 1 bytes, up to and with the LF.
char* ical_source_c::chunk(char* s, std::size_t size)
{
    s[0] = '\0';
    if (stop_ != stop_t::none || size < 3)
        return nullptr;
    // The parser takes a piece that fills its buffer for part of a longer
    // line, any other for a whole line.
    in_.get(s, static_cast<std::streamsize>(size), '\n');
    std::size_t n = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) {
        stop(stop_t::read_error, physical_ + (at_line_start_ ? 1 : 0));
        s[0] = '\0';
        return nullptr;
    }
    if (in_.fail() && !in_.eof())
        in_.clear();  // an empty line: get() took nothing before the LF
    if (n + 1 < size && in_.peek() == '\n') {
        in_.get();
        s[n++] = '\n';
    }
    if (in_.bad()) {
        stop(stop_t::read_error, physical_ + 1);
        s[0] = '\0';
        return nullptr;
    }
    s[n] = '\0';
    if (n == 0)
        return nullptr;

    const char* begin = s;
    if (first_) {
        first_ = false;
        if (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) {
            std::memmove(s, s + 3, n - 2);
            n -= 3;
            begin = s;
        }
    }
    const bool starts_line = at_line_start_;
    if (starts_line)
        ++physical_;
    at_line_start_ = s[n > 0 ? n - 1 : 0] == '\n';
    total_ += n;
    if (total_ > max_bytes_) {
        stop(stop_t::too_large, physical_);
        s[0] = '\0';
        return nullptr;
    }
    if (std::memchr(begin, '\0', n) != nullptr) {
        stop(stop_t::nul_byte, physical_);
        s[0] = '\0';
        return nullptr;
    }
    // The parser takes a physical line that begins with a blank as the
    // continuation of the content line before it when that holds more than
    // a bare line end; so does this count.
    const bool continues = starts_line && (s[0] == ' ' || s[0] == '\t') && logical_ > 1;
    if (starts_line && !continues) {
        logical_ = 0;
        logical_start_ = physical_;
        starts_.push_back(physical_);
    }
    logical_ += n;
    if (logical_ > max_line_) {
        stop(stop_t::line_too_long, logical_start_);
        s[0] = '\0';
        return nullptr;
    }
    return s;
}
