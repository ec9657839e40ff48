#include "format/ical_zone.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "format/ical_lib.h"
#include "model/local_zone.h"
#include "model/recurrence.h"

namespace {

// The span looked at: every moment a calendar file can hold.
constexpr std::time_t SPAN_START = 0;
constexpr std::time_t SPAN_END = FOREVER;
// Offsets are sampled this far apart and each change found is narrowed
// down to its second; real zones never change twice within six hours.
constexpr std::time_t SAMPLE_STEP = 6 * 3600;

constexpr std::string_view ZONEINFO = "/usr/share/zoneinfo/";
constexpr std::string_view LIBICAL_PREFIX = "/freeassociation.sourceforge.net/";

// The cast is needed because isalnum is undefined for negative values. Dots are not in the set, so
// a part such as ".." is refused.
bool is_location_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+';
}

// "Area/Place" made of letters, digits, '_', '-' and '+', no part empty or
// starting with a dot: a name that stays inside the zone database.
bool is_location_name(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    std::size_t part = 0;
    // Runs one step past the end so that the last part is checked like the others. For "Europe/",
    // part is 7 when i reaches 7, and the empty part is refused.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (i == part)
                return false;
            part = i + 1;
        } else if (!is_location_char(name[i])) {
            return false;
        }
    }
    return true;
}

bool is_zone_file(const std::string& name)
{
    struct stat st {};
    // The name is checked first, since it becomes part of the path.
    return is_location_name(name) && ::stat((std::string(ZONEINFO) + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A zone's offset changes only at the onset of one of its observances
// (the DTSTART, RDATEs and RRULE occurrences of its STANDARD and DAYLIGHT
// parts), written in the local time before it. Each onset, read as UTC,
// lies within a day of its moment: sampling two days either side of every
// onset finds every change, with some thousand looks at the zone instead
// of the hundred thousand of the whole span.
constexpr std::time_t ONSET_MARGIN = 2 * 86400;
// Onsets looked at, and iterator steps taken, for one zone; beyond, the
// whole span is sampled.
constexpr long MAX_ONSET_STEPS = 20'000;

std::time_t as_utc_moment(icaltimetype t)
{
    t.zone = nullptr;
    t.is_date = 0;
    return icaltime_as_timet(t);
}

std::optional<std::vector<std::pair<std::time_t, std::time_t>>> onset_spans(icaltimezone* zone)
{
    icalcomponent* vtimezone = icaltimezone_get_component(zone);
    if (!vtimezone)
        return std::nullopt;
    std::vector<std::time_t> onsets;
    long steps = 0;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icaltimetype start = icalcomponent_get_dtstart(part);
        if (icaltime_is_null_time(start))
            continue;
        onsets.push_back(as_utc_moment(start));
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype r = icalproperty_get_rdate(p);
            const icaltimetype t = icaltime_is_null_time(r.time) ? r.period.start : r.time;
            if (!icaltime_is_null_time(t))
                onsets.push_back(as_utc_moment(t));
            if (++steps > MAX_ONSET_STEPS)
                return std::nullopt;
        }
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            // libical's iterator compares a UTC UNTIL with the onset's local
            // time, and may end before the zone's last onset: without it, the
            // rule gives every onset, and some more.
            icalrecurrencetype rule = icalproperty_get_rrule(p);
            rule.until = icaltime_null_time();
            const ical_iterator_ptr it(icalrecur_iterator_new(rule, start));
            if (!it)
                return std::nullopt;
            for (;;) {
                if (++steps > MAX_ONSET_STEPS)
                    return std::nullopt;
                const icaltimetype t = icalrecur_iterator_next(it.get());
                if (icaltime_is_null_time(t))
                    break;
                const std::time_t m = as_utc_moment(t);
                if (m > SPAN_END + ONSET_MARGIN)
                    break;
                onsets.push_back(m);
            }
        }
    }
    std::sort(onsets.begin(), onsets.end());
    std::vector<std::pair<std::time_t, std::time_t>> spans;
    for (const std::time_t o : onsets) {
        const std::time_t from = std::max(SPAN_START, o - ONSET_MARGIN), to = std::min(SPAN_END, o + ONSET_MARGIN);
        if (from >= to)
            continue;
        if (!spans.empty() && from <= spans.back().second)
            spans.back().second = std::max(spans.back().second, to);
        else
            spans.emplace_back(from, to);
    }
    return spans;
}

}  // namespace

zone_offsets_c::zone_offsets_c(const std::function<long(std::time_t)>& offset_at)
    : zone_offsets_c(offset_at, {{SPAN_START, SPAN_END}})
{
}

zone_offsets_c::zone_offsets_c(const std::function<long(std::time_t)>& offset_at,
                               const std::vector<std::pair<std::time_t, std::time_t>>& spans)
{
    long current = offset_at(SPAN_START);
    changes_.push_back({SPAN_START, current});
    for (const auto& [from, to] : spans) {
        std::time_t t = from;
        while (t < to) {
            const std::time_t next = std::min<std::time_t>(t + SAMPLE_STEP, to);
            const long offset = offset_at(next);
            if (offset != current) {
                // The change lies in (t, next]: narrow it to its first second.
                std::time_t lo = t, hi = next;
                while (hi - lo > 1) {
                    const std::time_t mid = lo + (hi - lo) / 2;
                    (offset_at(mid) == current ? lo : hi) = mid;
                }
                current = offset_at(hi);
                changes_.push_back({hi, current});
                if (current != offset) {
                    // A second change inside the step: look at the rest again.
                    t = hi;
                    continue;
                }
            }
            t = next;
        }
    }
}

