// The extension of the calendar file: its writer and its reader.
#include "format/calfile_extension.h"

#include <ctime>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <zlib.h>

#include "format/calfile_bounds.h"
#include "model/calendar.h"

namespace calfile_internal {

namespace {

enum : unsigned char { LIST_ONETIME = 0, LIST_SERIES = 1 };
enum : unsigned char {
    FIELD_UID = 1,
    FIELD_EXCLUSIONS = 2,
    FIELD_WEEKDAYS = 3,
    FIELD_NTH_WEEKDAY = 4,
    FIELD_PART_OF = 5,
    FIELD_NO_NOTICE = 6,
    FIELD_REPLACES = 7,
    FIELD_ALL_DAY = 8,
    FIELD_ENDS_AFTER = 9
};

// 0 for Monday ... 6 for Sunday, of t's local date.
int weekday_of_moment(std::time_t t)
{
    std::tm f{};
    localtime_r(&t, &f);
    return (f.tm_wday + 6) % 7;
}

// The identity is stored where it is not the one the record goes by
// without it, so a calendar whose identities are all derived is written as
// it always was.
bool stores_uid(const appointment_c& r)
{
    return !r.uid().empty() && r.uid() != derived_uid(r.created(), r.start(), r.summary());
}

void put_field(out_bytes& out, unsigned char tag, std::string_view value)
{
    out.byte(tag);
    out.count(value.size());
    out.raw(value);
}

// The book's series by identity, to their index in the list: what a
// changed occurrence's entry names.
using series_index_t = std::unordered_map<std::string, std::uint32_t>;

series_index_t series_by_identity(const calendar_c& book)
{
    series_index_t index;
    bool any = false;
    for (const one_time_appointment_c* r : book.onetime)
        any = any || r->replaces() != 0;
    if (!any)
        return index;
    std::uint32_t i = 0;
    for (const recurring_appointment_c* r : book.repeating)
        index.emplace(r->identity(), i++);
    return index;
}

// The series that the changed occurrence r stands in for, when the book
// holds it; else r is written as a one-time appointment of its own.
const std::uint32_t* replaced_series(const appointment_c& r, const series_index_t& series)
{
    if (r.is_recurring() || static_cast<const one_time_appointment_c&>(r).replaces() == 0)
        return nullptr;
    const auto at = series.find(std::string(r.uid()));
    return at == series.end() ? nullptr : &at->second;
}

std::string word_bytes(std::uint32_t v)
{
    std::string bytes;
    out_bytes(bytes).word32(v);
    return bytes;
}

// The fields of r that the record layout cannot hold, as an entry's bytes.
std::string fields_of(const appointment_c& r, const series_index_t& series_index)
{
    std::string fields;
    out_bytes out(fields);
    const std::uint32_t* series_of = replaced_series(r, series_index);
    // A changed occurrence always names its series' identity.
    if (stores_uid(r) || series_of)
        put_field(out, FIELD_UID, r.uid());
    if (r.no_notice())
        put_field(out, FIELD_NO_NOTICE, {});
    if (r.all_day())
        put_field(out, FIELD_ALL_DAY, {});
    if (series_of) {
        const auto replaces = static_cast<const one_time_appointment_c&>(r).replaces();
        put_field(out, FIELD_REPLACES,
                  word_bytes(static_cast<std::uint32_t>(static_cast<std::int32_t>(replaces))) + word_bytes(*series_of));
    }
    if (r.is_recurring()) {
        const auto& series = static_cast<const recurring_appointment_c&>(r);
        if (series.weekdays() != 0)
            put_field(out, FIELD_WEEKDAYS, std::string(1, static_cast<char>(series.weekdays())));
        if (series.nth() != 0) {
            const char nth[2] = {static_cast<char>(series.nth()), static_cast<char>(series.nth_weekday())};
            put_field(out, FIELD_NTH_WEEKDAY, std::string_view(nth, 2));
        }
        const std::vector<std::time_t>& exclusions = series.exclusions();
        if (!exclusions.empty()) {
            std::string moments;
            out_bytes m(moments);
            for (const std::time_t x : exclusions)
                m.int32(x);
            put_field(out, FIELD_EXCLUSIONS, moments);
        }
        if (series.ends_after() > 0)
            put_field(out, FIELD_ENDS_AFTER, word_bytes(static_cast<std::uint32_t>(series.ends_after())));
    }
    return fields;
}

template <class L>
void put_entries(out_bytes& out, unsigned char list, const L& records, const series_index_t& series_index)
{
    std::uint32_t index = 0;
    for (const appointment_c* r : records) {
        const std::string fields = fields_of(*r, series_index);
        if (!fields.empty()) {
            out.byte(list);
            out.word32(index);
            out.int32(r->created());
            out.int32(r->start());
            out.count(fields.size());
            out.raw(fields);
        }
        ++index;
    }
}

std::uint32_t checksum(std::string_view bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!bytes.empty()) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

// What an entry gives its record, held until the whole extension is read.
struct pending_t {
    appointment_c* record;
    std::string_view uid;
    std::vector<std::time_t> exclusions;
    std::uint8_t weekdays = 0;
    std::int8_t nth = 0;
    std::uint8_t nth_weekday = 0;
    std::int64_t part_of = -1;  // the index of the series it is a plain part of
    bool no_notice = false;
    bool all_day = false;
    std::time_t replaces = 0;
    std::int64_t series_of = -1;  // the index of the series it stands in for
    std::int32_t ends_after = 0;
};

// Moments of 32 bits each, strictly ascending.
bool read_moments(std::string_view bytes, std::vector<std::time_t>& moments)
{
    if (bytes.empty() || bytes.size() % 4 != 0)
        return false;
    moments.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::time_t x = static_cast<std::int32_t>(word32_at(bytes.data() + i));
        if (!moments.empty() && x <= moments.back())
            return false;
        moments.push_back(x);
    }
    return true;
}

// The fields of one entry, exactly size bytes of in, for a record of the
// kind given: each known, each once.
bool read_fields(in_bytes& in, std::uint32_t size, bool series, pending_t& p)
{
    const char* const fields = in.in_place(size);
    if (!fields)
        return false;
    in.skip(size);
    in_bytes f(std::string_view(fields, size));
    bool has_uid = false, has_exclusions = false, has_weekdays = false, has_nth = false, has_part = false;
    while (f.peek() >= 0) {
        const int tag = f.byte();
        const std::uint32_t n = f.word32();
        const char* value = f.in_place(n);
        if (!value)
            return false;
        f.skip(n);
        const std::string_view bytes(value, n);
        if (tag == FIELD_UID && !has_uid && n > 0) {
            has_uid = true;
            p.uid = bytes;
        } else if (tag == FIELD_EXCLUSIONS && series && !has_exclusions && read_moments(bytes, p.exclusions)) {
            has_exclusions = true;
        } else if (tag == FIELD_WEEKDAYS && series && !has_weekdays && n == 1 &&
                   static_cast<unsigned char>(value[0]) - 1u < 0x7Fu) {
            has_weekdays = true;
            p.weekdays = static_cast<std::uint8_t>(value[0]);
        } else if (tag == FIELD_NTH_WEEKDAY && series && !has_nth && n == 2 &&
                   ((value[0] >= 1 && value[0] <= 5) || value[0] == -1) && value[1] >= 0 && value[1] <= 6) {
            has_nth = true;
            p.nth = static_cast<std::int8_t>(value[0]);
            p.nth_weekday = static_cast<std::uint8_t>(value[1]);
        } else if (tag == FIELD_NO_NOTICE && !p.no_notice && n == 0) {
            p.no_notice = true;
        } else if (tag == FIELD_PART_OF && series && !has_part && n == 4) {
            has_part = true;
            p.part_of = word32_at(value);
        } else if (tag == FIELD_ALL_DAY && !p.all_day && n == 0) {
            p.all_day = true;
        } else if (tag == FIELD_REPLACES && !series && p.series_of < 0 && n == 8) {
            p.replaces = static_cast<std::int32_t>(word32_at(value));
            p.series_of = word32_at(value + 4);
        } else if (tag == FIELD_ENDS_AFTER && series && p.ends_after == 0 && n == 4 &&
                   static_cast<std::int32_t>(word32_at(value)) > 0) {
            p.ends_after = static_cast<std::int32_t>(word32_at(value));
        } else {
            return false;
        }
    }
    const bool own = has_uid || has_exclusions || has_weekdays || has_nth || p.no_notice || p.all_day ||
                     p.series_of >= 0 || p.ends_after > 0;
    // A plain part is that and nothing else; a changed occurrence names
    // its series' identity; a moment 0 is none.
    if ((has_part && own) || (p.series_of >= 0 && (!has_uid || p.replaces == 0)))
        return false;
    return f.good() && (own || has_part);
}

// The entries, parsed from their bytes: false for any that does not match
// a record of the file exactly once.
bool read_entries(std::string_view bytes, const file_records_t& records, std::vector<pending_t>& pending)
{
    in_bytes in(bytes);
    std::unordered_set<const appointment_c*> seen;
    std::int64_t first_part = static_cast<std::int64_t>(records.repeating.size());
    while (in.peek() >= 0) {
        const int list = in.byte();
        const std::uint32_t index = in.word32();
        const std::int32_t created = in.int32();
        const std::int32_t start = in.int32();
        const std::uint32_t size = in.word32();
        if (!in.good() || (list != LIST_ONETIME && list != LIST_SERIES))
            return false;
        const std::vector<appointment_c*>& of = list == LIST_ONETIME ? records.onetime : records.repeating;
        if (index >= of.size())
            return false;
        pending_t p{of[index], {}, {}};
        if (!read_fields(in, size, list == LIST_SERIES, p))
            return false;
        if (p.part_of >= 0 && (p.part_of >= static_cast<std::int64_t>(of.size()) || p.part_of == index))
            return false;
        if (p.series_of >= static_cast<std::int64_t>(records.repeating.size()))
            return false;
        if (p.part_of >= 0)
            first_part = std::min<std::int64_t>(first_part, index);
        // An all-day record lasts whole days.
        if (p.all_day && p.record && (p.record->duration() <= 0 || p.record->duration() % 86400 != 0))
            return false;
        if (!p.record)
            continue;  // left out by a range read
        // The key is checked against the record, so an entry of another
        // version of the lists never lands on the wrong appointment.
        if (static_cast<std::int32_t>(p.record->created()) != created ||
            static_cast<std::int32_t>(p.record->start()) != start || !seen.insert(p.record).second)
            return false;
        pending.push_back(std::move(p));
    }
    // A part names a series of several weekdays (or one a range read left
    // out).
    std::unordered_set<const appointment_c*> with_weekdays;
    for (const pending_t& p : pending)
        if (p.weekdays != 0)
            with_weekdays.insert(p.record);
    for (const pending_t& p : pending) {
        if (p.part_of < 0)
            continue;
        const appointment_c* whole = records.repeating[static_cast<std::size_t>(p.part_of)];
        if (whole && !with_weekdays.contains(whole))
            return false;
    }
    // A changed occurrence stands in for a series of the book (no plain
    // part) that goes by the identity it names (or one a range read left
    // out).
    std::unordered_map<const appointment_c*, std::string_view> uids;
    for (const pending_t& p : pending)
        if (!p.uid.empty())
            uids.emplace(p.record, p.uid);
    for (const pending_t& p : pending) {
        if (p.series_of < 0)
            continue;
        if (p.series_of >= first_part)
            return false;
        const appointment_c* series = records.repeating[static_cast<std::size_t>(p.series_of)];
        if (!series)
            continue;
        const auto uid = uids.find(series);
        const std::string identity = uid != uids.end()
                                         ? std::string(uid->second)
                                         : derived_uid(series->created(), series->start(), series->summary());
        if (identity != p.uid)
            return false;
    }
    return in.good();
}

}  // namespace

