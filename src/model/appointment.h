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

class appointment_list_base;

// Every stored field of a record, as a reader of a calendar has them.
struct appointment_fields_t {
    std::time_t created = 0;
    std::time_t start = 0;
    std::int32_t duration = 0;
    std::int32_t notice_lead = 0;
    std::string_view summary;
    std::string_view comments;
    std::string_view uid;  // "" for none stored
    std::int16_t priority = PRIORITY_MEDIUM;
    std::int16_t status = STATUS_OPEN;
};

// A record of either kind. The fields are read through the getters; every
// setter marks the record changed. The list that holds a record is told when
// a field it orders by changes, and when the record's change mark does, so
// its order and its count of changed records stay right without a walk over
// every record.
//
// The kind is told by is_recurring(), so that a caller need not cast to
// find out.
class appointment_c : public diagnosable_c {
public:
    virtual ~appointment_c();

    // The occurrence (or with `notice` the notice time) at or after t;
    // 0 when there is none.
    std::time_t next_time(std::time_t t, bool notice) const;

    std::time_t created() const { return created_; }
    std::time_t start() const { return start_; }
    std::int32_t duration() const { return duration_; }
    std::int32_t notice_lead() const { return notice_lead_; }
    // An appointment without notice raises none: the notice search never
    // returns it. Its lead is kept for when the notice is turned on again.
    bool no_notice() const { return no_notice_; }
    // Views into the record's texts: valid until the next setter of a text,
    // of the identity, the start or the created moment (which may store the
    // identity), or the record's end.
    std::string_view summary() const { return std::string_view(texts_).substr(0, summary_size_); }
    std::string_view comments() const  // line breaks are CR LF
    {
        return std::string_view(texts_).substr(summary_size_, comments_size_);
    }
    // The stable identity stored with the record (the UID a calendar server
    // knows it by), or "" while none is stored.
    std::string_view uid() const { return std::string_view(texts_).substr(summary_size_ + comments_size_); }
    // The identity the record goes by: the stored one, else the one made of
    // its created moment, start and summary (derived_uid).
    std::string identity() const;
    std::int16_t priority() const { return priority_; }
    std::int16_t status() const { return status_; }

    // An all-day record lies on whole local days: it starts at local
    // midnight of its first day and lasts days() dates, ending at midnight
    // that many dates later whatever the clocks do (a day of 23 or 25 hours
    // where they change). Its duration holds days * 86400, so that a reader
    // of the layout alone sees 00:00 and the days' length. Setting the flag
    // changes neither start nor duration: the caller puts them on midnight
    // and whole days. A series of minutes or hours is never all-day: its
    // occurrences keep their clock times, so all_day() is false for it
    // whatever was set; the flag is kept, so that a change of the unit to
    // days or longer brings it back.
    bool all_day() const { return all_day_ && lies_on_days(); }
    void set_all_day(bool v);
    // Whole days of an all-day record (at least 1); 0 for a timed one.
    int days() const;

    // `created` is set by the readers of stored calendars only.
    void set_created(std::time_t v);
    void set_start(std::time_t v);
    void set_duration(std::int32_t v);
    void set_notice_lead(std::int32_t v);
    void set_no_notice(bool v);
    // A text setter throws std::length_error for a text longer than
    // 2^32 - 1 bytes and leaves both texts as they were when it throws.
    void set_summary(std::string_view v);
    void set_comments(std::string_view v);
    // Both texts at once.
    void set_texts(std::string_view summary, std::string_view comments);
    // Stores v as the record's identity ("" for none); throws like the text
    // setters. A record held by a list that has no stored identity stores
    // the one it goes by before its created moment, start or summary first
    // change, so that the identity an event was published under stays; a
    // record being built (held by no list) takes its identity from what it
    // is given.
    void set_uid(std::string_view v);
    void set_priority(std::int16_t v);
    void set_status(std::int16_t v);

    bool is_readonly() const { return readonly_; }
    bool is_changed() const { return changed_; }
    bool is_recurring() const { return recurring_; }
    void mark_changed();
    // Used after the record was read from or written to a calendar file.
    void clear_changed();

