// Recurring appointments: a record that repeats every `count` units from its
// start until the last second `until`.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "model/appointment.h"

enum : std::int16_t { UNIT_MINUTE = 0, UNIT_HOUR = 1, UNIT_DAY = 2, UNIT_WEEK = 3, UNIT_MONTH = 4, UNIT_YEAR = 5 };

// `until` of a series without end: the largest 32-bit time value.
constexpr std::time_t FOREVER = 0x7FFFFFFF;

// What get_for reports for a series without end.
constexpr int FOR_EVER_COUNT = 0x7FFF;

struct repeat_cursor_t;

// The stored fields of a series, as a reader of a calendar has them.
struct series_fields_t : appointment_fields_t {
    std::time_t until = 0;
    std::int16_t count = 0;
    std::int16_t unit = 0;
};

class recurring_appointment_c final : public appointment_c {
public:
    explicit recurring_appointment_c(bool readonly = false);
    recurring_appointment_c(const recurring_appointment_c& other);

    ~recurring_appointment_c() override;

    // A series as read from a calendar, unchanged; `until` stored as it is
    // (see set_until_value).
    static std::unique_ptr<recurring_appointment_c> make(const series_fields_t& f, bool readonly);

    // Occurrence k of the series is `start` for k = 0; for minutes and hours
    // start + k * count units; for days and weeks the local date of start
    // moved by k * count (or 7 * k * count) days at start's local time of
    // day; for months and years each occurrence is the previous one moved by
    // count months (years) in local time and normalised. A unit outside 0-5
    // or a count below 1 gives no occurrence. An all-day series (days and
    // longer, see all_day) falls on those dates at local midnight, or the
    // date's first moment where the clocks skip midnight; its notice is
    // notice_moment's.
    std::time_t next_time(std::time_t t, bool notice) const;

    std::int16_t unit() const { return unit_; }
    std::int16_t count() const { return count_; }
    std::time_t until() const { return until_; }

    // The forms of RFC 5545's BYDAY. A week series with weekdays (bit 0
    // Monday ... bit 6 Sunday) falls on each of them, at start's local time
    // of day, in every count-th week from the week of start (weeks begin on
    // Monday); none is before start, which is an occurrence only when its
    // weekday is one of them. 0: start's weekday alone, as always.
    // A month or year series with an nth weekday falls on that weekday of
    // every count-th month (of the month of start every count-th year): the
    // nth of the month (1-5) or its last (-1), at start's local time of day,
    // none before start; a month without one has none (where a series on the
    // day of the month, nth 0, steps on its own rule). weekday is 0 (Monday)
    // to 6. Other units ignore them.
    std::uint8_t weekdays() const { return weekdays_; }
    std::int8_t nth() const { return nth_; }
    std::uint8_t nth_weekday() const { return nth_weekday_; }
    void set_weekdays(std::uint8_t mask);
    void set_nth_weekday(std::int8_t nth, std::uint8_t weekday);
    // Whether the series has one of those forms.
    bool has_weekday_form() const
    {
        return (unit_ == UNIT_WEEK && weekdays_ != 0) || ((unit_ == UNIT_MONTH || unit_ == UNIT_YEAR) && nth_ != 0);
    }

    // The occurrences left out of the series, by their start moments:
    // ascending, each once. No search, notice or view meets them. Moving
    // the series' start moves them with it: by the same seconds for minutes
    // and hours, else by the same local time (a Monday 10:00 excluded stays
    // the Monday's occurrence when the series moves to 11:00, on either
    // side of a change of clocks). A moment on no occurrence changes
    // nothing. The moments that a book's changed occurrences replace move
    // the same way through calendar_c::move_series.
    const std::vector<std::time_t>& exclusions() const { return exclusions_; }
    // Where the occurrence at x goes when the start moves from `from` to
    // `to`: by the same seconds for minutes and hours, else by the same
    // local time.
    std::time_t moved_with_start(std::time_t x, std::time_t from, std::time_t to) const;
    bool is_excluded(std::time_t occurrence) const;
    // v sorted, each moment once.
    void set_exclusions(std::vector<std::time_t> v);
    void exclude(std::time_t occurrence);

    // A series that ends after a number of occurrences (an iCalendar
    // COUNT), 0 for one that ends at its until alone. The until is kept on
    // the last of them (excluded occurrences count, as COUNT counts them;
    // for a weekday form each weekday's occurrence counts), so every search
    // reads the until only; the number is kept so that the end stays a
    // number when the start or the rule changes: set_start, set_unit,
    // set_count, set_weekdays, set_nth_weekday and set_ends_after put the
    // until on the last of them again (FOREVER when it lies beyond), while
    // set_until, set_for and set_until_value end the count (an explicit
    // end replaces it). 0 leaves the until as it is.
    std::int32_t ends_after() const { return ends_after_; }
    void set_ends_after(std::int32_t n);

    void set_unit(std::int16_t v);
    void set_count(std::int16_t v);
    // v, or for 0 the default end of the unit: 60 minutes, 24 hours, 7 days,
    // a (nominal) month for weeks, a (nominal) year for months, none for
    // years.
    void set_until(std::time_t v);
    // Stores v as it is, 0 included (readers of stored calendars).
    void set_until_value(std::time_t v);
    // Ends the series n units u after start: n nominal units for minutes,
    // hours, months (30 days) and years (365 days); for days and weeks the
    // same local time n (7n) calendar days later. The end is one second
    // before that moment, FOREVER when it lies beyond.
    void set_for(int n, int u);
    // The end as a count of the series' own unit, reduced to the largest
    // whole unit; FOR_EVER_COUNT and the own unit for a series without end.
    void get_for(int& n, int& u) const;