std::vector<plain_part_t> plain_parts(const calendar_c& book)
{
    std::vector<plain_part_t> parts;
    std::uint32_t index = 0;
    for (const recurring_appointment_c* r : book.repeating) {
        if (r->unit() == UNIT_WEEK && r->weekdays() != 0) {
            const int own = weekday_of_moment(r->start());
            // The first occurrence on each other weekday lies within the
            // series' first weeks.
            int left = r->weekdays() & ~(1 << own);
            for (std::time_t t = r->next_time(r->start() + 1, false); t != 0 && left != 0;
                 t = r->next_time(t + 1, false)) {
                const int day = weekday_of_moment(t);
                if ((left >> day) & 1) {
                    parts.push_back({r, index, t});
                    left &= ~(1 << day);
                }
            }
        }
        ++index;
    }
    return parts;
}

void put_extension(std::string& bytes, const calendar_c& book, const std::vector<plain_part_t>& parts)
{
    std::string entries;
    out_bytes e(entries);
    const series_index_t series_index = series_by_identity(book);
    put_entries(e, LIST_ONETIME, book.onetime, series_index);
    put_entries(e, LIST_SERIES, book.repeating, series_index);
    std::uint32_t index = static_cast<std::uint32_t>(book.repeating.size());
    for (const plain_part_t& p : parts) {
        std::string field;
        out_bytes f(field);
        f.word32(p.series_index);
        std::string fields;
        out_bytes part(fields);
        put_field(part, FIELD_PART_OF, field);
        e.byte(LIST_SERIES);
        e.word32(index++);
        e.int32(p.series->created());
        e.int32(p.start);
        e.count(fields.size());
        e.raw(fields);
    }
    if (entries.empty())
        return;
    const std::size_t from = bytes.size();
    out_bytes out(bytes);
    out.raw(EXTENSION_TAG);
    out.word32(EXTENSION_VERSION);
    out.count(entries.size());
    out.raw(entries);
    out.word32(checksum(std::string_view(bytes).substr(from)));
    out.byte(']');
}

