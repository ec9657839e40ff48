// The sorted lists of a book: its one-time and its recurring appointments.
// A list owns its records, keeps them ascending by is_less and tracks
// changes; the occurrence search over them is occurrence_query's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "model/appointment.h"
#include "model/recurrence.h"

class appointment_list_base {
public:
    using records_t = std::vector<std::unique_ptr<appointment_c>>;

    appointment_list_base(const appointment_list_base&) = delete;
    appointment_list_base& operator=(const appointment_list_base&) = delete;

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    bool is_readonly() const { return readonly_; }
    // Room for n records without another allocation (for readers).
    void reserve(std::size_t n) { records_.reserve(n); }

    // A record was added or removed since the last write, or a record is
    // changed.
    bool is_changed() const { return changed_ || changed_records_ > 0; }
    void mark_changed() { changed_ = true; }
    // After a successful write: the list and every record are unchanged.
    void clear_changed();

    // Every search over the list forgets the record it returned last from
    // it (a caller that took that record out goes on from its moment).
    void forget_last_found() { ++forgets_; }
    // Counts forget_last_found, for the searches to see.
    std::uint64_t forgets() const { return forgets_; }

    // Whether this very record is held by this list (identity, not
    // equality).
    bool holds(const appointment_c* r) const { return r != nullptr && r->owner() == this; }

    // Records in list order.
    const records_t& records() const { return records_; }
    // Index of a held record, or -1.
    long position_of(const appointment_c* r) const;
    // Index of the first record whose start is t or later.
    std::size_t first_from(std::time_t t) const;
    // New whenever the records, their order or a field the search depends
    // on change; indexes built for an older version are stale. No two
    // lists of the process ever have the same version.
    std::uint64_t version() const { return version_; }

protected:
    explicit appointment_list_base(bool readonly);
    ~appointment_list_base();

    // Inserts r at its place by binary search on the whole order (start,
    // duration, created, serial); the last record is looked at first, so
    // records that come in sorted order cost no search.
    // `mark` sets the list's changed flag. False when r is none or already
    // in a list: that list still owns it, so r only lets go of it.
    bool insert_record(std::unique_ptr<appointment_c> r, bool mark);
    // Takes out the record at r's sorted position when it is_equal to r;
    // none when there is none.
    std::unique_ptr<appointment_c> remove_record(const appointment_c* r);
    bool contains_record(const appointment_c& r) const;
    // Appends records that are in list order and all follow the list's
    // last one, as insert_record(r, false) of each in turn would, each
    // marked unchanged; records taken are left empty. False (nothing taken)
    // when they are not in that order.
    bool append_in_order(std::vector<std::unique_ptr<appointment_c>>& rs);
    // insert_record(r, mark) of each of rs (with `loaded` each marked
    // unchanged as well), in one merge of the sorted batch with the list:
    // the same list as one insert after another, without moving the list's
    // tail once per record. Returns how many were taken; rs is left empty.
    std::size_t merge_records(std::vector<std::unique_ptr<appointment_c>>& rs, bool mark, bool loaded);
    // See add_new: sorted by what is_equal compares, so that many records
    // alike (an import of one moment many times) cost O(n log n).
    std::size_t add_new_records(std::vector<std::unique_ptr<appointment_c>>& rs);

private:
    friend class appointment_c;
    void record_key_changed(appointment_c* r, bool order);
    void record_flag_changed(bool now_changed);

    records_t records_;
    bool readonly_;
    bool changed_ = false;
    std::size_t changed_records_ = 0;
    std::uint64_t version_;
    std::uint64_t forgets_ = 0;
};

// Iterator over a list's records as their concrete type.
template <class T>
class appointment_list_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    appointment_list_iterator() = default;
    explicit appointment_list_iterator(appointment_list_base::records_t::const_iterator it) : it_(it) {}
    T* operator*() const { return static_cast<T*>(it_->get()); }
    appointment_list_iterator& operator++()
    {
        ++it_;
        return *this;
    }
    appointment_list_iterator operator++(int)
    {
        auto old = *this;
        ++it_;
        return old;
    }
    bool operator==(const appointment_list_iterator& o) const { return it_ == o.it_; }
    bool operator!=(const appointment_list_iterator& o) const { return it_ != o.it_; }

