// Appointment records: the guard value shared by the model classes, the
// record common to both kinds of appointment, the one-time appointment, and
// the equality and order on which the book's sorted lists rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>

enum : std::int16_t { PRIORITY_HIGH = 0, PRIORITY_MEDIUM = 1, PRIORITY_LOW = 2 };
enum : std::int16_t {
    STATUS_OPEN = 0,
    STATUS_IN_PROGRESS = 1,
    STATUS_CLOSED = 2,  // shown as "Completed"
    STATUS_CANCELLED = 3
};

// Root of the model classes: a guard value that is valid while the object
// lives, so a dangling reference can be recognised.
class diagnosable_c {
public:
    static constexpr std::uint32_t MAGIC = 0xDEADBEEF;

    diagnosable_c() noexcept = default;
    diagnosable_c(const diagnosable_c&) noexcept : magic(MAGIC) {}
    diagnosable_c& operator=(const diagnosable_c&) noexcept { return *this; }
    ~diagnosable_c();

    bool is_sane() const { return magic == MAGIC; }

    std::uint32_t magic = MAGIC;
};

class app_list_base;

// Every stored field of a record, as a reader of a calendar has them.
struct app_fields_t {
    std::time_t created = 0;
    std::time_t start = 0;
    std::int32_t duration = 0;
    std::int32_t notice_lead = 0;
    std::string_view summary;
    std::string_view comments;
    std::int16_t priority = PRIORITY_MEDIUM;
    std::int16_t status = STATUS_OPEN;
};

// Serial numbers taken at once for records that several threads make but
// that must order as if made one after another (a large read): the serials
// first to end - 1, rising, above every serial taken before. Two runs never
// share a serial, nor a run and the serials of records made otherwise.
struct serial_run_t {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
serial_run_t take_serials(std::size_t n);

// The calling thread's next records take serials above every serial taken
// so far (a thread takes them a few hundred at a time, see next_serial): a
// reader calls it once runs were made, so that what it makes itself after
// them orders after them.
void renew_thread_serials();

// While one lives, the records made on its thread take the serials of its
// run in turn; past the run's end, and after the scope, serials come as
// before.
class serial_run_scope_t {
public:
    explicit serial_run_scope_t(serial_run_t run);
    ~serial_run_scope_t();
    serial_run_scope_t(const serial_run_scope_t&) = delete;
    serial_run_scope_t& operator=(const serial_run_scope_t&) = delete;

private:
    serial_run_t saved_;
};

// A record of either kind. The fields are read through the getters; every
// setter marks the record changed. The list that holds a record is told when
// a field it orders or indexes by changes, so its order and its search index
// stay right.
//
// Records live on the heap only, each in one block: its texts first, then
// the record (see the block layout in appointment.cpp). The kind is told by
// is_recurring(), not by a table of virtual functions: a book holds many
// small records, and each word counts. `delete` of a record through either
// class destroys it as its own kind.
class app_base_c : public diagnosable_c {
public:
    // Records of each size live in blocks taken from large slabs (no
    // allocation of their own, and neighbours in memory). A block freed is
    // used again by the next record of its size; the slabs stay for the
    // process.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(app_base_c* p, std::destroying_delete_t) noexcept;

    // The occurrence (or with `notice` the notice time) at or after t;
    // 0 when there is none.
    std::time_t next_time(std::time_t t, bool notice) const;

    std::time_t created() const { return created_; }
    std::time_t start() const { return start_; }
    std::int32_t duration() const { return duration_; }
    std::int32_t notice_lead() const { return notice_lead_; }
    // Views into the record's texts: valid until the next setter of either
    // text or the record's end.
    std::string_view summary() const { return text_in(texts_block(), false); }
    std::string_view comments() const { return text_in(texts_block(), true); }  // line breaks are CR LF
    std::int16_t priority() const { return priority_; }
    std::int16_t status() const { return status_; }

    // `created` is set by the readers of stored calendars only.
    void set_created(std::time_t v);
    void set_start(std::time_t v);
    void set_duration(std::int32_t v);
    void set_notice_lead(std::int32_t v);
    void set_summary(std::string_view v);
    void set_comments(std::string_view v);
    // Both texts at once.
    void set_texts(std::string_view summary, std::string_view comments);
    void set_priority(std::int16_t v);
    void set_status(std::int16_t v);

