// The appointment book: title, flags, notice time, its one-time and
// recurring appointments, the books it includes, and the occurrence search
// over all of them.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "model/app_lists.h"
#include "model/appointment.h"
#include "model/recurrence.h"

class app_book_c;

// One included book.
struct app_incbook_t {
    app_incbook_t(std::string n, std::unique_ptr<app_book_c> b);
    ~app_incbook_t();

    std::string name;                  // as given to include_book: the file name without ".dvx"
    std::unique_ptr<app_book_c> book;  // read-only
    std::time_t cache = 0;             // search state: moment of the book's last answer, -1 when it had none

    // The book's last answer (at `cache`) while the including book has not
    // returned it. The book itself already counts it as returned, so asking
    // it again would pass over it; the answer is offered from here instead.
    struct held_t {
        app_base_c* record = nullptr;  // none: nothing held
        std::time_t when = 0;          // its moment
        std::time_t asked = 0;         // the moment the including book was asked from
        bool notice = false;
        bool has_text = false;
        std::string text;
    };
    held_t held;
};

// The books that a book includes, newest first.
class list_include_c {
public:
    list_include_c();
    ~list_include_c();
    list_include_c(const list_include_c&) = delete;
    list_include_c& operator=(const list_include_c&) = delete;

    using entries_t = std::vector<std::unique_ptr<app_incbook_t>>;
    const entries_t& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The entry named exactly name, or none.
    app_incbook_t* find(const std::string& name) const;
    // Puts an already built book at the front, with cache 0. Changes no
    // flag: include_book marks the including book changed, readers do not.
    app_incbook_t& put_front(const std::string& name, std::unique_ptr<app_book_c> book);
    // Takes the entry that holds book out of the list and hands the book
    // back; none when no entry holds it.
    std::unique_ptr<app_book_c> take(const app_book_c* book);
    // Puts book in the place of the entry named name, whose book it hands
    // back (none when no entry has the name); the entry's search state
    // starts anew.
    std::unique_ptr<app_book_c> replace(const std::string& name, std::unique_ptr<app_book_c> book);

    // This list's part of the book's search: the earliest answer of the
    // included books at or after t, the first entry's on a tie.
    app_base_c* find_next(std::time_t t, std::time_t& when, const std::string* text, bool notice);
    // The including book returned the last answer of find_next as its own:
    // the entry that gave it holds it no longer.
    void answer_returned();
    void reset_search();

    // Message of the last failure while the list was read from a calendar
    // file; "" after a successful read.
    const std::string& error_text() const { return error_text_; }
    void set_error_text(const std::string& text) { error_text_ = text; }

    std::int16_t section_lines = 0;  // lines of the text reader's include section

private:
    entries_t entries_;
    app_incbook_t* chosen_ = nullptr;  // the entry of find_next's last answer
    std::string error_text_;
};

class app_book_c {
public:
    explicit app_book_c(bool readonly = false);
    app_book_c(const std::string& title, bool readonly);
    virtual ~app_book_c();
    app_book_c(const app_book_c&) = delete;
    app_book_c& operator=(const app_book_c&) = delete;

    list_include_c includes;
    list_1time_c onetime;
    list_repeat_c repeating;

    // Plain fields. Readers assign them directly; the operations below also
    // mark the book changed.
    std::string title;
    std::time_t last_notified = 0;
    bool changed = false;
    bool readonly;
    bool exportable = true;
    bool title_only = false;      // set before a read to read the title only
    std::int16_t text_lines = 0;  // counters of the text reader
    std::int16_t text_added = 0;
    std::int16_t text_ignored = 0;
    bool includes_read_ok = true;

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
    app_book_c* find_included(const std::string& name) const;
    // Whether the very record r belongs to this book or to one it includes.
    // Only the address is compared, so r may already be destroyed.
    bool holds_record(const app_base_c* r) const;
    // Puts a book read for name at the front of includes and marks this
    // book changed (include_book in format/calfile.h reads it). 0, or -1
    // with error_text set when name is included already.
    int add_included(const std::string& name, std::unique_ptr<app_book_c> book);
    // Takes the book out of includes and destroys it. 0, or -1 with
    // error_text set.
    int exclude_book(const std::string& name);
    // Puts a book read anew for the included name in the place of the old
    // one, which is destroyed (a refreshed cache of a subscription). The
    // include list stays as it was, so the book is not marked changed. 0,
    // or -1 with error_text set when name is not included.
    int replace_included(const std::string& name, std::unique_ptr<app_book_c> book);

    // Occurrence search. Protocol: reset_search(), then find_next from the
    // first moment of interest and again from each answer's `when`. The
    // answer is a record of this book or of an included one (never the
    // caller's), or none; `when` is its moment (its notice time with
    // `notice`). At equal moments an included book's answer comes first,
    // then a one-time, then a recurring appointment; each is returned once.
    void reset_search();
    app_base_c* find_next(std::time_t t, std::time_t& when, bool notice = false);
    // The same, counting only records whose summary or comments contain
    // text (case-sensitive).
    app_base_c* find_text(std::time_t t, std::time_t& when, const std::string& text);

private:
    app_base_c* search(std::time_t t, std::time_t& when, const std::string* text, bool notice);

    std::string error_text_;
};
