/*
 * Holds the state of an appointment record and reports its changes to the list that holds it, if
 * there is one. A setter stores its value and then marks the record changed; where the list's
 * order or its searches depend on the field, it goes on to key_changed, which the list answers by
 * moving the record or only renewing its version. Setters that alter what the derived identity is
 * made of must fix that identity first, while the old values are still in place. The free
 * functions at the end convert between occurrence, notice and end times, and supply the
 * comparisons that the lists sort and search by.
 */
#include "model/appointment.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <utility>

#include "datetime/check.h"
#include "datetime/clock.h"
#include "model/appointment_lists.h"
#include "model/local_zone.h"
#include "model/recurrence.h"

namespace {

// Records are also made on the window's worker thread (the caches of
// sharing): the counter is shared so that no two records get one serial.
constinit std::atomic<std::uint64_t> serial_counter{0};

// Relaxed order is enough: only the number itself must be unique, and no other data is published
// through it. The first serial is 1.
std::uint64_t next_serial()
{
    return serial_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void check_lengths(std::string_view summary, std::string_view comments, std::string_view uid)
{
    constexpr std::size_t largest = std::numeric_limits<std::uint32_t>::max();
    // The sum is checked too, because uid() finds its offset by adding the two 32-bit sizes, which
    // would wrap round.
    if (summary.size() > largest || comments.size() > largest || uid.size() > largest ||
        summary.size() + comments.size() > largest)
        throw std::length_error("appointment text too long");
}

std::string utc_text(std::time_t t)
{
    char buf[32];
    std::tm f{};
    gmtime_r(&t, &f);
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &f);
    return buf;
}

std::uint32_t text_hash(std::string_view s)
{
    std::uint32_t h = 2166136261u;
    for (const char c : s) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // would alter the upper bits of the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

}  // namespace

diagnosable_c::~diagnosable_c()
{
    // A plain store to a dying object may be optimised away.
    *const_cast<volatile std::uint32_t*>(&magic) = 0;
}

// One clock reading serves both moments. start_ may copy created_ because created_ is declared,
// and so initialised, before it.
appointment_c::appointment_c(bool readonly, bool recurring)
    : readonly_(readonly), recurring_(recurring), created_(now()), start_(created_), serial_(next_serial())
{
}

// Fields are initialised directly, not through setters, so changed_ stays false. The no-notice and
// all-day flags are not among the fields and start out false.
appointment_c::appointment_c(const appointment_fields_t& f, bool readonly, bool recurring)
    : duration_(f.duration),
      notice_lead_(f.notice_lead),
      priority_(f.priority),
      status_(f.status),
      readonly_(readonly),
      recurring_(recurring),
      created_(f.created),
      start_(f.start),
      serial_(next_serial())
{
    store_texts(f.summary, f.comments, f.uid);
}

// owner_ is left out and so stays null. The changed mark is copied, so a list that takes in the
// copy of a changed record counts it as changed too.
appointment_c::appointment_c(const appointment_c& other)
    : diagnosable_c(other),
      duration_(other.duration_),
      notice_lead_(other.notice_lead_),
      priority_(other.priority_),
      status_(other.status_),
      summary_size_(other.summary_size_),
      comments_size_(other.comments_size_),
      readonly_(other.readonly_),
      recurring_(other.recurring_),
      changed_(other.changed_),
      no_notice_(other.no_notice_),
      all_day_(other.all_day_),
      created_(other.created_),
      start_(other.start_),
      serial_(next_serial()),
      texts_(other.texts_)
{
}

// Any text may be a view into this record's texts: the new string is made
// whole before the old one goes.
void appointment_c::store_texts(std::string_view summary, std::string_view comments, std::string_view uid)
{
    check_lengths(summary, comments, uid);
    std::string texts;
    texts.reserve(summary.size() + comments.size() + uid.size());
    texts.append(summary).append(comments).append(uid);
    // What can throw is done by now, so text and sizes change together or not at all.
    texts_.swap(texts);
    summary_size_ = static_cast<std::uint32_t>(summary.size());
    comments_size_ = static_cast<std::uint32_t>(comments.size());
}

// Does nothing once a UID is stored, so the first change settles the identity and later ones leave
// it alone.
void appointment_c::keep_identity()
{
    if (owner_ && uid().empty())
        store_texts(summary(), comments(), derived_uid(created_, start_, summary()));
}

std::string appointment_c::identity() const
{
    return uid().empty() ? derived_uid(created_, start_, summary()) : std::string(uid());
}

appointment_c::~appointment_c()
{
    // Only the holding list may destroy a record it holds.
    DVX_ASSERT(owner_ == nullptr);
}

// Not virtual: the flag picks the class, and the cast makes the call reach that class's own
// next_time, which hides this one. The flag must therefore match the real type, as the cast is
// unchecked.
std::time_t appointment_c::next_time(std::time_t t, bool notice) const
{
    if (is_recurring())
        return static_cast<const recurring_appointment_c*>(this)->next_time(t, notice);
    return static_cast<const one_time_appointment_c*>(this)->next_time(t, notice);
}

// Call it after the new value is stored, since the list compares the record as it now is to find
// its place.
void appointment_c::key_changed(bool order)
{
    if (owner_)
        owner_->record_key_changed(this, order);
}

void appointment_c::mark_changed()
{
    // The list counts changed records, so it may be told only when the mark really flips; a second
    // report would count this record twice.
    if (changed_)
        return;
    changed_ = true;
    if (owner_)
        owner_->record_flag_changed(true);
}

void appointment_c::clear_changed()
{
    if (!changed_)
        return;
    changed_ = false;
    if (owner_)
        owner_->record_flag_changed(false);
}

void appointment_c::set_created(std::time_t v)
{
    if (v != created_)
        keep_identity();
    created_ = v;
    mark_changed();
    key_changed(true);
}

void appointment_c::set_start(std::time_t v)
{
    // Setting the same value again must not store an identity. The call comes before the
    // assignment because it reads the old start.
    if (v != start_)
        keep_identity();
    const std::time_t from = start_;
    start_ = v;
    // A series is given both moments once start_ already holds the new one; the list is told last.
    if (recurring_)
        static_cast<recurring_appointment_c*>(this)->start_moved(from, v);
    mark_changed();
    key_changed(true);
}

void appointment_c::set_duration(std::int32_t v)
{
    duration_ = v;
    mark_changed();
    // Duration ranks second in the list order, after start, so the record may have to move among
    // those with the same start.
    key_changed(true);
}

void appointment_c::set_notice_lead(std::int32_t v)
{
    notice_lead_ = v;
    mark_changed();
    // The lead is no part of is_less: the record keeps its place and only the list's version is
    // renewed.
    key_changed(false);
}

void appointment_c::set_summary(std::string_view v)
{
    set_texts(v, comments());
}

void appointment_c::set_comments(std::string_view v)
{
    set_texts(summary(), v);
}

void appointment_c::set_no_notice(bool v)
{
    no_notice_ = v;
    mark_changed();
    key_changed(false);
}

void appointment_c::set_all_day(bool v)
{
    all_day_ = v;
    mark_changed();
    key_changed(false);
}

bool appointment_c::lies_on_days() const
{
    if (!recurring_)
        return true;
    const std::int16_t unit = static_cast<const recurring_appointment_c*>(this)->unit();
    return unit != UNIT_MINUTE && unit != UNIT_HOUR;
}

int appointment_c::days() const
{
    if (!all_day())
        return 0;
    // Rounds up without adding first, which could overflow: 86400 gives 1, 90000 gives 1 + 1 = 2,
    // and zero or a negative duration gives 1.
    return std::max<std::int32_t>(1, duration_ / 86400 + (duration_ % 86400 > 0 ? 1 : 0));
}

void appointment_c::set_texts(std::string_view summary, std::string_view comments)
{
    // The texts may be views into the record's own: one store.
    std::string kept;
    // keep_identity would not do here: it replaces the string that the arguments may point into. A
    // change of the comments alone stores no identity, as they are not part of it.
    if (owner_ && uid().empty() && summary != this->summary())
        kept = derived_uid(created_, start_, this->summary());
    store_texts(summary, comments, kept.empty() ? uid() : std::string_view(kept));
    mark_changed();
}

// An empty v drops the stored identity, and identity() then derives one from the present fields
// again.
void appointment_c::set_uid(std::string_view v)
{
    store_texts(summary(), comments(), v);
    mark_changed();
}

void appointment_c::set_priority(std::int16_t v)
{
    priority_ = v;
    mark_changed();
}

void appointment_c::set_status(std::int16_t v)
{
    status_ = v;
    mark_changed();
}

one_time_appointment_c::one_time_appointment_c(bool readonly) : appointment_c(readonly, false) {}

one_time_appointment_c::one_time_appointment_c(const appointment_fields_t& f, bool readonly)
    : appointment_c(f, readonly, false)
{
}

std::unique_ptr<one_time_appointment_c> one_time_appointment_c::make(const appointment_fields_t& f, bool readonly)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<one_time_appointment_c>(new one_time_appointment_c(f, readonly));
}

