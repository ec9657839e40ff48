// The reader of the calendar file, and the reads of calendar files.
#include "format/calfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <istream>
#include <iterator>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "format/calfile_bounds.h"
#include "format/calfile_codec.h"
#include "format/calfile_extension.h"
#include "model/calendar.h"
#include "fileio/safe_file.h"

using namespace calfile_internal;

namespace {

// The stored fields of a record, decoded before a record is made of them
// (times and the until of a series are 32-bit in the file); the series'
// own are left alone for a one-time record.
using stored_fields_t = series_fields_t;

// A stored text at p: its length byte, then its bytes; the bytes taken.
std::size_t text_at(const char* p, std::string_view& text)
{
    const auto n = static_cast<unsigned char>(*p);
    if (n == NULL_STRING) {
        text = {};
        return 1;
    }
    text = std::string_view(p + 1, n);
    return 1 + std::size_t{n};
}

// The fields of a record, decoded in place at p where a record lies whole
// in the bytes read so far (all but the last of a file); the views of the
// texts last until the next record, since the file is read further only
// where in_place finds too few bytes. Returns the end of them.
const char* fields_at(const char* p, appointment_fields_t& f)
{
    static_assert(NULL_STRING > MAX_STORED_TEXT);
    f.created = static_cast<std::int32_t>(word32_at(p));
    f.start = static_cast<std::int32_t>(word32_at(p + 4));
    f.duration = static_cast<std::int32_t>(word32_at(p + 8));
    f.notice_lead = static_cast<std::int32_t>(word32_at(p + 12));
    p += 16;
    p += text_at(p, f.summary);
    p += text_at(p, f.comments);
    f.priority = static_cast<std::int16_t>(word32_at(p) & 0xFFFF);
    f.status = static_cast<std::int16_t>(word32_at(p + 4) & 0xFFFF);
    return p + 8;
}

const char* fields_at(const char* p, series_fields_t& f)
{
    p = fields_at(p, static_cast<appointment_fields_t&>(f));
    f.until = static_cast<std::int32_t>(word32_at(p));
    f.count = static_cast<std::int16_t>(word32_at(p + 4) & 0xFFFF);
    f.unit = static_cast<std::int16_t>(word32_at(p + 8) & 0xFFFF);
    return p + 12;
}

// The same field by field, where the file may end within the record.
bool read_base(in_bytes& in, stored_fields_t& f)
{
    f.created = in.int32();
    f.start = in.int32();
    f.duration = in.int32();
    f.notice_lead = in.int32();
    in.text(f.summary);
    in.text(f.comments);
    f.priority = in.word16();
    f.status = in.word16();
    return in.good();
}

bool read_fields(in_bytes& in, stored_fields_t& f, const one_time_appointment_c*)
{
    if (const char* p = in.in_place(MAX_RECORD_BYTES)) {
        in.skip(static_cast<std::size_t>(fields_at(p, static_cast<appointment_fields_t&>(f)) - p));
        return true;
    }
    return read_base(in, f);
}

bool read_fields(in_bytes& in, stored_fields_t& f, const recurring_appointment_c*)
{
    if (const char* p = in.in_place(MAX_RECORD_BYTES)) {
        in.skip(static_cast<std::size_t>(fields_at(p, f) - p));
        return true;
    }
    if (!read_base(in, f))
        return false;
    f.until = in.int32();
    f.count = in.word16();
    f.unit = in.word16();
    return in.good();
}

std::unique_ptr<one_time_appointment_c> make_record(const stored_fields_t& f, bool readonly,
                                                    const one_time_appointment_c*)
{
    return one_time_appointment_c::make(f, readonly);
}

std::unique_ptr<recurring_appointment_c> make_record(const stored_fields_t& f, bool readonly,
                                                     const recurring_appointment_c*)
{
    return recurring_appointment_c::make(f, readonly);
}

template <class T>
std::uint64_t held_by(const stored_fields_t& f)
{
    return sizeof(T) + ALLOCATION_OVERHEAD + f.summary.size() + f.comments.size();
}

// Whether the search can return a one-time record for the range.
bool in_range(std::time_t start, std::int32_t notice_lead, const read_range_t& range)
{
    const std::time_t moment = range.notice ? start - notice_lead : start;
    return moment >= range.from && moment <= range.to;
}

// Whether the read keeps a record: every one when no range is in force; a
// one-time one when the search can return it within the range.
bool kept(const stored_fields_t& f, const read_range_t* range, const one_time_appointment_c*)
{
    return range == nullptr || in_range(f.start, f.notice_lead, *range);
}

// A series is kept unless the search cannot return it for the range: its
// occurrences come at start or later, and the search asks from the range's
// start on, past which a series that ended before it has none.
bool kept(const stored_fields_t& f, const read_range_t* range, const recurring_appointment_c*)
{
    if (range == nullptr)
        return true;
    const std::time_t start = f.start;
    const std::time_t earliest = range->notice ? start - f.notice_lead : start;
    return earliest <= range->to && f.until >= range->from;
}

// The bytes a stored record takes after its texts: priority and status,
// and a series' until, count and unit.
constexpr std::size_t tail_bytes(const one_time_appointment_c*)
{
    return 2 * 4;
}
constexpr std::size_t tail_bytes(const recurring_appointment_c*)
{
    return 2 * 4 + 3 * 4;
}

// A record whose MAX_RECORD_BYTES lie in place at p, as far as a read needs
// it when it counts the record before decoding it (a range read dropping a
// one-time record): what it takes in the file and
// what it would hold in memory. Every byte string is a valid record of that
// length, so nothing else is left to check.
struct raw_record_t {
    std::size_t bytes;
    std::uint64_t held;
};

template <class T>
raw_record_t raw_record_at(const char* p)
{
    const T* kind = nullptr;
    static_assert(NULL_STRING > MAX_STORED_TEXT);
    std::size_t bytes = 16;
    std::uint64_t texts = 0;
    for (int i = 0; i < 2; ++i) {
        const auto n = static_cast<unsigned char>(p[bytes]);
        const std::size_t len = n == NULL_STRING ? 0 : n;
        bytes += 1 + len;
        texts += len;
    }
    return {bytes + tail_bytes(kind), sizeof(T) + ALLOCATION_OVERHEAD + texts};
}

// Whether a range read drops the record in place at p: its start and notice
// lead are read from the raw bytes, before anything else is decoded.
bool dropped_at(const char* p, const read_range_t& range)
{
    const auto start = static_cast<std::int32_t>(word32_at(p + 4));
    const auto lead = static_cast<std::int32_t>(word32_at(p + 12));
    return !in_range(start, lead, range);
}

// Passes over the one-time records, at most left of them, that the range
// drops and that lie whole in the bytes held, each counted against the
// bound; stops at one it keeps. How many it passed over; held false when
// the bound was reached, on the record after those.
std::int32_t pass_dropped(in_bytes& in, const read_range_t& range, read_context_t& ctx, std::int32_t left, bool& held)
{
    const std::string_view bytes = in.held();
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::uint64_t total = ctx.held;
    const std::uint64_t limit = included_bytes_limit();
    std::int32_t passed = 0;
    while (passed < left && static_cast<std::size_t>(end - p) >= MAX_RECORD_BYTES && dropped_at(p, range)) {
        const raw_record_t raw = raw_record_at<one_time_appointment_c>(p);
        if (total > limit || raw.held > limit - total) {
            held = false;
            break;
        }
        total += raw.held;
        p += raw.bytes;
        ++passed;
    }
    ctx.held = total;
    in.skip(static_cast<std::size_t>(p - bytes.data()));
    return passed;
}

// Records made by a read on their way into their list. While they come in
// list order (as a program's file has them) they go in every few hundred,
// so the order check and the list's bookkeeping find each record still in
// the cache; the first one out of order keeps all the rest for one merge at
// the end (many merges would each move the whole list). The list's room is
// taken once, for as many records as the count promises and the bytes left
// and the read's bound allow.
template <class T, class L>
class loaded_batch_t {
public:
    loaded_batch_t(L& list, std::size_t expected) : list_(list), room_(list.size() + expected)
    {
        list_.reserve(room_);
        batch_.reserve(std::min(expected, BATCH));
    }
    loaded_batch_t(const loaded_batch_t&) = delete;
    loaded_batch_t& operator=(const loaded_batch_t&) = delete;