extension_read read_extension(in_bytes& in, const file_records_t& records, calendar_c& book)
{
    if (in.peek() < 0)
        return in.good() ? extension_read::none : extension_read::damaged;
    std::string head;
    if (!in.append(head, EXTENSION_TAG.size() + 8) || !head.starts_with(EXTENSION_TAG))
        return extension_read::damaged;
    in_bytes h(std::string_view(head).substr(EXTENSION_TAG.size()));
    const std::uint32_t version = h.word32();
    const std::uint32_t length = h.word32();
    if (version > EXTENSION_VERSION)
        return extension_read::newer;
    if (version != EXTENSION_VERSION || length > in.bytes_left())
        return extension_read::damaged;
    // Its bytes, and what the records take of them: the texts, and
    // exclusions of twice their bytes.
    if (!hold(3 * std::uint64_t{length}))
        return extension_read::too_large;
    std::string bytes;
    std::vector<pending_t> pending;
    try {
        bytes.reserve(head.size() + length);
        bytes = head;
        if (!in.append(bytes, length))
            return extension_read::damaged;
        const std::uint32_t stored = in.word32();
        if (!in.good() || stored != checksum(bytes) || in.byte() != ']' || in.peek() >= 0)
            return extension_read::damaged;
        if (!read_entries(std::string_view(bytes).substr(head.size()), records, pending))
            return extension_read::damaged;
        // Taking out the parts leaves the list as read: unchanged.
        const bool series_changed = book.repeating.is_changed();
        for (pending_t& p : pending) {
            if (p.part_of >= 0) {
                book.repeating.remove(static_cast<recurring_appointment_c*>(p.record));
                continue;
            }
            if (!p.uid.empty())
                p.record->set_uid(p.uid);
            if (p.no_notice)
                p.record->set_no_notice(true);
            auto* series = p.record->is_recurring() ? static_cast<recurring_appointment_c*>(p.record) : nullptr;
            if (!p.exclusions.empty())
                series->set_exclusions(std::move(p.exclusions));
            if (p.weekdays != 0)
                series->set_weekdays(p.weekdays);
            if (p.nth != 0)
                series->set_nth_weekday(p.nth, p.nth_weekday);
            // The end is found from the count again: the until stored is
            // the last occurrence in the zone the file was written in.
            if (p.ends_after > 0)
                series->set_ends_after(p.ends_after);
            if (p.all_day)
                p.record->set_all_day(true);
            if (p.series_of >= 0)
                static_cast<one_time_appointment_c*>(p.record)->set_replaces(p.replaces);
            p.record->clear_changed();
        }
        if (!series_changed)
            book.repeating.clear_changed();
    } catch (const std::bad_alloc&) {
        return extension_read::too_large;
    }
    return extension_read::read;
}

}  // namespace calfile_internal
