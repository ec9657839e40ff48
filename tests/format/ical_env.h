// Helpers for the iCalendar tests: a zone with changes of clocks, a fixed
// clock (so the horizon of expansions is known), and appointments as
// comparable values, recurring ones with their series.
#pragma once

#include <string>
#include <vector>

#include "format/ical.h"
#include "format/import.h"
#include "format/import_env.h"

// A recurring appointment as the tests compare it.
struct series_view_t {
    app_view_t base;
    std::int16_t unit;
    std::int16_t count;
    std::string until;  // local "YYYY/MM/DD HH:MM:SS", or "FOREVER"

    bool operator==(const series_view_t&) const = default;
};

inline void PrintTo(const series_view_t& s, std::ostream* os)
{
    PrintTo(s.base, os);
    *os << " every " << s.count << " " << recurring_appointment_c::unit_name(s.unit) << " until " << s.until;
}

inline series_view_t series_view_of(const recurring_appointment_c& r)
{
    return {view_of(r), r.unit(), r.count(), r.until() == FOREVER ? std::string("FOREVER") : local_text(r.until())};
}

// What a series holds beyond unit, count and until, as text: "all day",
// "weekly MO,TH", "monthly 3WE", "yearly -1MO", "ends after 4", "except"
// and the local times of its exclusions; "" for none of them.
inline std::string series_form(const recurring_appointment_c& r)
{
    static const char* const days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::vector<std::string> parts;
    if (r.all_day())
        parts.push_back("all day");
    if (r.unit() == UNIT_WEEK && r.weekdays()) {
        std::string p = "weekly ";
        for (int d = 0; d < 7; ++d)
            if (r.weekdays() & (1 << d))
                p += std::string(p.back() == ' ' ? "" : ",") + days[d];
        parts.push_back(p);
    }
    if ((r.unit() == UNIT_MONTH || r.unit() == UNIT_YEAR) && r.nth())
        parts.push_back(std::string(r.unit() == UNIT_MONTH ? "monthly " : "yearly ") + std::to_string(r.nth()) +
                        days[r.nth_weekday() % 7]);
    if (r.ends_after())
        parts.push_back("ends after " + std::to_string(r.ends_after()));
    for (const std::time_t x : r.exclusions())
        parts.push_back("except " + local_text(x));
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : "; ") + p;
    return s;
}

inline std::vector<std::string> series_forms(const calendar_c& book)
{
    std::vector<std::string> v;
    for (const recurring_appointment_c* r : book.repeating)
        v.push_back(series_form(*r));
    return v;
}

inline std::vector<series_view_t> series_views(const calendar_c& book)
{
    std::vector<series_view_t> v;
    for (const recurring_appointment_c* r : book.repeating)
        v.push_back(series_view_of(*r));
    return v;
}

// The starts of the book's occurrences from `from` to `to` (local text),
// at most `most` of them, as the search gives them.
inline std::vector<std::string> occurrence_starts(calendar_c& book, std::time_t from, std::time_t to,
                                                  std::size_t most = 100000)
{
    std::vector<std::string> out;
    book.reset_search();
    std::time_t t = from;
    while (out.size() < most) {
        std::time_t when = 0;
        if (!book.find_next(t, when) || when > to)
            break;
        out.push_back(local_text(when));
        t = when;
    }
    return out;
}

inline std::string ical_fixture(const std::string& name)
{
    return std::string(DRAVIX_TEST_DATA) + "/ical/" + name;
}

// Europe/Berlin, the clock at Monday 15 January 2024 12:00: expansions end
// on 15 January 2029 at 12:00.
class ical_test_c : public import_test_c {
protected:
    void SetUp() override
    {
        import_test_c::SetUp();
        set_tz("Europe/Berlin");
        const std::time_t t = local_moment(2024, 1, 15, 12, 0, 0);
        set_now_function([t] { return t; });
    }

    // Imports the bytes as a file; the result of read_ascii_file.
    int import_text(const std::string& text, calendar_c& book, import_state_t& state)
    {
        return read_ascii_file(write_file("in.ics", text), book, state);
    }
};

// A calendar of the given lines, joined by CR LF.
inline std::string ical_lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}
