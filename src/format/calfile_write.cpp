// The writer of the calendar file.
#include <new>
#include <ostream>
#include <string>

#include "format/calfile.h"
#include "format/calfile_codec.h"
#include "format/calfile_extension.h"
#include "fileio/safe_file.h"
#include "model/calendar.h"

using namespace calfile_internal;

namespace {

// r's fields; start, where a record shows another occurrence of r.
void put_record(out_bytes& out, const appointment_c& r, std::time_t start)
{
    out.int32(r.created());
    out.int32(start);
    out.int32(plain_duration(r));
    out.int32(r.notice_lead());
    out.string(r.summary());
    out.string(r.comments());
    out.word16(r.priority());
    out.word16(r.status());
}

void put_series(out_bytes& out, const recurring_appointment_c& r, std::time_t start)
{
    put_record(out, r, start);
    out.int32(r.until());
    out.word16(r.count());
    out.word16(r.unit());
}

}  // namespace

std::string cut_text(const std::string& text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    // Step back over at most three continuation bytes to the start of the
    // character that would be split.
    std::size_t n = max;
    for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++i)
        --n;
    if (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n = max;  // not UTF-8
    // A line break is kept or cut whole, never a lone CR.
    if (n > 0 && text[n - 1] == '\r' && text[n] == '\n')
        --n;
    return text.substr(0, n);
}

std::string encode_book(const calendar_c& book)
{
    std::string bytes;
    // About what a record takes with short texts; the string grows beyond.
    bytes.reserve(64 + 64 * (book.onetime.size() + book.repeating.size()));
    out_bytes out(bytes);
    out.byte(':');
    out.word32(STREAM_VERSION);
    out.byte('[');
    out.string(std::string(BOOK_TYPE));
    out.word32(BOOK_VERSION);

    out.word32(book.exportable ? 0xFFFFFFFFu : 0u);
    out.string(book.title);
    out.int32(book.last_notified);
    out.count(book.includes.size());
    for (const auto& e : book.includes.entries())
        out.string(e->name);
    out.count(book.onetime.size());
    for (const one_time_appointment_c* r : book.onetime)
        put_record(out, *r, r->start());
    const std::vector<plain_part_t> parts = plain_parts(book);
    out.count(book.repeating.size() + parts.size());
    for (const recurring_appointment_c* r : book.repeating)
        put_series(out, *r, r->start());
    for (const plain_part_t& p : parts)
        put_series(out, *p.series, p.start);
    out.byte(']');
    put_extension(bytes, book, parts);
    return bytes;
}

int write_book(std::ostream& out, const calendar_c& book)
{
    try {
        const std::string bytes = encode_book(book);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } catch (const std::bad_alloc&) {
        out.setstate(std::ios::badbit);
    }
    return out.good() ? 0 : -1;
}

int write_book_file(const std::string& path, calendar_c& book, bool make_backup, std::string& error,
                    replace_failure_t* failure)
{
    const auto writer = [&book](std::ostream& out) { return write_book(out, book) == 0; };
    if (replace_file(path, writer, make_backup, error, failure) != 0)
        return -1;
    book.clear_changed();
    return 0;
}
