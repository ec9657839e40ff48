// The extension of the calendar file: its writer and its reader.
#include "format/calfile_extension.h"

#include <ctime>
#include <new>
#include <unordered_set>
#include <zlib.h>

#include "format/calfile_bounds.h"
#include "model/calendar.h"

namespace calfile_internal {

namespace {

enum : unsigned char { LIST_ONETIME = 0, LIST_SERIES = 1 };
enum : unsigned char { FIELD_UID = 1, FIELD_EXCLUSIONS = 2 };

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

// The fields of r that the record layout cannot hold, as an entry's bytes.
std::string fields_of(const appointment_c& r)
{
    std::string fields;
    out_bytes out(fields);
    if (stores_uid(r))
        put_field(out, FIELD_UID, r.uid());
    if (r.is_recurring()) {
        const std::vector<std::time_t>& exclusions = static_cast<const recurring_appointment_c&>(r).exclusions();
        if (!exclusions.empty()) {
            std::string moments;
            out_bytes m(moments);
            for (const std::time_t x : exclusions)
                m.int32(x);
            put_field(out, FIELD_EXCLUSIONS, moments);
        }
    }
    return fields;
}

template <class L>
void put_entries(out_bytes& out, unsigned char list, const L& records)
{
    std::uint32_t index = 0;
    for (const appointment_c* r : records) {
        const std::string fields = fields_of(*r);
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
    bool has_uid = false, has_exclusions = false;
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
        } else {
            return false;
        }
    }
    return f.good() && (has_uid || has_exclusions);
}

// The entries, parsed from their bytes: false for any that does not match
// a record of the file exactly once.
bool read_entries(std::string_view bytes, const file_records_t& records, std::vector<pending_t>& pending)
{
    in_bytes in(bytes);
    std::unordered_set<const appointment_c*> seen;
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
        if (!p.record)
            continue;  // left out by a range read
        // The key is checked against the record, so an entry of another
        // version of the lists never lands on the wrong appointment.
        if (static_cast<std::int32_t>(p.record->created()) != created ||
            static_cast<std::int32_t>(p.record->start()) != start || !seen.insert(p.record).second)
            return false;
        pending.push_back(std::move(p));
    }
    return in.good();
}

}  // namespace

void put_extension(std::string& bytes, const calendar_c& book)
{
    std::string entries;
    out_bytes e(entries);
    put_entries(e, LIST_ONETIME, book.onetime);
    put_entries(e, LIST_SERIES, book.repeating);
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

extension_read read_extension(in_bytes& in, const file_records_t& records)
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
        for (pending_t& p : pending) {
            if (!p.uid.empty())
                p.record->set_uid(p.uid);
            if (!p.exclusions.empty())
                static_cast<recurring_appointment_c*>(p.record)->set_exclusions(std::move(p.exclusions));
            p.record->clear_changed();
        }
    } catch (const std::bad_alloc&) {
        return extension_read::too_large;
    }
    return extension_read::read;
}

}  // namespace calfile_internal
