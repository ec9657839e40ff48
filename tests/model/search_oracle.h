// The occurrence search and the stepping rule of recurrences written the
// straightforward way: every call visits every record, every recurrence is
// stepped from its start. Slow, but plainly right; the tests compare the
// book's own search and next_time with it. The oracle keeps its own search
// state, so both searches can run side by side on one book.
#pragma once

#include <ctime>
#include <map>
#include <string>

#include "model/calendar.h"

// next_time by stepping occurrence after occurrence from start.
std::time_t stepped_next_time(const appointment_c& r, std::time_t t, bool notice);

class search_oracle_c {
public:
    void reset(const calendar_c& book);
    const appointment_c* find_next(const calendar_c& book, std::time_t t, std::time_t& when, bool notice);
    const appointment_c* find_text(const calendar_c& book, std::time_t t, std::time_t& when, const std::string& text);
    // What the book's lists do on forget_last_found.
    void forget(const appointment_list_base& list) { last_.erase(&list); }

private:
    const appointment_c* search(const calendar_c& book, std::time_t t, std::time_t& when, const std::string* text,
                                bool notice);
    const appointment_c* onetime(const one_time_list_c& list, std::time_t t, std::time_t& when, const std::string* text,
                                 bool notice);
    const appointment_c* repeating(const recurring_list_c& list, std::time_t t, std::time_t& when,
                                   const std::string* text, bool notice);
    // `chosen` is the entry whose answer it is.
    const appointment_c* included(const included_calendars_c& list, std::time_t t, std::time_t& when,
                                  const std::string* text, bool notice, const included_calendar_t*& chosen);

    // An included book's answer that the including book has not returned
    // yet, with the search that found it.
    struct held_t {
        const appointment_c* record;
        std::time_t when;
        std::time_t asked;
        bool notice;
        bool has_text;
        std::string text;
    };

    std::map<const appointment_list_base*, const appointment_c*> last_;
    std::map<const included_calendar_t*, std::time_t> cache_;
    std::map<const included_calendar_t*, held_t> held_;
};
