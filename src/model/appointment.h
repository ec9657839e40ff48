// Appointment records: the guard value shared by the model classes, the
// record common to both kinds of appointment, the one-time appointment, and
// the equality and order on which the book's sorted lists rest.
#pragma once

#include <cstddef>
#include <cstdint>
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
    const std::string& summary() const { return summary_; }
    const std::string& comments() const { return comments_; }  // line breaks are CR LF
    std::int16_t priority() const { return priority_; }
    std::int16_t status() const { return status_; }

    // `created` is set by the readers of stored calendars only.
    void set_created(std::time_t v);
    void set_start(std::time_t v);
    void set_duration(std::int32_t v);
    void set_notice_lead(std::int32_t v);
    void set_summary(std::string_view v);
    void set_comments(std::string_view v);
    void set_priority(std::int16_t v);
    void set_status(std::int16_t v);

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

    std::time_t created_;
    std::time_t start_;
    std::int32_t duration_ = 0;
    std::int32_t notice_lead_ = 0;
    std::string summary_;
    std::string comments_;
    std::int16_t priority_ = PRIORITY_MEDIUM;
    std::int16_t status_ = STATUS_OPEN;
    std::uint8_t flags_ = 0;
    std::uint64_t serial_;
    app_list_base* owner_ = nullptr;
};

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
