/*
 * Converts iCalendar fields to moments and back. The constructor resolves the TZIDs once into a
 * vector parallel to their names, so a time refers to its zone by index, and a negative index
 * means no TZID. zone_of then picks the zone that moment_of, fields_of and offsets_of share, null
 * meaning local time. Offset tables are built on first request and kept with the object.
 */
#include "format/ical_times.h"

#include "datetime/timeval.h"
#include "model/local_zone.h"

ical_times_c::ical_times_c(icalcomponent* calendar, const std::vector<std::string>& zone_names) : names_(zone_names)
{
    zones_.reserve(names_.size());
    for (const std::string& name : names_) {
        icaltimezone* zone = calendar ? icalcomponent_get_timezone(calendar, name.c_str()) : nullptr;
        zones_.push_back(zone ? zone : builtin_zone(name));
    }
}

bool ical_times_c::known(const ical_time_t& t) const
{
    return t.zone < 0 || zones_[static_cast<std::size_t>(t.zone)] != nullptr;
}

const std::string& ical_times_c::zone_name(const ical_time_t& t) const
{
    static const std::string none;
    return t.zone < 0 ? none : names_[static_cast<std::size_t>(t.zone)];
}

icaltimezone* ical_times_c::zone_of(const ical_time_t& t) const
{
    if (t.value.zone == icaltimezone_get_utc_timezone())
        return icaltimezone_get_utc_timezone();
    // A DATE is local even when it carries a TZID, so it falls through to null here.
    if (t.zone >= 0 && !t.value.is_date)
        return zones_[static_cast<std::size_t>(t.zone)];
    return nullptr;
}

std::optional<std::time_t> ical_times_c::moment_of(const ical_time_t& t, const icaltimetype& v) const
{
    // An unknown TZID must stop here, because zone_of returns null for it and the fields would be
    // read as local time.
    if (!known(t) || icaltime_is_null_time(v))
        return std::nullopt;
    icaltimezone* zone = zone_of(t);
    if (zone && !v.is_date) {
        icaltimetype fields = v;
        fields.zone = nullptr;
        return icaltime_as_timet_with_zone(fields, zone);
    }
    std::tm f{};
    f.tm_year = v.year - 1900;
    f.tm_mon = v.month - 1;
    f.tm_mday = v.day;
    if (!v.is_date) {
        f.tm_hour = v.hour;
        f.tm_min = v.minute;
        f.tm_sec = v.second;
    }
    // A negative tm_isdst lets the C library work out whether daylight saving applies on that day.
    f.tm_isdst = -1;
    std::time_t m = local_zone::make_time(f);
    if (m < 0) {
        // Before 1970: a rule may begin there and reach the years held.
        std::tm g = f;
        m = std::mktime(&g);
        if (m == -1)
            return std::nullopt;
    }
    return m;
}

icaltimetype ical_times_c::fields_of(const ical_time_t& t, std::time_t m) const
{
    icaltimezone* zone = zone_of(t);
    icaltimetype v{};
    if (zone) {
        v = icaltime_from_timet_with_zone(m, 0, zone);
    } else {
        std::tm f{};
        localtime_r(&m, &f);
        v.year = f.tm_year + 1900;
        v.month = f.tm_mon + 1;
        v.day = f.tm_mday;
        v.hour = f.tm_hour;
        v.minute = f.tm_min;
        v.second = f.tm_sec;
    }
    v.is_date = t.value.is_date;
    // The time of day is dropped, so a moment at 15:30 gives the bare date.
    if (v.is_date)
        v.hour = v.minute = v.second = 0;
    v.zone = t.value.zone;
    return v;
}

const zone_offsets_c& ical_times_c::offsets_of(const ical_time_t& t)
{
    icaltimezone* zone = zone_of(t);
    if (!zone)
        return local_offsets();
    // Keyed by zone pointer, so times that share a zone share one table.
    auto& slot = offsets_[zone];
    if (!slot)
        slot = std::make_unique<zone_offsets_c>(zone_offsets_c::of_zone(zone));
    return *slot;
}

const zone_offsets_c& ical_times_c::local_offsets()
{
    if (!local_)
        local_ = std::make_unique<zone_offsets_c>(zone_offsets_c::of_local());
    return *local_;
}

bool in_calendar_years(std::time_t t)
{
    std::tm f{};
    if (t < 0 || !localtime_r(&t, &f))
        return false;
    return f.tm_year + 1900 >= FIRST_YEAR && f.tm_year + 1900 <= LAST_YEAR;
}
