// The merge of the calendar's changes into a server's text (ical_merge.h),
// in the iCalendar module.
#include "format/ical_merge.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "format/calfile.h"
#include "format/import.h"
#include "format/ical_lib.h"
#include "format/ical_module.h"
#include "model/local_zone.h"

namespace {

// One event's text is a few kilobytes; a series with many changed
// occurrences some hundreds.
constexpr std::size_t MERGE_MAX_BYTES = std::size_t{16} << 20;
constexpr const char* STATUS_X = "X-DRAVIX-STATUS";

using parts_t = std::map<std::string, icalcomponent*>;

std::string text_of(icalproperty* p)
{
    // The _r calls return a buffer that the caller owns; ical_buffer_ptr frees it on return, after
    // the string has been copied. A null from libical becomes an empty text.
    const ical_buffer_ptr s(icalproperty_as_ical_string_r(p));
    return s ? s.get() : "";
}

std::string text_of(icalcomponent* c)
{
    const ical_buffer_ptr s(icalcomponent_as_ical_string_r(c));
    return s ? s.get() : "";
}

// The server's text is read as it is: parameters libical does not know are
// kept, and the error notes it adds in place of a bad line go.
void drop_error_notes(icalcomponent* c)
{
    // The search starts from the first property again after each removal, so it never goes on from
    // one that was just freed.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
    // Each component keeps its own walking position, so the recursion into a child does not
    // disturb the walk of its parent.
    for (icalcomponent* s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s;
         s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        drop_error_notes(s);
}

ical_component_ptr parse(const std::string& text)
{
    // c_str() would end at a NUL and the rest of the text would be lost without notice, so such a
    // text is refused like one that is too large.
    if (text.size() > MERGE_MAX_BYTES || std::memchr(text.data(), '\0', text.size()))
        return nullptr;
    ical_component_ptr root(icalparser_parse_string(text.c_str()));
    // Text with several calendars comes back from libical under a root of another kind and is
    // refused here as well.
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return nullptr;
    drop_error_notes(root.get());
    return root;
}

// A RECURRENCE-ID of a zone or of floating local time, in UTC, so that a
// server's form of it and the export's meet.
std::string part_key(icalcomponent* root, icalcomponent* event)
{
    // The series or one-time event has no RECURRENCE-ID and gets the key "", so a text can hold
    // just one such component.
    icalproperty* p = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    if (!p)
        return "";
    icaltimetype t = icalproperty_get_recurrenceid(p);
    if (icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        const char* name = icalparameter_get_tzid(tzid);
        // A VTIMEZONE in the text itself goes before libical's built-in zone of that name. With
        // TZID Europe/Berlin, 20240701T100000 becomes 20240701T080000Z. A name found in neither
        // place leaves the time as it is written.
        icaltimezone* zone = name ? icalcomponent_get_timezone(root, name) : nullptr;
        if (!zone && name)
            zone = icaltimezone_get_builtin_timezone(name);
        if (zone) {
            t.zone = zone;
            t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        }
    } else if (!t.is_date && !icaltime_is_utc(t)) {
        // Floating: local time, as the import reads it.
        std::tm f{};
        f.tm_year = t.year - 1900;
        f.tm_mon = t.month - 1;
        f.tm_mday = t.day;
        f.tm_hour = t.hour;
        f.tm_min = t.minute;
        f.tm_sec = t.second;
        const std::time_t moment = local_zone::make_time(f);
        // A negative moment is not used: the key then stays the floating time, without a Z.
        if (moment >= 0)
            t = icaltime_from_timet_with_zone(moment, 0, icaltimezone_get_utc_timezone());
    }
    const ical_buffer_ptr s(icaltime_as_ical_string_r(t));
    return s ? s.get() : "?";
}

// The VEVENTs of root by part_key; false unless they are one event of one
// UID, each part once.
bool parts_of(icalcomponent* root, parts_t& parts, std::string& uid)
{
    // uid goes in as well as out. The merge passes one string through all three texts, so the
    // first sets it and the others must match it; a fresh empty string accepts whatever UID comes
    // first. The pointers in parts belong to root and are valid only as long as it lives.
    for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        const char* u = icalcomponent_get_uid(e);
        if (!u || !*u || (!uid.empty() && uid != u))
            return false;
        uid = u;
        // A second component with the same key ends the read, since a change could not be assigned
        // to one of the two.
        if (!parts.emplace(part_key(root, e), e).second)
            return false;
    }
    return !parts.empty();
}

// All X- properties share one kind in libical, so only the name tells this one from those that
// must stay untouched. The comparison is exact, upper case included.
bool is_status_x(icalproperty* p)
{
    const char* name = icalproperty_get_x_name(p);
    return name && std::strcmp(name, STATUS_X) == 0;
}

// A group of properties that one edit in the calendar changes together.
struct group_t {
    std::initializer_list<icalproperty_kind> kinds;
    bool status_x = false;
    bool moves = false;  // a change is a new time or recurrence: SEQUENCE goes up
};
// Kinds that can stand for each other share a row. If the server wrote DTSTART and DURATION and
// the export has DTSTART and DTEND, a changed time takes out both of the server's and puts in both
// of the export's, so DURATION and DTEND do not end up side by side. merge_part knows the
// DESCRIPTION row by its first kind.
const group_t GROUPS[] = {
    {{ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY}, false, true},
    {{ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY}, false, true},
    {{ICAL_SUMMARY_PROPERTY}},
    {{ICAL_DESCRIPTION_PROPERTY}},
    {{ICAL_PRIORITY_PROPERTY}},
    {{ICAL_STATUS_PROPERTY}, true},
};

bool in_group(icalproperty* p, const group_t& g)
{
    const icalproperty_kind kind = icalproperty_isa(p);
    if (kind == ICAL_X_PROPERTY)
        return g.status_x && is_status_x(p);
    for (const icalproperty_kind k : g.kinds)
        if (k == kind)
            return true;
    return false;
}

// The matches are collected before anything is done with them, because merge_part removes and
// frees them, which must not happen in the middle of a walk over the same component.
std::vector<icalproperty*> group_of(icalcomponent* c, const group_t& g)
{
    std::vector<icalproperty*> found;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY))
        if (in_group(p, g))
            found.push_back(p);
    return found;
}

