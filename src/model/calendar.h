// The appointment book: title, flags, notice time, its one-time and
// recurring appointments and the books it includes. The occurrence search
// over all of them is occurrence_query's; the book holds one for callers
// that search it through find_next.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "model/appointment_lists.h"
#include "model/appointment.h"
#include "model/occurrence_query.h"
#include "model/recurrence.h"

class calendar_c;

// One included book.
struct included_calendar_t {
    included_calendar_t(std::string n, std::unique_ptr<calendar_c> b);
    ~included_calendar_t();

    std::string name;                  // as given to include_book: the file name without ".dvx"
    std::unique_ptr<calendar_c> book;  // read-only
    // Unique among the entries of the process, and new whenever the book
    // is replaced: a search starts anew on an entry whose stamp it does
    // not know.
    std::uint64_t stamp;
};

// The books that a book includes, newest first.
class included_calendars_c {
public:
    included_calendars_c();
    ~included_calendars_c();
    included_calendars_c(const included_calendars_c&) = delete;
    included_calendars_c& operator=(const included_calendars_c&) = delete;

    using entries_t = std::vector<std::unique_ptr<included_calendar_t>>;
    const entries_t& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The entry named exactly name, or none.
    included_calendar_t* find(const std::string& name) const;
    // Puts an already built book at the front, with cache 0. Changes no
    // flag: include_book marks the including book changed, readers do not.
    included_calendar_t& put_front(const std::string& name, std::unique_ptr<calendar_c> book);
    // Takes the entry that holds book out of the list and hands the book
    // back; none when no entry holds it.
    std::unique_ptr<calendar_c> take(const calendar_c* book);
    // Puts book in the place of the entry named name, whose book it hands
    // back (none when no entry has the name); the entry gets a new stamp.
    std::unique_ptr<calendar_c> replace(const std::string& name, std::unique_ptr<calendar_c> book);

    // Message of the last failure while the list was read from a calendar
    // file; "" after a successful read.
    const std::string& error_text() const { return error_text_; }
    void set_error_text(const std::string& text) { error_text_ = text; }

private:
    entries_t entries_;
    std::string error_text_;
};

class calendar_c {
public:
    explicit calendar_c(bool readonly = false);
    calendar_c(const std::string& title, bool readonly);
    virtual ~calendar_c();
    calendar_c(const calendar_c&) = delete;
    calendar_c& operator=(const calendar_c&) = delete;

    included_calendars_c includes;
    one_time_list_c onetime;
    recurring_list_c repeating;

    // Plain fields. Readers assign them directly; the operations below also
    // mark the book changed.
    std::string title;
    std::time_t last_notified = 0;
    bool changed = false;
    bool readonly;
    bool exportable = true;
    bool title_only = false;      // set before a read to read the title only
    std::int16_t text_lines = 0;  // lines the text reader read, or its failing line

    void set_title(const std::string& text);
    void set_last_notified(std::time_t t);
    bool is_readonly() const { return readonly; }

    // Message of the last failed operation on the book; successes leave it.
    const std::string& error_text() const { return error_text_; }
    void set_error_text(const std::string& text) { error_text_ = text; }

    // The book, one of its lists or one of their records changed since the
    // last read or write. Included books are not considered.
    bool is_changed() const;
    // After a successful write: the book, its lists and records unchanged.
    void clear_changed();
    // Every record of both lists is intact (a broken one ends the program).
    bool is_sane() const;

    // The included book named exactly name, or none.
    calendar_c* find_included(const std::string& name) const;
    // Whether the very record r belongs to this book or to one it includes.
    // Only the address is compared, so r may already be destroyed.
    bool holds_record(const appointment_c* r) const;
    // Puts a book read for name at the front of includes and marks this
    // book changed (include_book in format/calfile.h reads it). 0, or -1
    // with error_text set when name is included already.
    int add_included(const std::string& name, std::unique_ptr<calendar_c> book);
    // Takes the book out of includes and destroys it. 0, or -1 with
    // error_text set.
    int exclude_book(const std::string& name);
    // Puts a book read anew for the included name in the place of the old
    // one, which is destroyed (a refreshed cache of a subscription). The
    // include list stays as it was, so the book is not marked changed. 0,
    // or -1 with error_text set when name is not included.
    int replace_included(const std::string& name, std::unique_ptr<calendar_c> book);

    // Changed occurrences (one_time_appointment_c::replaces): the one-time
    // records of this book that stand in for occurrences of series, by the
    // moments they replace. They are found by the series' identity, which
    // change_occurrence stores on the series before anything it is made of
    // can change, so no edit of the series loses them. A changed occurrence
    // whose series is not in this book (taken out without remove_series) is
    // an ordinary one-time appointment: the calendar file writes it as one.
    std::vector<one_time_appointment_c*> changed_occurrences(const recurring_appointment_c& series) const;
    // Makes the occurrence of series at `when` a changed occurrence of its
    // own, as yet with the series' fields at that moment, held by the
    // one-time list; the series excludes `when`. The one made before for
    // `when`, if there is one.
    one_time_appointment_c& change_occurrence(recurring_appointment_c& series, std::time_t when);
    // Moves series (held by this book) to start at new_start, with its
    // exclusions and the moments its changed occurrences replace, all by the
    // same rule (recurring_appointment_c::moved_with_start). A changed
    // occurrence still at the moment it replaces moves with them; one moved
    // to a moment of its own stays there. A bare set_start on the series
    // moves its exclusions only: the series does not know the book.
    void move_series(recurring_appointment_c& series, std::time_t new_start);
    // Takes series out of the book together with its changed occurrences.
    std::unique_ptr<recurring_appointment_c> remove_series(const recurring_appointment_c* series);

    // The occurrence search through the query the book holds (see
    // occurrence_query): reset_search(), then find_next from the first
    // moment of interest and again from each answer's `when`. The answer is
    // a record of this book or of an included one, or none.
    void reset_search();
    appointment_c* find_next(std::time_t t, std::time_t& when, bool notice = false);
    appointment_c* find_text(std::time_t t, std::time_t& when, const std::string& text);

private:
    occurrence_query& held_search();

    std::string error_text_;
    std::unique_ptr<occurrence_query> search_;
};