    // Per-process serial number: the identity that orders records which
    // agree in start, duration and created. Rising in the order records
    // are made, on whichever thread.
    std::uint64_t serial() const { return serial_; }
    // The list that holds the record, or none.
    const appointment_list_base* owner() const { return owner_; }

protected:
    // A new record: created and starting now.
    appointment_c(bool readonly, bool recurring);
    // A record as read, unchanged.
    appointment_c(const appointment_fields_t& f, bool readonly, bool recurring);
    // A copy has the same fields, flags and stored UID but its own serial,
    // and belongs to no list.
    appointment_c(const appointment_c& other);
    appointment_c& operator=(const appointment_c&) = delete;

    // Tells the holding list that a field changed: `order` for the fields of
    // the list order, otherwise a field that only the search depends on.
    void key_changed(bool order);

private:
    friend class appointment_list_base;

    void store_texts(std::string_view summary, std::string_view comments, std::string_view uid);
    // Before a change of a field the derived identity is made of.
    void keep_identity();

    // Both texts and the identity in one string, the summary first: a
    // record is one allocation or none (short texts lie in the string
    // itself). The fields are in an order that leaves no padding.
    std::int32_t duration_ = 0;
    std::int32_t notice_lead_ = 0;
    std::int16_t priority_ = PRIORITY_MEDIUM;
    std::int16_t status_ = STATUS_OPEN;
    std::uint32_t summary_size_ = 0;
    std::uint32_t comments_size_ = 0;
    bool readonly_;
    bool recurring_;
    bool changed_ = false;
    bool no_notice_ = false;
    bool all_day_ = false;
    bool lies_on_days() const;
    std::time_t created_;
    std::time_t start_;
    std::uint64_t serial_;
    appointment_list_base* owner_ = nullptr;
    std::string texts_;
};

// A one-time appointment: exactly one occurrence, at `start`.
class one_time_appointment_c final : public appointment_c {
public:
    explicit one_time_appointment_c(bool readonly = false);
    one_time_appointment_c(const one_time_appointment_c&) = default;

    // A record as read from a calendar, unchanged.
    static std::unique_ptr<one_time_appointment_c> make(const appointment_fields_t& f, bool readonly);

    std::time_t next_time(std::time_t t, bool notice) const;

    // A changed occurrence of a series: a one-time record that stands in for
    // the series' occurrence at replaces() (its original start, which the
    // series excludes), with its own start, length, texts, notice, priority
    // and status. It goes by the series' identity (its uid() is the
    // series'). 0: a one-time appointment of its own.
    std::time_t replaces() const { return replaces_; }
    void set_replaces(std::time_t occurrence);

private:
    one_time_appointment_c(const appointment_fields_t& f, bool readonly);

    std::time_t replaces_ = 0;
};

// The notice time of r's occurrence at `when`: when minus the lead, or for
// an all-day record 09:00 local on when's date minus the lead in local time
// (lead 0: 09:00 on the day; 30 minutes: 08:30; a day: 09:00 the day
// before, whatever the clocks do between). An all-day appointment has no
// clock time to warn ahead of: midnight less the lead would ring at 23:30
// the evening before, midnight itself would wake nobody, and a reminder is
// wanted when the day's work begins. Converts in the zone as last synced
// (local_zone::sync), as the searches do.
std::time_t notice_moment(const appointment_c& r, std::time_t when);
// The occurrence whose notice is at `notice`, as the searches' notice mode
// answers it: notice plus the lead, or for an all-day record the first
// moment of the date that notice plus the lead falls on.
std::time_t occurrence_of_notice(const appointment_c& r, std::time_t notice);

// When the occurrence of r at `when` ends: when + duration, or for an
// all-day record local midnight days() dates after when's date.
std::time_t occurrence_end(const appointment_c& r, std::time_t when);

// The length that a reader of the record's fields alone sees (the calendar
// file's layout, the text form): its duration, or for an all-day record its
// whole days.
std::int32_t plain_duration(const appointment_c& r);

// The identity of a record without a stored one, as the export has always
// made it: "CREATED-START-HASH@dravix" with both moments in UTC
// ("19960322T093000Z") and HASH the FNV-1a hash of the summary in eight hex
// digits.
std::string derived_uid(std::time_t created, std::time_t start, std::string_view summary);

// Same object, or equal start, duration, notice lead and its absence,
// summary and comments (texts compared exactly).
bool is_equal(const appointment_c& a, const appointment_c& b);
// The order of what is_equal compares: sorted by it, records that are
// equal stand side by side.
bool equal_key_less(const appointment_c& a, const appointment_c& b);
// By start, then duration, then created, then identity (a fixed order
// between two distinct records; a record is never less than itself).
bool is_less(const appointment_c& a, const appointment_c& b);