    // r, made of f. Records made one after another that agree in start,
    // duration and created are in the order they were made, so the stored
    // keys tell the order; the list's last record is compared whole. (Were
    // the keys wrong, the list's own check would merge: slower, still right.)
    void add(std::unique_ptr<T> r, const stored_fields_t& f)
    {
        const order_key_t key{f.start, f.duration, f.created};
        if (in_order_) {
            if (first_)
                in_order_ = list_.empty() || is_less(*list_.back(), *r);
            else
                in_order_ = !(key < last_);
        }
        first_ = false;
        last_ = key;
        batch_.push_back(std::move(r));
        if (in_order_ && batch_.size() >= BATCH) {
            // Beyond the room taken the list grows by half at a time, not
            // by one batch (that would move it whole for every batch).
            if (list_.size() + batch_.size() > room_) {
                room_ = std::max(list_.size() + batch_.size(), room_ + room_ / 2);
                list_.reserve(room_);
            }
            list_.insert_loaded_all(batch_);
        }
    }
    // The records not in the list yet go in.
    void finish() { list_.insert_loaded_all(batch_); }

private:
    static constexpr std::size_t BATCH = 512;
    struct order_key_t {
        std::time_t start;
        std::int32_t duration;
        std::time_t created;
        bool operator<(const order_key_t& o) const
        {
            return std::tie(start, duration, created) < std::tie(o.start, o.duration, o.created);
        }
    };
    L& list_;
    std::size_t room_;  // what the list was given room for
    std::vector<std::unique_ptr<T>> batch_;
    order_key_t last_{};
    bool first_ = true;
    bool in_order_ = true;
};

// The fewest bytes a stored record of each kind takes.
template <class T>
std::size_t min_record_bytes(const T* kind)
{
    return 4 * 4 + 2 + tail_bytes(kind);
}

// How many of n records (a count from the file) a read may take room for:
// no more than the bytes left and the read's bound can hold.
template <class T>
std::size_t records_to_expect(std::int32_t n, std::uint64_t bytes_left, const read_context_t& ctx)
{
    if (n <= 0)
        return 0;
    const T* kind = nullptr;
    const std::uint64_t by_bytes = bytes_left / min_record_bytes(kind);
    const std::uint64_t limit = included_bytes_limit();
    const std::uint64_t by_bound = (ctx.held < limit ? limit - ctx.held : 0) / (sizeof(T) + ALLOCATION_OVERHEAD);
    return static_cast<std::size_t>(std::min({static_cast<std::uint64_t>(n), by_bytes, by_bound}));
}

// Reads a list's count and records. The records come sorted in a file
// written by the program and are appended as they come; others are put in
// order (insert_loaded_all). Every record read counts against the bound,
// kept or not: a range read passes over a one-time record it drops without
// decoding it, but counts it all the same. False when the records would
// hold more than the read may; those read are kept. order gets the records
// in the order of the file, nullptr for those left out.
template <class T, class L>
bool read_records(in_bytes& in, L& list, std::vector<appointment_c*>& order)
{
    const std::int32_t n = in.int32();
    if (!in.good())
        return true;
    read_context_t& ctx = read_context();
    const T* kind = nullptr;
    const read_range_t* range = ctx.range;
    // Only one-time records are dropped before they are decoded.
    const read_range_t* pass = std::is_same_v<T, one_time_appointment_c> ? range : nullptr;
    // A range read keeps few: room is taken as they come.
    const std::size_t expected = range ? 0 : records_to_expect<T>(n, in.bytes_left(), ctx);
    loaded_batch_t<T, L> batch(list, expected);
    order.reserve(expected);
    bool held = true;
    std::int32_t i = 0;
    // Every field is set by each read (to 0 where the bytes ran out).
    stored_fields_t f;
    while (held && i < n) {
        if (pass && in.in_place(MAX_RECORD_BYTES)) {
            const std::int32_t passed = pass_dropped(in, *pass, ctx, n - i, held);
            i += passed;
            order.resize(order.size() + static_cast<std::size_t>(passed), nullptr);
            if (!held)
                break;
            if (passed > 0)
                continue;
        }
        ++i;
        if (!read_fields(in, f, kind))
            break;
        held = hold(ctx, held_by<T>(f));
        if (!held)
            break;
        if (!kept(f, range, kind)) {
            order.push_back(nullptr);
            continue;
        }
        auto r = make_record(f, list.is_readonly(), kind);
        order.push_back(r.get());
        batch.add(std::move(r), f);
    }
    if (!held)
        in.fail();
    batch.finish();
    return held;
}

// Why a parse failed, for the report.
constexpr const char* NOT_A_CALENDAR = "not a calendar file";
constexpr const char* DAMAGED = "damaged calendar file";
constexpr const char* TOO_LARGE_REASON = "too large to read";
constexpr const char* NEWER_REASON = "written by a newer version";

// Reads the includes of a book: count and names, each included calendar read
// at once. A name for a file that the book includes already under another
// name is left out.
void read_includes(in_bytes& in, calendar_c& book)
{
    included_calendars_c& includes = book.includes;
    includes.set_error_text("");
    const std::int32_t n = in.int32();
    if (!in.good())
        includes.set_error_text("Cannot read count");
    std::vector<std::pair<calendar_file_id_t, std::string>> files;
    for (std::int32_t i = 0; i < n && in.good(); ++i) {
        std::string name;
        if (!in.string(name)) {
            includes.set_error_text("Cannot read bookname");
            break;
        }
        calendar_file_id_t id;
        const bool found = included_file_id(name, id);
        if (found &&
            std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.first == id && f.second != name; }))
            continue;
        std::unique_ptr<calendar_c> included;
        try {
            included = std::make_unique<calendar_c>(true);
        } catch (const std::bad_alloc&) {
            includes.set_error_text("No memory for book");
            continue;
        }
        const std::uint64_t held = read_context().held;
        if (!hold(name.size() + ALLOCATION_OVERHEAD)) {
            includes.set_error_text(std::string(TOO_MANY_INCLUDED) + "\nCannot read included book \"" + name + "\"");
            note_failure(name + ".dvx", TOO_LARGE_REASON);
            continue;
        }
        if (read_included_book(name, *included) != 0) {
            read_context().held = held;
            includes.set_error_text(included->error_text() + "\nCannot read included book \"" + name + "\"");
            continue;
        }
        includes.put_front(name, std::move(included));
        if (found)
            files.emplace_back(id, name);
    }
}

