// Time zones between iCalendar files and the calendar.
//
// A recurrence rule steps in the zone of its DTSTART: every day at 09:00
// New York time. A recurring appointment steps in local time: days, weeks,
// months and years keep the local time of day, minutes and hours are fixed
// lengths of time. So a rule becomes one recurring appointment only when
// its zone has the same UTC offsets as local time over the whole series (for
// days and longer units), or keeps one offset (for minutes and hours);
// anything else is expanded. zone_offsets_c answers both questions from the
// list of a zone's offset changes over the years the calendar holds.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libical/ical.h>

class zone_offsets_c {
public:
    // offset_at(t): seconds east of UTC at the moment t, sampled over every
    // moment a calendar file can hold.
    explicit zone_offsets_c(const std::function<long(std::time_t)>& offset_at);
    // The same, where the offset can change only inside the spans given
    // ([from, to], ascending, apart): sampled there only.
    zone_offsets_c(const std::function<long(std::time_t)>& offset_at,
                   const std::vector<std::pair<std::time_t, std::time_t>>& spans);
    // Local time, as localtime_r reads it now.
    static zone_offsets_c of_local();
    // A libical zone; none is UTC. Sampled only around the onsets of its
    // observances (see ical_zone.cpp), the whole span where they are too many.
    static zone_offsets_c of_zone(icaltimezone* zone);

    bool operator==(const zone_offsets_c&) const = default;

    long offset_at(std::time_t t) const;
    // One offset from `from` to `to`.
    bool constant(std::time_t from, std::time_t to) const;
    // The stretches of time within [from, to] in which this zone's offset
    // lies other than `difference` ahead of other's, as [begin, end) pairs.
    std::vector<std::pair<std::time_t, std::time_t>> stretches_apart(const zone_offsets_c& other, long difference,
                                                                     std::time_t from, std::time_t to) const;

private:
    struct change_t {
        std::time_t from;  // first moment of the offset
        long offset;
        bool operator==(const change_t&) const = default;
    };
    // Ascending; the first entry holds from the start of the span.
    std::vector<change_t> changes_;

    std::size_t index_at(std::time_t t) const;
};

// A zone of the system's database for a TZID: a location such as
// "Europe/Berlin", also with libical's own prefix
// "/freeassociation.sourceforge.net/". None for anything else: the name
// becomes a path into the database, so only plain location names are tried.
icaltimezone* builtin_zone(std::string_view tzid);

// The location name of local time ("Europe/Berlin"), from TZ or the
// system's /etc/localtime; "" when it has none (a POSIX rule in TZ).
std::string local_zone_name();