// Properties are joined in the order they stand in, so a new order counts as a change. A component
// without any of the group gives "", which makes adding or removing the group a change too.
std::string group_text(icalcomponent* c, const group_t& g)
{
    std::string s;
    for (icalproperty* p : group_of(c, g))
        s += text_of(p);
    return s;
}

// The server's DESCRIPTION as the import leaves it in the comments (CR LF
// line breaks, cut), in the export's LF form again.
std::string as_comments(const char* text)
{
    // The cut is made on the CR LF form because the CRs count towards the limit there. "a\nb" is
    // measured as "a\r\nb", and the CRs go only afterwards. A lone CR becomes a line break as
    // well.
    std::string crlf;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' && p[1] == '\n')
            continue;
        crlf += *p == '\n' || *p == '\r' ? std::string("\r\n") : std::string(1, *p);
    }
    std::string out;
    for (const char c : cut_text(crlf, import_text_max))
        if (c != '\r')
            out += c;
    return out;
}

// True when the server's longer text, cut as the import cuts it, is just what the calendar now
// has. A DESCRIPTION missing on either side gives false, so a text the user added or deleted is
// still merged.
bool comments_are_cut_of(icalcomponent* server, icalcomponent* ours)
{
    icalproperty* s = icalcomponent_get_first_property(server, ICAL_DESCRIPTION_PROPERTY);
    icalproperty* o = icalcomponent_get_first_property(ours, ICAL_DESCRIPTION_PROPERTY);
    if (!s || !o || !icalproperty_get_description(s) || !icalproperty_get_description(o))
        return false;
    return as_comments(icalproperty_get_description(s)) == icalproperty_get_description(o);
}