// Reads the book's fields. Sets includes_failed when the fields were read
// completely but included books failed, includes_ok false when the include
// list or an included book failed; reason says why else they failed.
void read_book_fields(in_bytes& in, calendar_c& book, file_records_t& records, bool& includes_failed, bool& includes_ok,
                      const char*& reason)
{
    reason = DAMAGED;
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
    if (!hold(BOOK_HELD + title.size())) {
        book.set_error_text(parsing_included() ? TOO_MANY_INCLUDED : TOO_LARGE);
        reason = TOO_LARGE_REASON;
        in.fail();
        return;
    }

    const std::int32_t last_notified = in.int32();
    if (!in.good()) {
        book.set_error_text("Cannot read last notified");
        return;
    }
    book.last_notified = last_notified;

    read_includes(in, book);
    included_calendars_c& includes = book.includes;
    if (!in.good()) {
        book.set_error_text(includes.error_text());
        includes_ok = false;
        return;
    }
    if (!includes.error_text().empty()) {
        book.set_error_text(includes.error_text());
        includes_ok = false;
        includes_failed = true;
    }

    if (!read_records<one_time_appointment_c>(in, book.onetime, records.onetime) ||
        !read_records<recurring_appointment_c>(in, book.repeating, records.repeating)) {
        book.set_error_text(parsing_included() ? TOO_MANY_INCLUDED : TOO_LARGE);
        reason = TOO_LARGE_REASON;
    }
}