std::time_t one_time_appointment_c::next_time(std::time_t t, bool notice) const
{
    if (notice && no_notice())
        return 0;
    // notice_moment converts in the zone as last synced and does not sync itself.
    if (notice && all_day())
        local_zone::sync();
    const std::time_t v = notice ? notice_moment(*this, start()) : start();
    // t itself counts: with start 1000 and lead 300 the notice is at 700, found for t = 700 but
    // not for t = 701.
    return v >= t ? v : 0;
}

void one_time_appointment_c::set_replaces(std::time_t occurrence)
{
    replaces_ = occurrence;
    mark_changed();
}

std::time_t notice_moment(const appointment_c& r, std::time_t when)
{
    if (!r.all_day())
        return when - r.notice_lead();
    constexpr std::int64_t nine = 9 * 3600;
    // A plain division would round local times before 1970 towards zero, and so to the wrong day.
    const std::int64_t day = floor_div(local_zone::to_local(when), 86400);
    return local_zone::from_local(day * 86400 + nine - r.notice_lead());
}

std::time_t occurrence_of_notice(const appointment_c& r, std::time_t notice)
{
    if (!r.all_day())
        return notice + r.notice_lead();
    local_zone::sync();
    // Undoes notice_moment: a notice at 08:30 with lead 1800 gives 09:00, which is cut to that
    // date. The lead is added before the cut, so leads of more than a day come out right too.
    const std::int64_t day = floor_div(local_zone::to_local(notice) + r.notice_lead(), 86400);
    return local_zone::from_local(day * 86400);
}

