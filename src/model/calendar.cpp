/*
 * Ties a book's two record lists, its included books and one held search together, and keeps the
 * rules that span them. Included books sit in entries looked up by exact name, each with a stamp
 * that tells a search when the book behind the name was swapped. A series and its changed
 * occurrences live in different lists, linked only by the series' identity and the moment each
 * occurrence replaces, so changing, moving and removing a series all start from
 * changed_occurrences. Operations that return int give -1 on failure and leave the reason in
 * error_text_.
 */
#include "model/calendar.h"

#include <algorithm>
#include <atomic>

#include "datetime/check.h"

// ---------------------------------------------------------------------------
// Included books

namespace {

// The first stamp is 1, so 0 is not given out unless the counter wraps. Relaxed order is enough:
// callers need distinct numbers and publish no other data through the counter.
std::uint64_t new_stamp()
{
    static std::atomic<std::uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

included_calendar_t::included_calendar_t(std::string n, std::unique_ptr<calendar_c> b)
    : name(std::move(n)), book(std::move(b)), stamp(new_stamp())
{
}

included_calendar_t::~included_calendar_t() = default;

included_calendars_c::included_calendars_c() = default;
included_calendars_c::~included_calendars_c() = default;

included_calendar_t* included_calendars_c::find(const std::string& name) const
{
    for (const auto& e : entries_) {
        if (e->name == name)
            return e.get();
    }
    return nullptr;
}

included_calendar_t& included_calendars_c::put_front(const std::string& name, std::unique_ptr<calendar_c> book)
{
    // No check for a name already in use: find stops at the first match, so a second entry of the
    // same name would hide the older one. add_included checks before it comes here.
    entries_.insert(entries_.begin(), std::make_unique<included_calendar_t>(name, std::move(book)));
    return *entries_.front();
}

std::unique_ptr<calendar_c> included_calendars_c::take(const calendar_c* book)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->book.get() == book) {
            // The book has to leave the entry before erase, which destroys the entry and whatever
            // it still owns.
            std::unique_ptr<calendar_c> b = std::move((*it)->book);
            entries_.erase(it);
            return b;
        }
    }
    return nullptr;
}

std::unique_ptr<calendar_c> included_calendars_c::replace(const std::string& name, std::unique_ptr<calendar_c> book)
{
    included_calendar_t* e = find(name);
    if (!e)
        return nullptr;
    e->stamp = new_stamp();
    // After the swap the parameter holds the old book, which goes back to the caller. When the
    // name is unknown, the early return destroys the new book instead.
    std::swap(e->book, book);
    return book;
}

// ---------------------------------------------------------------------------
// The book

calendar_c::calendar_c(bool readonly_book) : calendar_c("", readonly_book) {}

calendar_c::calendar_c(const std::string& book_title, bool readonly_book)
    : onetime(readonly_book), repeating(readonly_book), title(book_title), readonly(readonly_book)
{
}

calendar_c::~calendar_c() = default;

void calendar_c::set_title(const std::string& text)
{
    title = text;
    changed = true;
}

void calendar_c::set_last_notified(std::time_t t)
{
    last_notified = t;
    changed = true;
}

bool calendar_c::is_sane() const
{
    // The messages quote the conditions as written.
    // clang-format off
    for (const appointment_c* app : onetime)
        DVX_ASSERT(app->is_sane ());
    for (const appointment_c* app : repeating)
        DVX_ASSERT(app->is_sane ());
    // clang-format on
    return true;
}

bool calendar_c::is_changed() const
{
    // The message quotes the condition as written.
    // clang-format off
    DVX_ASSERT(is_sane ());
    // clang-format on
    return changed || onetime.is_changed() || repeating.is_changed();
}

void calendar_c::clear_changed()
{
    changed = false;
    onetime.clear_changed();
    repeating.clear_changed();
}

calendar_c* calendar_c::find_included(const std::string& name) const
{
    const included_calendar_t* e = includes.find(name);
    return e ? e->book.get() : nullptr;
}

bool calendar_c::holds_record(const appointment_c* r) const
{
    // r is compared but not followed, which is what lets a caller ask about a record that may be
    // gone. The price is a walk over both lists and, by recursion, over the included books at
    // every depth.
    for (const one_time_appointment_c* own : onetime)
        if (own == r)
            return true;
    for (const recurring_appointment_c* own : repeating)
        if (own == r)
            return true;
    for (const auto& entry : includes.entries())
        if (entry->book && entry->book->holds_record(r))
            return true;
    return false;
}

int calendar_c::add_included(const std::string& name, std::unique_ptr<calendar_c> book)
{
    if (find_included(name)) {
        error_text_ = "Appointment book is already included.";
        return -1;
    }
    includes.put_front(name, std::move(book));
    changed = true;
    return 0;
}