// The alarm the import reads as the notice: the first with a TRIGGER of a
// length of time before or after the start.
icalcomponent* notice_of(icalcomponent* event, icalproperty** trigger = nullptr)
{
    for (icalcomponent* a = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* t = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        const icalparameter* related = t ? icalproperty_get_first_parameter(t, ICAL_RELATED_PARAMETER) : nullptr;
        // A trigger counted from the end is passed over, and the search goes on to the next alarm.
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        // libical fills in the time only for a trigger at a fixed moment; a null time therefore
        // means a duration.
        if (t && icaltime_is_null_time(icalproperty_get_trigger(t).time)) {
            if (trigger)
                *trigger = t;
            return a;
        }
    }
    return nullptr;
}

// Only the TRIGGER is compared, so a difference in the rest of the alarm is no change. No notice
// gives "".
std::string notice_text(icalcomponent* event)
{
    icalproperty* trigger = nullptr;
    return notice_of(event, &trigger) ? text_of(trigger) : "";
}

void merge_notice(icalcomponent* server, icalcomponent* ours)
{
    icalproperty* ours_trigger = nullptr;
    icalcomponent* wanted = notice_of(ours, &ours_trigger);
    icalproperty* trigger = nullptr;
    icalcomponent* there = notice_of(server, &trigger);
    // With a notice on both sides only the trigger is exchanged; with one side empty the whole
    // alarm is added or removed. Clones are added because ours keeps and later frees its own
    // objects.
    if (wanted && there) {
        icalcomponent_remove_property(there, trigger);
        icalproperty_free(trigger);
        icalcomponent_add_property(there, icalproperty_new_clone(ours_trigger));
    } else if (wanted) {
        icalcomponent_add_component(server, icalcomponent_new_clone(wanted));
    } else if (there) {
        icalcomponent_remove_component(server, there);
        icalcomponent_free(there);
    }
}

void stamp(icalcomponent* event, std::time_t now)
{
    icalcomponent_set_dtstamp(event, icaltime_from_timet_with_zone(now, 0, icaltimezone_get_utc_timezone()));
}

// What changed from agreed to ours, into server (one component each).
void merge_part(icalcomponent* server, icalcomponent* agreed, icalcomponent* ours, std::time_t now)
{
    bool moved = false, changed = false;
    for (const group_t& g : GROUPS) {
        // The comparison is between the two exports and leaves the server's value out. A group
        // only the server changed is thus kept, and one that both changed takes the calendar's
        // value.
        if (group_text(agreed, g) == group_text(ours, g))
            continue;
        // Left before changed is set, so this difference alone moves neither DTSTAMP nor SEQUENCE.
        if (g.kinds.begin()[0] == ICAL_DESCRIPTION_PROPERTY && comments_are_cut_of(server, ours))
            continue;
        // The old group goes before the new one comes; when ours has none, the group is simply
        // gone from the server's component.
        for (icalproperty* p : group_of(server, g)) {
            icalcomponent_remove_property(server, p);
            icalproperty_free(p);
        }
        for (icalproperty* p : group_of(ours, g))
            icalcomponent_add_property(server, icalproperty_new_clone(p));
        moved = moved || g.moves;
        changed = true;
    }
    if (notice_text(agreed) != notice_text(ours)) {
        merge_notice(server, ours);
        changed = true;
    }
    // Raised once per merge, even if both time and recurrence changed: 3 becomes 4. A missing
    // SEQUENCE reads as 0 and becomes 1.
    if (moved)
        icalcomponent_set_sequence(server, icalcomponent_get_sequence(server) + 1);
    if (changed)
        stamp(server, now);
}

const char* zone_id(icalcomponent* zone)
{
    icalproperty* p = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
    return p ? icalproperty_get_tzid(p) : nullptr;
}