// The extension after the object's "]", when there is one.
bool read_book_extension(in_bytes& in, calendar_c& book, const file_records_t& records, const char*& reason)
{
    switch (read_extension(in, records, book)) {
    case extension_read::none:
    case extension_read::read: return true;
    case extension_read::damaged:
        book.set_error_text("Cannot read appointment details");
        reason = DAMAGED;
        return false;
    case extension_read::newer:
        book.set_error_text("Calendar was written by a newer version of the program.");
        reason = NEWER_REASON;
        return false;
    case extension_read::too_large:
        book.set_error_text(parsing_included() ? TOO_MANY_INCLUDED : TOO_LARGE);
        reason = TOO_LARGE_REASON;
        return false;
    }
    return false;
}

int parse_book(in_bytes& in, calendar_c& book, calfile_report_t* report, const char*& reason)
{
    reason = NOT_A_CALENDAR;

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
    bool includes_ok = true;
    const bool title_only = book.title_only;
    file_records_t records;
    read_book_fields(in, book, records, includes_failed, includes_ok, reason);
    if (report)
        report->includes_read_ok = includes_ok;
    if (in.byte() != ']')
        return -1;
    if (!title_only && !read_book_extension(in, book, records, reason))
        return -1;
    reason = nullptr;
    if (includes_failed) {
        if (report)
            report->only_includes_failed = true;
        return -1;
    }
    return 0;
}