int calendar_c::replace_included(const std::string& name, std::unique_ptr<calendar_c> book)
{
    if (!book || !includes.find(name)) {
        error_text_ = "Book is not included.";
        return -1;
    }
    // The old book comes back as an unused result and is destroyed here, so pointers to its
    // records end with this call.
    includes.replace(name, std::move(book));
    return 0;
}

int calendar_c::exclude_book(const std::string& name)
{
    const calendar_c* b = find_included(name);
    if (!b) {
        error_text_ = "Book is not included.";
        return -1;
    }
    // take hands the book back as a temporary that dies with this condition; b dangles from here
    // on.
    if (!includes.take(b)) {
        error_text_ = "Cannot remove book.";
        return -1;
    }
    changed = true;
    return 0;
}

occurrence_query& calendar_c::held_search()
{
    // Built on first use, so a book that is never searched through find_next or find_text carries
    // no query.
    if (!search_)
        search_ = std::make_unique<occurrence_query>(*this);
    return *search_;
}

void calendar_c::reset_search()
{
    held_search().reset();
}

// The records are the book's own or its included books', which it owns:
// the caller may change them.
appointment_c* calendar_c::find_next(std::time_t t, std::time_t& when, bool notice)
{
    return const_cast<appointment_c*>(held_search().next(t, when, notice));
}

appointment_c* calendar_c::find_text(std::time_t t, std::time_t& when, const std::string& text)
{
    return const_cast<appointment_c*>(held_search().next_text(t, when, text));
}

std::vector<one_time_appointment_c*> calendar_c::changed_occurrences(const recurring_appointment_c& series) const
{
    std::vector<one_time_appointment_c*> found;
    const std::string id = series.identity();
    for (one_time_appointment_c* r : onetime) {
        if (r->replaces() != 0 && r->uid() == id)
            found.push_back(r);
    }
    // The list is ordered by start, which can differ from the moment replaced: an occurrence of
    // 9:00 moved to 15:00 comes after one of 10:00 in the list, but before it here.
    std::sort(found.begin(), found.end(), [](const one_time_appointment_c* a, const one_time_appointment_c* b) {
        return a->replaces() < b->replaces();
    });
    return found;
}

one_time_appointment_c& calendar_c::change_occurrence(recurring_appointment_c& series, std::time_t when)
{
    for (one_time_appointment_c* r : changed_occurrences(series)) {
        if (r->replaces() == when)
            return *r;
    }
    // The series' identity is stored before anything that it is made of
    // can change.
    const std::string id = series.identity();
    if (series.uid().empty())
        series.set_uid(id);
    auto r = std::make_unique<one_time_appointment_c>(series.is_readonly());
    r->set_created(series.created());
    r->set_start(when);
    r->set_duration(series.duration());
    r->set_notice_lead(series.notice_lead());
    r->set_no_notice(series.no_notice());
    r->set_texts(series.summary(), series.comments());
    r->set_uid(id);
    r->set_priority(series.priority());
    r->set_status(series.status());
    r->set_all_day(series.all_day());
    r->set_replaces(when);
    // The reference is taken while r still owns the record; after the move into the list r is
    // empty, but the record stays at its address.
    one_time_appointment_c& held = *r;
    series.exclude(when);
    onetime.add(std::move(r));
    changed = true;
    return held;
}

void calendar_c::move_series(recurring_appointment_c& series, std::time_t new_start)
{
    // Read before set_start overwrites it, as moved_with_start needs both the old and the new
    // start.
    const std::time_t from = series.start();
    // Found before the move: the identity is stored by then.
    const std::vector<one_time_appointment_c*> occurrences = changed_occurrences(series);
    series.set_start(new_start);
    for (one_time_appointment_c* r : occurrences) {
        const std::time_t replaced = series.moved_with_start(r->replaces(), from, new_start);
        // Compared before set_replaces changes one side. With a replaced moment of 5000 that maps
        // to 8600, a record starting at 5000 goes to 8600, while one starting at 5600 stays there;
        // both then replace 8600.
        if (r->start() == r->replaces())
            r->set_start(replaced);
        r->set_replaces(replaced);
    }
    changed = true;
}

std::unique_ptr<recurring_appointment_c> calendar_c::remove_series(const recurring_appointment_c* series)
{
    // Turns away none and a series of another book before anything is taken out. The check reads
    // the record's owner, so series must still be alive.
    if (!repeating.holds(series))
        return nullptr;
    // The occurrences go first, while the series is there to give its identity. The loop runs over
    // a separate vector, so removing from onetime does not disturb it, and each removed record is
    // destroyed at once.
    for (one_time_appointment_c* r : changed_occurrences(*series))
        onetime.remove(r);
    return repeating.remove(series);
}
