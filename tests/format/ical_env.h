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

inline std::vector<series_view_t> series_views(const calendar_c& book)
{
    std::vector<series_view_t> v;
    for (const recurring_appointment_c* r : book.repeating)
        v.push_back(series_view_of(*r));
    return v;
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