    // Where both texts lie, for fetching them ahead.
    const void* texts_address() const { return texts_block(); }

    bool is_readonly() const { return has(READONLY); }
    bool is_changed() const { return has(CHANGED); }
    bool is_recurring() const { return has(RECURRING); }
    void mark_changed();
    // Used after the record was read from or written to a calendar file.
    void clear_changed();

    // Per-process serial number: the identity that orders records which
    // agree in start, duration and created.
    std::uint64_t serial() const { return word_ >> SERIAL_SHIFT; }
    // The list that holds the record, or none.
    const app_list_base* owner() const { return owner_; }

protected:
    // The room a block has for texts before its record, in bytes.
    struct texts_room_t {
        std::size_t bytes;
        std::size_t record;  // sizeof the record's class
    };
    // A record in a block taken by take_blocks, with the room the fields'
    // texts take (see make).
    static void* operator new(std::size_t size, texts_room_t room, void* block);
    static void operator delete(void* p, texts_room_t room, void* block) noexcept;
    // Blocks for n records (at most MOST_BLOCKS), each with its room, taken
    // at once: threads that make many records take the pools' lock once for
    // all of them. Throws std::bad_alloc, having taken none.
    static constexpr std::size_t MOST_BLOCKS = 256;
    static void take_blocks(const texts_room_t* rooms, std::size_t n, void** blocks);
    static void give_blocks(const texts_room_t* rooms, std::size_t n, void** blocks) noexcept;
    // make_all of either kind: each record made by make(f[i]) in turn.
    template <class T, class F, class Make>
    static void make_each(const F* f, std::size_t n, std::unique_ptr<T>* out, Make make);
    // Throws std::length_error for a text longer than 2^32 - 1 bytes.
    static texts_room_t room_for(std::string_view summary, std::string_view comments, std::size_t record);

    // A record made by plain `new`: the least room.
    app_base_c(bool readonly, bool recurring);
    // A record as read, unchanged; the block has `room`, from room_for.
    app_base_c(const app_fields_t& f, bool readonly, bool recurring, texts_room_t room);
    // A copy has the same fields and flags but its own identity and belongs
    // to no list. It is made by plain `new`.
    app_base_c(const app_base_c& other);
    app_base_c& operator=(const app_base_c&) = delete;
    ~app_base_c();

    // Tells the holding list that a field changed: `order` for the fields of
    // the list order, otherwise a field that only the search depends on.
    void key_changed(bool order);

private:
    friend class app_list_base;
    // Destruction goes through `delete` only (see the destroying operator
    // delete): a record's destructor is no one else's to call.
    friend struct std::default_delete<app_base_c>;

    enum : std::uint8_t { READONLY = 1, CHANGED = 2, RECURRING = 4, OWN_TEXTS_BLOCK = 8 };
    // First byte of a texts' block whose lengths do not fit a byte each.
    static constexpr unsigned char LONG_TEXTS = 0xFF;
    static constexpr std::size_t ROOM_UNIT = 8;
    static constexpr int ROOM_SHIFT = 8;
    static constexpr int SERIAL_SHIFT = 16;

    // Texts: their two lengths, then the bytes of both (see appointment.cpp).
    static std::string_view text_in(const unsigned char* block, bool second);
    const unsigned char* texts_block() const;
    unsigned char* room_begin() { return reinterpret_cast<unsigned char*>(this) - room_bytes(); }
    std::size_t room_bytes() const { return ((word_ >> ROOM_SHIFT) & 0xFF) * ROOM_UNIT; }
    static std::uint8_t kind_flags(bool readonly, bool recurring)
    {
        return static_cast<std::uint8_t>((readonly ? READONLY : 0) | (recurring ? RECURRING : 0));
    }
    bool has(std::uint8_t flag) const { return (word_ & flag) != 0; }
    void set_flag(std::uint8_t flag) { word_ |= flag; }
    void drop_flag(std::uint8_t flag) { word_ &= ~std::uint64_t{flag}; }
    // The word of flags, room (in ROOM_UNITs) and serial, written at once:
    // a record is made in a block not in the cache, where filling in parts
    // of a word would first wait to read it.
    static std::uint64_t word_of(std::uint8_t flags, std::size_t room_bytes, std::uint64_t serial)
    {
        return flags | std::uint64_t{room_bytes / ROOM_UNIT} << ROOM_SHIFT | serial << SERIAL_SHIFT;
    }
    void store_texts(std::string_view summary, std::string_view comments);
    std::size_t own_block_bytes() const;
    // Hands the texts' own block to the caller, who gives it back; none
    // while the texts lie in the room.
    unsigned char* release_own_block();
    void drop_own_block();

