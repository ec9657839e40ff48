#include "format/calfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "model/calendar.h"
#include "model/list_prefetch.h"
#include "fileio/safe_file.h"

namespace {

// The one type the stream knows, and the versions it writes.
constexpr std::string_view BOOK_TYPE = "app_book_c";
constexpr std::uint32_t STREAM_VERSION = 256;
constexpr std::uint32_t BOOK_VERSION = 1;
constexpr std::size_t MAX_TYPE_NAME = 127;
constexpr unsigned char NULL_STRING = 255;

// ---------------------------------------------------------------------------
// Encoding primitives: little-endian numbers, strings with a length byte.

class out_bytes {
public:
    explicit out_bytes(std::string& buffer) : buf_(buffer) {}

    void byte(unsigned char b) { buf_.push_back(static_cast<char>(b)); }
    void word32(std::uint32_t v)
    {
        const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        buf_.append(b, 4);
    }
    // A 16-bit field, sign-extended.
    void word16(std::int16_t v) { word32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }
    // A 32-bit signed field; time values keep their low 32 bits.
    void int32(std::int64_t v) { word32(static_cast<std::uint32_t>(v)); }
    void count(std::size_t n) { word32(static_cast<std::uint32_t>(n)); }
    void string(const std::string& text)
    {
        const std::string_view s = text.size() > MAX_STORED_TEXT
                                       ? std::string_view(text).substr(0, cut_text(text).size())
                                       : std::string_view(text);
        byte(static_cast<unsigned char>(s.size()));
        buf_.append(s);
    }

private:
    std::string& buf_;
};

// Reads from a byte range; once a read runs past the end the stream is
// failed and every further read yields nothing.
class in_bytes {
public:
    explicit in_bytes(std::string_view data) : data_(data) {}

    bool good() const { return !failed_; }
    void fail() { failed_ = true; }