void add_missing_zones(icalcomponent* server, icalcomponent* ours)
{
    for (icalcomponent* z = icalcomponent_get_first_component(ours, ICAL_VTIMEZONE_COMPONENT); z;
         z = icalcomponent_get_next_component(ours, ICAL_VTIMEZONE_COMPONENT)) {
        const char* id = zone_id(z);
        // A TZID the server's text already defines keeps the server's definition, so no zone is
        // defined twice.
        if (id && !icalcomponent_get_timezone(server, id))
            icalcomponent_add_component(server, icalcomponent_new_clone(z));
    }
}

}  // namespace

int ical_module_merge(const std::string& server, const std::string& agreed, const std::string& ours, std::time_t now,
                      std::string& merged)
{
    // Declared first and so destroyed last, after the component trees below.
    ical_session_t session;
    // Must come before the first parse, since it decides what the parser does with parameters it
    // does not know.
    ical_set_unknown_token_handling_setting(ICAL_ASSUME_IANA_TOKEN);
    ical_component_ptr s = parse(server), a = parse(agreed), o = parse(ours);
    if (!s || !a || !o)
        return -1;
    parts_t sp, ap, op;
    std::string uid;
    if (!parts_of(s.get(), sp, uid) || !parts_of(a.get(), ap, uid) || !parts_of(o.get(), op, uid))
        return -1;
    // The keys of both exports together, the map serving as a sorted set. A component that only
    // the server has is not among them and stays as it is.
    std::map<std::string, int> keys;
    for (const parts_t* p : {&ap, &op})
        for (const auto& [key, c] : *p)
            keys[key] = 0;
    // First whether every change has its place, then the changes.
    for (const auto& [key, unused] : keys) {
        const auto was = ap.find(key), is = op.find(key);
        // This is what lets the second loop pass target to merge_part without a null check. A part
        // the server lacks but the user did not change gets through here; if some other part
        // changed, the check at the end still refuses the merge.
        if (was != ap.end() && is != op.end() && text_of(was->second) != text_of(is->second) && !sp.contains(key))
            return -1;
    }
    bool changed = false;
    for (const auto& [key, unused] : keys) {
        const auto was = ap.find(key), is = op.find(key), there = sp.find(key);
        icalcomponent* target = there == sp.end() ? nullptr : there->second;
        if (was != ap.end() && is != op.end()) {
            if (text_of(was->second) == text_of(is->second))
                continue;
            merge_part(target, was->second, is->second, now);
        } else {
            // The key is in only one of the exports. The server's component goes in both cases, so
            // an occurrence new on both sides is replaced by the calendar's and not doubled, and
            // one already gone on the server needs nothing.
            if (target) {
                icalcomponent_remove_component(s.get(), target);
                icalcomponent_free(target);
            }
            if (is != op.end()) {
                icalcomponent* added = icalcomponent_new_clone(is->second);
                stamp(added, now);
                icalcomponent_add_component(s.get(), added);
            }
        }
        changed = true;
    }
    // The server's text is returned byte for byte, not as libical would write it.
    if (!changed) {
        merged = server;
        return 0;
    }
    add_missing_zones(s.get(), o.get());
    // merged is filled before the check below, so its content counts only when 0 is returned.
    merged = text_of(s.get());
    // Read again, the text must name every part of ours as the merge did:
    // broken or doubled zones of the server's can make it read otherwise.
    const ical_component_ptr back = parse(merged);
    parts_t bp;
    std::string back_uid;
    if (!back || !parts_of(back.get(), bp, back_uid) || back_uid != uid)
        return -1;
    for (const auto& [key, c] : op)
        if (!bp.contains(key))
            return -1;
    return 0;
}

void ical_module_parts(const std::string& text, std::map<std::string, std::string>& out)
{
    ical_session_t session;
    ical_component_ptr root = parse(text);
    parts_t parts;
    std::string uid;
    if (!root || !parts_of(root.get(), parts, uid))
        return;
    // The texts are copies and outlive root. When the text is refused, the function has returned
    // before this and out is left untouched.
    for (const auto& [key, c] : parts)
        out.emplace(key, text_of(c));
}
