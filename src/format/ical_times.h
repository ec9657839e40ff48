// The moments of an iCalendar file's times, once its VTIMEZONEs are known:
// a TZID names the file's own VTIMEZONE, else a zone of the system's
// database; a floating time and a DATE are local time (a DATE at 00:00).
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/ical_event.h"
#include "format/ical_zone.h"

class ical_times_c {
public:
    // calendar holds the file's VTIMEZONEs; zone_names are its TZIDs.
    ical_times_c(icalcomponent* calendar, const std::vector<std::string>& zone_names);

    // Whether the TZID of t (if any) names a zone.
    bool known(const ical_time_t& t) const;
    const std::string& zone_name(const ical_time_t& t) const;
    // The zone in which t's fields count: libical's UTC zone, a TZID's zone,
    // or none for local time.
    icaltimezone* zone_of(const ical_time_t& t) const;

    // The moment of fields v counted in the zone of t (v may be t's value
    // moved, or a rule's occurrence). Nothing when the zone is unknown or
    // the moment cannot be represented.
    std::optional<std::time_t> moment_of(const ical_time_t& t, const icaltimetype& v) const;
    std::optional<std::time_t> moment_of(const ical_time_t& t) const { return moment_of(t, t.value); }
    // The fields of a moment in the zone of t, as a value like t's.
    icaltimetype fields_of(const ical_time_t& t, std::time_t m) const;

    // UTC offsets of t's zone (local time for floating times), and of local
    // time; each worked out on first use.
    const zone_offsets_c& offsets_of(const ical_time_t& t);
    const zone_offsets_c& local_offsets();

private:
    std::vector<std::string> names_;
    std::vector<icaltimezone*> zones_;  // by name index; none when unknown
    std::map<const icaltimezone*, std::unique_ptr<zone_offsets_c>> offsets_;
    std::unique_ptr<zone_offsets_c> local_;
};

// Whether a moment lies in the years the calendar holds (local time).
bool in_calendar_years(std::time_t t);