// read_book_bytes within a scope, with the reason of a failure.
int read_bytes(in_bytes& in, calendar_c& book, calfile_report_t* report, const char*& reason)
{
    if (report) {
        report->raised.clear();
        report->only_includes_failed = false;
        report->includes_read_ok = true;
    }
    try {
        return parse_book(in, book, report, reason);
    } catch (const std::bad_alloc&) {
        reason = TOO_LARGE_REASON;
        return -1;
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

int read_book_bytes(std::string_view bytes, calendar_c& book, calfile_report_t* report)
{
    const include_scope_t scope;
    const char* reason = nullptr;
    in_bytes in(bytes);
    const int result = read_bytes(in, book, report, reason);
    if (result != 0 && reason)
        note_failure("", reason);
    if (report)
        report_failure(*report);
    return result;
}

int read_book(std::istream& in, calendar_c& book, calfile_report_t* report)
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

namespace {

// Opens the calendar file at path for a read: a regular file that is not
// being read already further out. The descriptor, or -1 with the report
// and the book's error_text set.
int open_calendar(const std::string& path, calendar_c& book, calfile_report_t& rep, struct stat& st)
{
    const auto cannot_open = [&](int err) {
        rep.open_errno = err;
        note_failure(path, err == EINVAL ? "not a regular file" : std::strerror(err));
        return -1;
    };
    // Non-blocking, so that a FIFO of that name cannot hang the open.
    fd_guard_t file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return cannot_open(errno);
    if (::fstat(file.fd, &st) != 0)
        return cannot_open(errno);
    if (!S_ISREG(st.st_mode))
        return cannot_open(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const calendar_file_id_t id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (contains(read_context().files, id) || contains(read_context().calendars, id)) {
        read_context().led_back = read_context().led_back || contains(read_context().calendars, id);
        book.set_error_text(INCLUDES_ITSELF);
        note_failure(path, "calendar includes itself");
        return -1;
    }
    file_stamp_of(file.fd, rep.stamp);
    return std::exchange(file.fd, -1);
}

// Reads the open calendar file in blocks. Its bytes count as held while it
// is read (they bound what its records may take), as many as it had when
// opened; a file that grows past what the read may hold fails as too large.
int read_open_calendar(const std::string& path, calendar_c& book, calfile_report_t& rep)
{
    struct stat st {};
    const fd_guard_t file{open_calendar(path, book, rep, st)};
    if (file.fd < 0)
        return -1;
    const auto too_large = [&] {
        book.set_error_text(read_context().depth > 0 ? TOO_MANY_INCLUDED : TOO_LARGE);
        note_failure(path, TOO_LARGE_REASON);
        return -1;
    };
    const std::uint64_t max = left_to_hold();
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max)
        return too_large();
    std::unique_ptr<file_source_t> source;
    try {
        source = std::make_unique<file_source_t>(file.fd, max, size);
    } catch (const std::bad_alloc&) {
        note_failure(path, TOO_LARGE_REASON);
        return -1;
    }
    read_context().held += size;
    read_context().files.push_back({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
    read_context().folders.push_back(folder_of(path));
    const char* reason = nullptr;
    in_bytes in(*source);
    const int result = read_bytes(in, book, &rep, reason);
    read_context().folders.pop_back();
    read_context().files.pop_back();
    read_context().held -= size;
    if (source->error() != 0) {
        rep.read_errno = source->error();
        note_failure(path, std::strerror(rep.read_errno));
        return -1;
    }
    if (source->too_long())
        return too_large();
    if (result != 0 && reason)
        note_failure(path, reason);
    return result;
}

}  // namespace

int read_calendar_file(const std::string& path, calendar_c& book, calfile_report_t* report)
{
    calfile_report_t own;
    calfile_report_t& rep = report ? *report : own;
    rep = calfile_report_t{};
    const include_scope_t scope;
    const int result = read_open_calendar(path, book, rep);
    report_failure(rep);
    return result;
}

std::string read_failure_text(const calendar_c& book, const calfile_report_t& report)
{
    const std::string& first = report.raised.empty() ? book.error_text() : report.raised;
    return first + "\n" + (report.only_includes_failed ? "Calendar will be excluded on save." : "Cannot read calendar");
}

int load_calendar(const std::string& path, calendar_c& book, std::string& message, calfile_report_t* report)
{
    calfile_report_t own;
    calfile_report_t& rep = report ? *report : own;
    if (read_calendar_file(path, book, &rep) == 0)
        return 0;
    if (rep.open_errno != 0)
        message = "Cannot open calendar " + path + ".\n" + std::strerror(rep.open_errno);
    else
        message = read_failure_text(book, rep);
    return -1;
}

int read_book_file(const std::string& path, calendar_c& book)
{
    return read_calendar_file(path, book);
}