std::time_t occurrence_end(const appointment_c& r, std::time_t when)
{
    if (!r.all_day())
        return when + r.duration();
    local_zone::sync();
    const std::int64_t day = floor_div(local_zone::to_local(when), 86400);
    // Days are added to the local day number, not as seconds to the moment: on a day of 25 hours,
    // 86400 seconds from midnight reach only 23:00.
    return local_zone::from_local((day + r.days()) * 86400);
}

std::int32_t plain_duration(const appointment_c& r)
{
    if (!r.all_day())
        return r.duration();
    // Rounding up can pass the 32-bit range: the largest duration makes 24856 days, or 2147558400
    // seconds. The cap of 24855 days gives 2147472000, which fits.
    return std::min(r.days(), std::numeric_limits<std::int32_t>::max() / 86400) * 86400;
}

// The result depends on the arguments alone, so any change to the format gives records without a
// stored UID a new identity.
std::string derived_uid(std::time_t created, std::time_t start, std::string_view summary)
{
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(text_hash(summary)));
    return utc_text(created) + "-" + utc_text(start) + "-" + hash + "@dravix";
}

// Created moment, UID, priority, status and the all-day flag are not compared, so records that
// differ only in these count as the same when new records are added to a list.
bool is_equal(const appointment_c& a, const appointment_c& b)
{
    if (&a == &b)
        return true;
    return a.start() == b.start() && a.duration() == b.duration() && a.notice_lead() == b.notice_lead() &&
           a.no_notice() == b.no_notice() && a.summary() == b.summary() && a.comments() == b.comments();
}

// Must compare the same fields as is_equal: add_new_records sorts by this and then looks for
// duplicates only among neighbours.
bool equal_key_less(const appointment_c& a, const appointment_c& b)
{
    if (a.start() != b.start())
        return a.start() < b.start();
    if (a.duration() != b.duration())
        return a.duration() < b.duration();
    if (a.notice_lead() != b.notice_lead())
        return a.notice_lead() < b.notice_lead();
    if (a.no_notice() != b.no_notice())
        return b.no_notice();
    if (const int c = a.summary().compare(b.summary()); c != 0)
        return c < 0;
    return a.comments() < b.comments();
}

bool is_less(const appointment_c& a, const appointment_c& b)
{
    if (a.start() != b.start())
        return a.start() < b.start();
    if (a.duration() != b.duration())
        return a.duration() < b.duration();
    if (a.created() != b.created())
        return a.created() < b.created();
    // Serials differ between records, so no two tie and a binary search can land on one particular
    // record.
    return a.serial() < b.serial();
}