    // "minute" ... "year"; "" outside 0-5.
    static const char* unit_name(int u);
    // Nominal length of a unit in seconds; 0 outside 0-5.
    static long unit_seconds(int u);

    // The local fields of occurrences of a month or year series change only
    // where a step runs over the end of a month or a step's local time does
    // not exist; between such steps the occurrences follow one pattern. The
    // patterns found so far are kept by the caller (a search keeps them for
    // each series), so a search far from start does not step through every
    // occurrence again; and a search beyond them goes straight over the
    // occurrences that keep the last pattern, found by calendar arithmetic
    // and the zone's gaps, converting none of them. A cache made for other
    // fields or in another zone is made anew.
    struct pattern_t {
        std::int64_t k;      // first occurrence of the pattern
        std::int64_t month;  // its month, as year * 12 + month
        int day;             // day of the month (no overflow within it)
        int second;          // local second of the day
    };
    struct month_cache_t {
        bool valid = false;
        unsigned zone = 0;      // zone generation it was computed in
        std::time_t start = 0;  // the fields it was computed for
        std::int16_t unit = 0;
        std::int16_t count = 0;
        bool all_day = false;
        bool ended = false;  // a step gave a negative time value
        std::vector<pattern_t> patterns;
        std::int64_t last_k = 0;    // occurrences 0..last_k are covered
        std::time_t last_time = 0;  // occurrence last_k
    };

    // next_time without looking whether the time zone changed; the caller
    // has done so (the search does it once per call). months, when given,
    // is the caller's cache of this series' month patterns.
    std::time_t next_time_in_zone(std::time_t t, bool notice, month_cache_t* months = nullptr) const;

private:
    friend class appointment_c;  // tells of a move of the start

    explicit recurring_appointment_c(const series_fields_t& f, bool readonly);

    // After start changed from `from` to `to` (start() is `to`).
    void start_moved(std::time_t from, std::time_t to);
    // The until on occurrence ends_after_, where it is set.
    void keep_count_end();
    // next_time_in_zone and next_after as if nothing were excluded.
    std::time_t plain_next(std::time_t t, bool notice, month_cache_t* months) const;
    std::time_t plain_after(std::time_t when, bool notice, repeat_cursor_t& cursor, month_cache_t* months) const;
    // The first notice at or after t of an all-day series.
    std::time_t all_day_notice(std::time_t t, month_cache_t* months) const;
    // The first occurrence at or after target of a series of a weekday form.
    std::time_t first_of_weekdays(std::time_t target) const;
    std::time_t first_of_nth(std::time_t target) const;

    // A moment no series reaches, for "no occurrence" inside the arithmetic.
    static constexpr std::time_t NONE = std::numeric_limits<std::time_t>::min();

    std::time_t occurrence_of_days(std::int64_t local0, std::int64_t k) const;
    std::time_t first_of_days(std::time_t target) const;
    std::int64_t month_step() const;
    std::int64_t pattern_local(const pattern_t& p, std::int64_t k) const;
    std::time_t month_occurrence(const pattern_t& p, std::int64_t k) const;
    // The largest k in [from - 1, to] such that occurrences from..k all keep
    // p: none runs over the end of its month, none falls into a gap, none
    // lies near 1970 (where make_time may end the series). from - 1 where
    // the zone's table cannot tell.
    std::int64_t last_plain(const pattern_t& p, std::int64_t from, std::int64_t to) const;
    void extend_months(std::time_t target, std::int64_t target_month, month_cache_t& m) const;
    std::time_t first_of_months(std::time_t target, month_cache_t& m) const;

    std::int16_t unit_ = UNIT_YEAR;
    std::int16_t count_ = 1;
    std::time_t until_ = FOREVER;
    std::uint8_t weekdays_ = 0;
    std::int8_t nth_ = 0;
    std::uint8_t nth_weekday_ = 0;
    std::vector<std::time_t> exclusions_;
    std::int32_t ends_after_ = 0;

public:
    // For the search, which takes the occurrences of a series one after
    // another: next_time_in_zone(when + 1, notice), where `when` is that
    // function's or this one's last answer for the same mode and `cursor`
    // what this one left there (a new cursor the first time, and whenever
    // the zone or the series' fields changed since). While the cursor can
    // step on by itself (repeat_cursor_t::next) the series is not looked at;
    // a series with exclusions leaves it unable to.
    std::time_t next_after(std::time_t when, bool notice, repeat_cursor_t& cursor,
                           month_cache_t* months = nullptr) const;
};

// What recurring_appointment_c::next_after keeps of a series from one occurrence to the
// next, so that the next one of a minute, hour, day or week series is found
// without the series: one step on in seconds, or in local seconds where the
// zone has no change of offset near.
struct repeat_cursor_t {
    enum : std::uint8_t { NONE, SECONDS, LOCAL };
    std::int64_t local = 0;  // of the occurrence, for LOCAL
    std::int64_t step = 0;
    std::time_t until = 0;
    std::int32_t lead = 0;
    std::uint8_t kind = NONE;

    // The answer of next_after(when) into `next`; false when only the series
    // can tell.
    bool next(std::time_t when, std::time_t& next);
};
