// Appointment records: the guard value shared by the model classes, the
// record common to both kinds of appointment, the one-time appointment, and
// the equality and order on which the book's sorted lists rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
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

// A record of either kind. The fields are read through the getters; every
// setter marks the record changed. The list that holds a record is told when
// a field it orders or indexes by changes, so its order and its search index
// stay right.
class app_base_c : public diagnosable_c {
public:
    explicit app_base_c(bool readonly);
    // A copy has the same fields and flags but its own identity and belongs
    // to no list.
    app_base_c(const app_base_c& other);
    app_base_c& operator=(const app_base_c&) = delete;
    virtual ~app_base_c();

    // Records of each kind live in blocks of their size taken from large
    // slabs (a book holds many small records: no allocation of their own,
    // and neighbours in memory). A block freed is used again by the next
    // record of its size; the slabs stay for the process.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // The occurrence (or with `notice` the notice time) at or after t;
    // 0 when there is none.
    virtual std::time_t next_time(std::time_t t, bool notice) const = 0;

    std::time_t created() const { return created_; }
    std::time_t start() const { return start_; }
    std::int32_t duration() const { return duration_; }
    std::int32_t notice_lead() const { return notice_lead_; }
    // Views into the record's texts: valid until the next setter of either
    // text or the record's end.
    std::string_view summary() const;
    std::string_view comments() const;  // line breaks are CR LF
    std::int16_t priority() const { return priority_; }
    std::int16_t status() const { return status_; }

    // `created` is set by the readers of stored calendars only.
    void set_created(std::time_t v);
    void set_start(std::time_t v);
    void set_duration(std::int32_t v);
    void set_notice_lead(std::int32_t v);
    void set_summary(std::string_view v);
    void set_comments(std::string_view v);
    // Both texts at once, as a reader of a record has them.
    void set_texts(std::string_view summary, std::string_view comments);
    void set_priority(std::int16_t v);
    void set_status(std::int16_t v);

    // Where both texts lie, for fetching them ahead; none without texts.
    const void* texts_address() const { return texts_.get(); }

    bool is_readonly() const { return (flags_ & READONLY) != 0; }
    bool is_changed() const { return (flags_ & CHANGED) != 0; }
    bool is_recurring() const { return (flags_ & RECURRING) != 0; }
    void mark_changed();
    // Used after the record was read from or written to a calendar file.
    void clear_changed();

    // Per-process serial number: the identity that orders records which
    // agree in start, duration and created.
    std::uint64_t serial() const { return serial_; }
    // The list that holds the record, or none.
    const app_list_base* owner() const { return owner_; }

protected:
    app_base_c(bool readonly, bool recurring);
    // Tells the holding list that a field changed: `order` for the fields of
    // the list order, otherwise a field that only the search depends on.
    void key_changed(bool order);

private:
    friend class app_list_base;

    enum : std::uint8_t { READONLY = 1, CHANGED = 2, RECURRING = 4 };
    // First byte of a texts' block whose lengths do not fit a byte each.
    static constexpr unsigned char LONG_TEXTS = 0xFF;

    // The texts' block: their two lengths, then the bytes of both (see
    // appointment.cpp); none while both are empty.
    static std::string_view text_in(const unsigned char* block, bool second);
    struct texts_free_t {
        void operator()(unsigned char* block) const noexcept;
    };
    using texts_t = std::unique_ptr<unsigned char[], texts_free_t>;
    static texts_t make_texts(std::string_view summary, std::string_view comments);

    // No padding: the priority and status fill the word of the guard value,
    // the flags share one with the serial number.
    std::int16_t priority_ = PRIORITY_MEDIUM;
    std::int16_t status_ = STATUS_OPEN;
    std::time_t created_;
    std::time_t start_;
    std::int32_t duration_ = 0;
    std::int32_t notice_lead_ = 0;
    texts_t texts_;
    std::uint64_t flags_ : 8;
    std::uint64_t serial_ : 56;
    app_list_base* owner_ = nullptr;
};

inline std::string_view app_base_c::text_in(const unsigned char* block, bool second)
{
    if (block == nullptr)
        return {};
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

inline std::string_view app_base_c::summary() const
{
    return text_in(texts_.get(), false);
}

inline std::string_view app_base_c::comments() const
{
    return text_in(texts_.get(), true);
}

// A one-time appointment: exactly one occurrence, at `start`.
class app_1time_c final : public app_base_c {
public:
    explicit app_1time_c(bool readonly = false);
    app_1time_c(const app_1time_c&) = default;
    ~app_1time_c() override;

    std::time_t next_time(std::time_t t, bool notice) const override;
};

// Same object, or equal start, duration, notice lead, summary and comments
// (texts compared exactly).
bool is_equal(const app_base_c& a, const app_base_c& b);
// By start, then duration, then created, then identity (a fixed order
// between two distinct records; a record is never less than itself).
bool is_less(const app_base_c& a, const app_base_c& b);