zone_offsets_c zone_offsets_c::of_local()
{
    // Worked out once while the zone stays: every import and export of a
    // series asks.
    static std::optional<zone_offsets_c> cached;
    static unsigned cached_generation = 0;
    // Must come before generation() is read, so that a change of zone is noticed and the table
    // rebuilt.
    local_zone::sync();
    if (!cached || cached_generation != local_zone::generation()) {
        cached = zone_offsets_c([](std::time_t t) {
            std::tm f{};
            return localtime_r(&t, &f) ? static_cast<long>(f.tm_gmtoff) : 0L;
        });
        cached_generation = local_zone::generation();
    }
    return *cached;
}

zone_offsets_c zone_offsets_c::of_zone(icaltimezone* zone)
{
    if (!zone || zone == icaltimezone_get_utc_timezone())
        return zone_offsets_c([](std::time_t) { return 0L; });
    const auto offset_at = [zone](std::time_t t) {
        icaltimetype u = icaltime_from_timet_with_zone(t, 0, icaltimezone_get_utc_timezone());
        int is_daylight = 0;
        return static_cast<long>(icaltimezone_get_utc_offset_of_utc_time(zone, &u, &is_daylight));
    };
    if (const auto spans = onset_spans(zone))
        return zone_offsets_c(offset_at, *spans);
    return zone_offsets_c(offset_at);
}

std::size_t zone_offsets_c::index_at(std::time_t t) const
{
    // Finds the first change after t; the entry before it holds at t. A moment before the list
    // gets index 0, and the constructor always adds one entry, so the index is valid.
    const auto it = std::upper_bound(changes_.begin(), changes_.end(), t,
                                     [](std::time_t v, const change_t& c) { return v < c.from; });
    return it == changes_.begin() ? 0 : static_cast<std::size_t>(it - changes_.begin()) - 1;
}

long zone_offsets_c::offset_at(std::time_t t) const
{
    return changes_[index_at(t)].offset;
}

std::vector<std::pair<std::time_t, std::time_t>> zone_offsets_c::stretches_apart(const zone_offsets_c& other,
                                                                                 long difference, std::time_t from,
                                                                                 std::time_t to) const
{
    // Both offsets are constant between consecutive changes of either zone.
    std::vector<std::time_t> cuts{from};
    for (const auto* list : {&changes_, &other.changes_})
        for (const change_t& c : *list)
            if (c.from > from && c.from <= to)
                cuts.push_back(c.from);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::pair<std::time_t, std::time_t>> apart;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // Neither offset changes before the next cut, so testing the cut itself settles the whole
        // stretch.
        if (offset_at(cuts[i]) - other.offset_at(cuts[i]) == difference)
            continue;
        // to is included but the pairs are half-open, so the last one ends at to + 1. From 0 to 99
        // with a cut at 50, the last stretch is [50, 100).
        const std::time_t end = i + 1 < cuts.size() ? cuts[i + 1] : to + 1;
        // Adjoining stretches are merged, even when the offsets differ between them.
        if (!apart.empty() && apart.back().second == cuts[i])
            apart.back().second = end;
        else
            apart.emplace_back(cuts[i], end);
    }
    return apart;
}

bool zone_offsets_c::constant(std::time_t from, std::time_t to) const
{
    // The entry after the one holding at from is the next change; the offset is constant if there
    // is none or it comes after to.
    const std::size_t i = index_at(from) + 1;
    return i >= changes_.size() || changes_[i].from > to;
}

icaltimezone* builtin_zone(std::string_view tzid)
{
    // The prefixes are removed in this order, since "Tzfile/" can follow libical's own prefix.
    if (tzid.starts_with(LIBICAL_PREFIX))
        tzid.remove_prefix(LIBICAL_PREFIX.size());
    if (tzid.starts_with("Tzfile/"))
        tzid.remove_prefix(7);
    if (!is_location_name(tzid))
        return nullptr;
    return icaltimezone_get_builtin_timezone(std::string(tzid).c_str());
}

std::string local_zone_name()
{
    // If TZ is set it alone decides, even when empty, and the system's files are not consulted.
    if (const char* tz = std::getenv("TZ")) {
        std::string name = tz;
        if (name.starts_with(':'))
            name.erase(0, 1);
        if (name.empty())
            return "UTC";
        if (name.starts_with(ZONEINFO))
            name.erase(0, ZONEINFO.size());
        // A POSIX rule such as "CET-1CEST,M3.5.0" contains characters no location name has, so it
        // gives "".
        return is_zone_file(name) ? name : "";
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        // readlink adds no terminating zero, so the string is built from the returned length.
        const std::string link(target, static_cast<std::size_t>(n));
        const std::size_t at = link.find("zoneinfo/");
        if (at != std::string::npos && is_zone_file(link.substr(at + 9)))
            return link.substr(at + 9);
    }
    // Tried when /etc/localtime is not a link or does not lead to a known zone file.
    std::ifstream file("/etc/timezone");
    std::string name;
    if (std::getline(file, name) && is_zone_file(name))
        return name;
    return "";
}