    int peek() const
    {
        if (failed_ || pos_ >= data_.size())
            return -1;
        return static_cast<unsigned char>(data_[pos_]);
    }
    int byte()
    {
        const int b = peek();
        if (b < 0)
            fail();
        else
            ++pos_;
        return b;
    }
    std::uint32_t word32()
    {
        if (failed_ || data_.size() - pos_ < 4) {
            fail();
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return v;
    }
    std::int16_t word16() { return static_cast<std::int16_t>(word32() & 0xFFFF); }
    std::int32_t int32() { return static_cast<std::int32_t>(word32()); }
    // A string of at most max bytes; a null string reads as "".
    bool string(std::string& text, std::size_t max = MAX_STORED_TEXT)
    {
        const int n = byte();
        if (n < 0)
            return false;
        if (n == NULL_STRING) {
            text.clear();
            return true;
        }
        const auto len = static_cast<std::size_t>(n);
        if (len > max || data_.size() - pos_ < len) {
            fail();
            return false;
        }
        text.assign(data_.substr(pos_, len));
        pos_ += len;
        return true;
    }
    // Moves to the last byte.
    void seek_last()
    {
        if (failed_ || data_.empty())
            fail();
        else
            pos_ = data_.size() - 1;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Writing

void put_record(out_bytes& out, const app_base_c& r)
{
    out.int32(r.created());
    out.int32(r.start());
    out.int32(r.duration());
    out.int32(r.notice_lead());
    out.string(r.summary());
    out.string(r.comments());
    out.word16(r.priority());
    out.word16(r.status());
}

// ---------------------------------------------------------------------------
// Reading

// State of one outermost read and the included books it reads.
struct read_context_t {
    int depth = 0;          // books being read now, the outermost included
    int included_reads = 0; // included books read for the outermost book
    std::uint64_t included_bytes = 0;  // their file bytes
    std::vector<std::pair<dev_t, ino_t>> files;  // files being read now
};

thread_local read_context_t context;
std::uint64_t bytes_limit = MAX_INCLUDED_BYTES;

constexpr const char* TOO_MANY_INCLUDED = "Calendar includes too many calendars.";

template <class T>
bool read_base(in_bytes& in, T& r)
{
    r.set_created(in.int32());
    r.set_start(in.int32());
    r.set_duration(in.int32());
    r.set_notice_lead(in.int32());
    std::string text;
    in.string(text);
    r.set_summary(text);
    text.clear();
    in.string(text);
    r.set_comments(text);
    r.set_priority(in.word16());
    r.set_status(in.word16());
    return in.good();
}

bool read_fields(in_bytes& in, app_1time_c& r) { return read_base(in, r); }

bool read_fields(in_bytes& in, app_repeat_c& r)
{
    if (!read_base(in, r))
        return false;
    r.set_until_value(in.int32());
    r.set_count(in.word16());
    r.set_unit(in.word16());
    return in.good();
}

// Reads a list's count and records. The records come sorted in a file
// written by the program; they are put in order first when they are not, so
// that every insertion lands at the end of the list.
template <class T, class L>
void read_records(in_bytes& in, L& list)
{
    const std::int32_t n = in.int32();
    if (!in.good())
        return;
    std::vector<std::unique_ptr<T>> read;
    for (std::int32_t i = 0; i < n; ++i) {
        auto r = std::make_unique<T>(list.is_readonly());
        if (!read_fields(in, *r))
            break;  // destroyed with r
        read.push_back(std::move(r));
    }
    const auto less = [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return is_less(*a, *b); };
    if (!std::is_sorted(read.begin(), read.end(), less))
        std::sort(read.begin(), read.end(), less);
    for (auto& r : read)
        list.insert_loaded(std::move(r));
}

// Reads the book's fields. Sets includes_failed when the fields were read
// completely but included books failed.
void read_book_fields(in_bytes& in, app_book_c& book, bool& includes_failed)
{
    const std::uint32_t exportable = in.word32();
    if (!in.good()) {
        book.set_error_text("Cannot read exportable flag");
        return;
    }
    book.exportable = (exportable & 1) != 0;

    std::string title;
    if (!in.string(title)) {
        book.set_error_text("Cannot read description");
        return;
    }
    book.title = title;
    if (book.title_only) {
        book.title_only = false;
        in.seek_last();
        return;
    }

    const std::int32_t last_notified = in.int32();
    if (!in.good()) {
        book.set_error_text("Cannot read last notified");
        return;
    }
    book.last_notified = last_notified;

    list_include_c& includes = book.includes;
    includes.set_error_text("");
    const std::int32_t n = in.int32();
    if (!in.good())
        includes.set_error_text("Cannot read count");
    for (std::int32_t i = 0; i < n && in.good(); ++i) {
        std::string name;
        if (!in.string(name)) {
            includes.set_error_text("Cannot read bookname");
            break;
        }
        std::unique_ptr<app_book_c> included;
        try {
            included = std::make_unique<app_book_c>(true);
        } catch (const std::bad_alloc&) {
            includes.set_error_text("No memory for book");
            continue;
        }
        if (read_included_book(name, *included) == 0)
            includes.put_front(name, std::move(included));
        else
            includes.set_error_text(included->error_text() + "\nCannot read included book \"" + name + "\"");
    }
    if (!in.good()) {
        book.set_error_text(includes.error_text());
        book.includes_read_ok = false;
        return;
    }
    if (!includes.error_text().empty()) {
        book.set_error_text(includes.error_text());
        book.includes_read_ok = false;
        includes_failed = true;
    }

    read_records<app_1time_c>(in, book.onetime);
    read_records<app_repeat_c>(in, book.repeating);
}

int parse_book(std::string_view bytes, app_book_c& book, calfile_report_t* report)
{
    include_scope_t depth;
    in_bytes in(bytes);

    std::uint32_t stream_version = 0;
    if (in.peek() == ':') {
        in.byte();
        stream_version = in.word32();
    }
    if (in.byte() != '[')
        return -1;
    std::string type;
    if (!in.string(type, MAX_TYPE_NAME) || type.empty())
        return -1;
    if (type != BOOK_TYPE) {
        if (report)
            report->raised = "Attempt to stream unregistered type '" + type + "'";
        return -1;
    }
    if (stream_version != 0)
        in.word32();  // class version: every value is read like 1

    bool includes_failed = false;
    read_book_fields(in, book, includes_failed);
    if (in.byte() != ']')
        return -1;
    if (includes_failed) {
        if (report)
            report->only_includes_failed = true;
        return -1;
    }
    return 0;
}

enum class read_all_t { ok, failed, too_long };

// The whole content of an open file of at most max bytes.
read_all_t read_all(int fd, std::string& bytes, std::uint64_t max)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            return read_all_t::ok;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return read_all_t::failed;
        }
        if (static_cast<std::uint64_t>(n) > max - bytes.size())
            return read_all_t::too_long;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

struct fd_guard_t {
    int fd;
    ~fd_guard_t()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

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

std::string encode_book(const app_book_c& book)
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
    for_each_prefetched(book.onetime, [&out](const app_1time_c& r) { put_record(out, r); });
    out.count(book.repeating.size());
    for_each_prefetched(book.repeating, [&out](const app_repeat_c& r) {
        put_record(out, r);
        out.int32(r.until());
        out.word16(r.count());
        out.word16(r.unit());
    });
    out.byte(']');
    return bytes;
}

int write_book(std::ostream& out, const app_book_c& book)
{
    try {
        const std::string bytes = encode_book(book);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } catch (const std::bad_alloc&) {
        out.setstate(std::ios::badbit);
    }
    return out.good() ? 0 : -1;
}

int write_book_file(const std::string& path, app_book_c& book, bool make_backup, std::string& error)
{
    const auto writer = [&book](std::ostream& out) { return write_book(out, book) == 0; };
    if (replace_file(path, writer, make_backup, error) != 0)
        return -1;
    book.clear_changed();
    return 0;
}

int read_book_bytes(std::string_view bytes, app_book_c& book, calfile_report_t* report)
{
    if (report) {
        report->raised.clear();
        report->only_includes_failed = false;
    }
    try {
        return parse_book(bytes, book, report);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int read_book(std::istream& in, app_book_c& book, calfile_report_t* report)
{
    int result = -1;
    try {
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        result = read_book_bytes(bytes, book, report);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    if (result != 0)
        in.setstate(std::ios::failbit);
    return result;
}

int read_calendar_file(const std::string& path, app_book_c& book, calfile_report_t* report)
{
    calfile_report_t own;
    calfile_report_t& rep = report ? *report : own;
    rep = calfile_report_t{};

    // Non-blocking, so that a FIFO of that name cannot hang the open.
    fd_guard_t file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        rep.open_errno = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        rep.open_errno = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        rep.open_errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(context.files.begin(), context.files.end(), id) != context.files.end()) {
        book.set_error_text("Calendar includes itself.");
        return -1;
    }

    // An included file counts against the bytes left of the outermost read,
    // which bound the memory that its included books take.
    const bool included = context.depth > 0;
    std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    if (included) {
        max = context.included_bytes < bytes_limit ? bytes_limit - context.included_bytes : 0;
        if (static_cast<std::uint64_t>(st.st_size) > max) {
            book.set_error_text(TOO_MANY_INCLUDED);
            return -1;
        }
    }
    std::string bytes;
    try {
        const read_all_t got = read_all(file.fd, bytes, max);
        if (got == read_all_t::too_long)
            book.set_error_text(TOO_MANY_INCLUDED);
        if (got != read_all_t::ok)
            return -1;
        context.files.push_back(id);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (included)
        context.included_bytes += bytes.size();
    const int result = read_book_bytes(bytes, book, &rep);
    context.files.pop_back();
    return result;
}

int read_included_book(const std::string& name, app_book_c& book)
{
    if (name.size() > MAX_INCLUDE_NAME || name.find('\0') != std::string::npos)
        return -1;
    if (context.depth >= MAX_INCLUDE_DEPTH) {
        book.set_error_text("Calendar includes are nested too deeply.");
        return -1;
    }
    if (context.depth > 0 && ++context.included_reads > MAX_INCLUDED_READS) {
        book.set_error_text(TOO_MANY_INCLUDED);
        return -1;
    }
    calfile_report_t report;
    const int result = read_calendar_file(name + ".dvx", book, &report);
    // The included book is dropped on failure; its message is all that
    // tells the user why, so a raised one takes the place of error_text.
    if (result != 0 && !report.raised.empty())
        book.set_error_text(report.raised);
    return result;
}

std::uint64_t included_bytes_limit()
{
    return bytes_limit;
}

void set_included_bytes_limit(std::uint64_t limit)
{
    bytes_limit = limit;
}

include_scope_t::include_scope_t()
{
    if (context.depth++ == 0) {
        context.included_reads = 0;
        context.included_bytes = 0;
    }
}

include_scope_t::~include_scope_t()
{
    --context.depth;
}

bool included_file_id(const std::string& name, calendar_file_id_t& id)
{
    if (name.size() > MAX_INCLUDE_NAME || name.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    if (::stat((name + ".dvx").c_str(), &st) != 0)
        return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::string read_failure_text(const app_book_c& book, const calfile_report_t& report)
{
    const std::string& first = report.raised.empty() ? book.error_text() : report.raised;
    return first + "\n" + (report.only_includes_failed ? "Calendar will be excluded on save." : "Cannot read calendar");
}

int load_calendar(const std::string& path, app_book_c& book, std::string& message)
{
    calfile_report_t report;
    if (read_calendar_file(path, book, &report) == 0)
        return 0;
    if (report.open_errno != 0)
        message = "Cannot open calendar " + path + ".\n" + std::strerror(report.open_errno);
    else
        message = read_failure_text(book, report);
    return -1;
}

int read_book_file(const std::string& path, app_book_c& book)
{
    return read_calendar_file(path, book);
}

int include_book(app_book_c& book, const std::string& name)
{
    if (book.find_included(name)) {
        book.set_error_text("Appointment book is already included.");
        return -1;
    }
    try {
        auto included = std::make_unique<app_book_c>(true);
        if (read_book_file(name + ".dvx", *included) != 0) {
            book.set_error_text("Error reading file.");
            return -1;
        }
        return book.add_included(name, std::move(included));
    } catch (const std::bad_alloc&) {
        book.set_error_text("Out of memory.");
        return -1;
    } catch (...) {
        book.set_error_text("Error reading file.");
        return -1;
    }
}