private:
    appointment_list_base::records_t::const_iterator it_;
};

// Common typed interface of the two lists.
template <class T>
class appointment_list_of : public appointment_list_base {
public:
    using iterator = appointment_list_iterator<T>;

    // Ownership of r passes to the list; r goes to its sorted place and the
    // list is marked changed. False when r is none or already in a list,
    // which keeps it.
    bool add(std::unique_ptr<T> r) { return insert_record(std::move(r), true); }
    // For readers of stored calendars: r goes to its sorted place without
    // marking the list changed, and r is marked unchanged.
    bool insert_loaded(std::unique_ptr<T> r)
    {
        T* held = r.get();
        if (!insert_record(std::move(r), false))
            return false;
        held->clear_changed();
        return true;
    }
    // For readers of stored calendars: insert_loaded of each of rs. Records
    // in list order that all follow the list's last one (a file written by
    // the program) are appended at once; others are sorted first, so each
    // lands after those before it. rs is left empty.
    void insert_loaded_all(std::vector<std::unique_ptr<T>>& rs)
    {
        std::vector<std::unique_ptr<appointment_c>> base;
        base.reserve(rs.size());
        for (auto& r : rs)
            base.push_back(std::move(r));
        rs.clear();
        if (append_in_order(base))
            return;
        merge_records(base, false, true);
    }
    // add of each of rs, in one merge (see merge_records). Returns how many
    // the list took; rs is left empty.
    std::size_t add_all(std::vector<std::unique_ptr<T>>& rs)
    {
        auto base = base_of(rs);
        return merge_records(base, true, false);
    }
    // For importers: add of each of rs in turn that the list does not
    // contain by then (no record of the list, nor one of rs taken before,
    // is_equal to it), in one merge. Returns how many were added; the others
    // are destroyed with rs, which is left empty.
    std::size_t add_new(std::vector<std::unique_ptr<T>>& rs)
    {
        auto base = base_of(rs);
        return add_new_records(base);
    }
    // Takes out the record at r's sorted position when it is equal to r (r
    // itself, or among the records that tie with r in start, duration and
    // created the first equal one) and hands it to the caller; none when no
    // record is equal. The list counts as changed either way.
    std::unique_ptr<T> remove(const T* r)
    {
        // The list holds records of type T only.
        return std::unique_ptr<T>(static_cast<T*>(remove_record(r).release()));
    }
    // Whether a record of the list is_equal to r.
    bool contains(const T& r) const { return contains_record(r); }

private:
    static std::vector<std::unique_ptr<appointment_c>> base_of(std::vector<std::unique_ptr<T>>& rs)
    {
        std::vector<std::unique_ptr<appointment_c>> base;
        base.reserve(rs.size());
        for (auto& r : rs)
            base.push_back(std::move(r));
        rs.clear();
        return base;
    }

public:
    T* at(std::size_t i) const { return static_cast<T*>(records()[i].get()); }
    T* front() const { return at(0); }
    T* back() const { return at(size() - 1); }
    iterator begin() const { return iterator(records().begin()); }
    iterator end() const { return iterator(records().end()); }

protected:
    using appointment_list_base::appointment_list_base;
};

class one_time_list_c final : public appointment_list_of<one_time_appointment_c> {
public:
    explicit one_time_list_c(bool readonly = false);
    ~one_time_list_c();
};

class recurring_list_c final : public appointment_list_of<recurring_appointment_c> {
public:
    explicit recurring_list_c(bool readonly = false);
    ~recurring_list_c();
};

// Whether the summary or the comments of r contain text (case-sensitive).
bool app_text_matches(const appointment_c& r, const std::string& text);