    // No padding: the priority and status fill the word of the guard value,
    // the flags (8 bits) and the texts' room (8 bits) share one with the
    // serial number (48 bits).
    std::int16_t priority_ = PRIORITY_MEDIUM;
    std::int16_t status_ = STATUS_OPEN;
    std::time_t created_;
    std::time_t start_;
    std::int32_t duration_ = 0;
    std::int32_t notice_lead_ = 0;
    std::uint64_t word_;
    app_list_base* owner_ = nullptr;
};

inline std::string_view app_base_c::text_in(const unsigned char* block, bool second)
{
    if (block[0] != LONG_TEXTS) {
        const std::size_t first = block[0];
        const auto* bytes = reinterpret_cast<const char*>(block) + 2;
        return second ? std::string_view(bytes + first, block[1]) : std::string_view(bytes, first);
    }
    std::uint32_t n[2];
    std::memcpy(n, block + 1, sizeof n);
    const auto* bytes = reinterpret_cast<const char*>(block) + 1 + sizeof n;
    return second ? std::string_view(bytes + n[0], n[1]) : std::string_view(bytes, n[0]);
}

inline const unsigned char* app_base_c::texts_block() const
{
    const auto* self = reinterpret_cast<const unsigned char*>(this);
    if (has(OWN_TEXTS_BLOCK)) {
        const unsigned char* block;
        std::memcpy(&block, self - sizeof block, sizeof block);
        return block;
    }
    return self - room_bytes();
}

// Where make fails (std::length_error, std::bad_alloc), the records made so
// far stay in out and the blocks not used yet are given back.
template <class T, class F, class Make>
void app_base_c::make_each(const F* f, std::size_t n, std::unique_ptr<T>* out, Make make)
{
    constexpr std::size_t AHEAD = 16;
    texts_room_t rooms[MOST_BLOCKS];
    void* blocks[MOST_BLOCKS];
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = n - done < MOST_BLOCKS ? n - done : MOST_BLOCKS;
        for (std::size_t i = 0; i < k; ++i)
            rooms[i] = room_for(f[done + i].summary, f[done + i].comments, sizeof(T));
        take_blocks(rooms, k, blocks);
        std::size_t i = 0;
        try {
            for (; i < k; ++i) {
                // The blocks were last written on other threads (a book
                // freed, a slab mapped): fetched for writing some records
                // ahead, their cache misses overlap instead of each waiting.
                if (i + AHEAD < k) {
                    __builtin_prefetch(blocks[i + AHEAD], 1);
                    __builtin_prefetch(static_cast<char*>(blocks[i + AHEAD]) + 64, 1);
                }
                out[done + i] = make(f[done + i], rooms[i], blocks[i]);
            }
        } catch (...) {
            // The failed record's block went back with its placement delete.
            give_blocks(rooms + i + 1, k - i - 1, blocks + i + 1);
            throw;
        }
        done += k;
    }
}

// A one-time appointment: exactly one occurrence, at `start`.
class app_1time_c final : public app_base_c {
public:
    explicit app_1time_c(bool readonly = false);
    app_1time_c(const app_1time_c&) = default;

    // A record as read from a calendar, unchanged, its texts in the
    // record's own block.
    static std::unique_ptr<app_1time_c> make(const app_fields_t& f, bool readonly);
    // make of each of f[0] to f[n - 1] into out[0] to out[n - 1], as one
    // reader thread among several does it (see take_blocks).
    static void make_all(const app_fields_t* f, std::size_t n, bool readonly, std::unique_ptr<app_1time_c>* out);

    std::time_t next_time(std::time_t t, bool notice) const;

private:
    friend class app_base_c;
    friend struct std::default_delete<app_1time_c>;
    app_1time_c(const app_fields_t& f, bool readonly, texts_room_t room);
    ~app_1time_c() = default;
};

// Same object, or equal start, duration, notice lead, summary and comments
// (texts compared exactly).
bool is_equal(const app_base_c& a, const app_base_c& b);
// By start, then duration, then created, then identity (a fixed order
// between two distinct records; a record is never less than itself).
bool is_less(const app_base_c& a, const app_base_c& b);
