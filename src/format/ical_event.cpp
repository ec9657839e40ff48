/*
 * Copies what one libical component says into a plain ical_event_t that no longer needs the
 * component. take_event drives the work and hands each group of properties to a helper. Dates pass
 * through time_value, which files TZID names in the zone table given by the caller, so events read
 * with one table share its indexes. A missing or unusable value leaves its field empty or at its
 * default, and no error is reported. holds_times and has_real_times judge a single property and
 * are not called by take_event, so a caller that wants impossible dates kept out has to ask them
 * first.
 */
#include "format/ical_event.h"

#include <cctype>
#include <charconv>
#include <climits>

#include "datetime/calendar_days.h"
#include "format/calfile.h"
#include "format/import.h"

namespace {

constexpr const char* STATUS_PROPERTY = "X-DRAVIX-STATUS";
// The position of a word is its status value, for status_word as for status_of_word, so the order
// must not change: COMPLETED is 2.
const char* const status_words[] = {"OPEN", "IN-PROGRESS", "COMPLETED", "CANCELLED"};

bool same_word(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // toupper is undefined for negative values, and bytes above 127 may be negative as plain char,
    // hence the casts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A summary is one line: line breaks become blanks.
std::string one_line(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return cut_text(s, import_text_max);
}

// LF, CR LF and a lone CR all become CR LF.
std::string with_crlf(const char* text)
{
    std::string s;
    for (const char* p = text ? text : ""; *p != '\0'; ++p) {
        if (*p == '\r') {
            s += "\r\n";
            // The LF of a CR LF pair is skipped here, or it would count as a second break. Reading
            // p[1] stays within the text, since *p is not its terminator.
            if (p[1] == '\n')
                ++p;
        } else if (*p == '\n') {
            s += "\r\n";
        } else {
            s += *p;
        }
        // The loop stops only once s is longer than the limit, so cut_text still does the actual
        // cutting, while a huge description is not copied whole.
        if (s.size() > import_text_max + 2)
            break;  // the rest is cut anyway
    }
    return cut_text(s, import_text_max);
}

// Gives nothing for a property without a value, for a value of another type and for a null time.
std::optional<ical_time_t> time_value(icalproperty* p, ical_zone_names_c& zones)
{
    const icalvalue* v = icalproperty_get_value(p);
    if (!v)
        return std::nullopt;
    ical_time_t t;
    switch (icalvalue_isa(v)) {
    case ICAL_DATETIME_VALUE: t.value = icalvalue_get_datetime(v); break;
    case ICAL_DATE_VALUE: t.value = icalvalue_get_date(v); break;
    case ICAL_DATETIMEPERIOD_VALUE: {
        const icaldatetimeperiodtype dp = icalvalue_get_datetimeperiod(v);
        // An RDATE value is either a moment or a period, and the one not given is null; a period
        // is represented here by its start.
        t.value = icaltime_is_null_time(dp.time) ? dp.period.start : dp.time;
        break;
    }
    default: return std::nullopt;
    }
    if (icaltime_is_null_time(t.value))
        return std::nullopt;
    const bool utc = icaltime_is_utc(t.value);
    // A time not in UTC keeps no zone pointer, only the index of its TZID. A floating time and a
    // plain date both stay at index -1.
    t.value.zone = utc ? icaltimezone_get_utc_timezone() : nullptr;
    if (!utc && !t.value.is_date) {
        if (icalparameter* tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
            if (const char* tzid = icalparameter_get_tzid(tz))
                t.zone = zones.index_of(tzid);
        }
    }
    return t;
}

std::optional<ical_time_t> first_time(icalcomponent* c, icalproperty_kind kind, ical_zone_names_c& zones)
{
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    return p ? time_value(p, zones) : std::nullopt;
}

// The notice lead of the first VALARM whose trigger lies relative to the
// start of the event.
std::optional<std::int32_t> notice_lead_of(icalcomponent* c)
{
    for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        icalproperty* p = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (!p)
            continue;
        const icaltriggertype trigger = icalproperty_get_trigger(p);
        if (!icaltime_is_null_time(trigger.time))
            continue;  // a moment of its own
        const icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        // A trigger before the start is a negative duration while a lead counts forward to the
        // start: -PT15M is -900 seconds and becomes a lead of 900. A trigger after the start gives
        // a negative lead, and one too large for 32 bits passes the search on to the next alarm.
        const std::int64_t lead = -duration_seconds(trigger.duration);
        if (lead >= INT32_MIN && lead <= INT32_MAX)
            return static_cast<std::int32_t>(lead);
    }
    return std::nullopt;
}

// iCalendar counts 1 as the most urgent: 1 to 4 are high and 6 to 9 low. The middle value 5, the
// undefined 0, a missing property and numbers out of range are medium.
std::int16_t priority_of(icalcomponent* c)
{
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY);
    const int v = p ? icalproperty_get_priority(p) : 0;
    if (v >= 1 && v <= 4)
        return PRIORITY_HIGH;
    if (v >= 6 && v <= 9)
        return PRIORITY_LOW;
    return PRIORITY_MEDIUM;
}

// X-DRAVIX-STATUS, when the event has one that names a status.
std::optional<std::int16_t> own_status(icalcomponent* c)
{
    // An X property with the right name but an unreadable value does not end the search; the first
    // one that names a status wins.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        const char* value = icalproperty_get_x(p);
        std::int16_t status = STATUS_OPEN;
        if (name && value && same_word(name, STATUS_PROPERTY) && status_of_word(value, status))
            return status;
    }
    return std::nullopt;
}

void take_status(icalcomponent* c, ical_event_t& e)
{
    // Returning here leaves cancelled false even beside STATUS:CANCELLED, so the event's own
    // status word decides alone.
    if (const auto own = own_status(c)) {
        e.status = *own;
        return;
    }
    switch (icalcomponent_get_status(c)) {
    case ICAL_STATUS_CANCELLED:
        e.cancelled = true;
        e.status = STATUS_CANCELLED;
        break;
    case ICAL_STATUS_COMPLETED: e.status = STATUS_CLOSED; break;
    case ICAL_STATUS_INPROCESS: e.status = STATUS_IN_PROGRESS; break;
    default: e.status = STATUS_OPEN; break;
    }
}

std::vector<std::string> rule_texts(icalcomponent* c, icalproperty_kind kind)
{
    std::vector<std::string> rules;
    for (icalproperty* p = icalcomponent_get_first_property(c, kind); p; p = icalcomponent_get_next_property(c, kind)) {
        // The _r function hands over a string the caller must free, which ical_buffer_ptr does
        // after the copy.
        const ical_buffer_ptr text(icalproperty_get_value_as_string_r(p));
        if (text)
            rules.emplace_back(text.get());
    }
    return rules;
}

void take_recurrence(icalcomponent* c, ical_event_t& e, ical_zone_names_c& zones)
{
    e.rules = rule_texts(c, ICAL_RRULE_PROPERTY);
    e.exrules = rule_texts(c, ICAL_EXRULE_PROPERTY);
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        const auto start = time_value(p, zones);
        if (!start)
            continue;
        ical_rdate_t r{*start, std::nullopt, std::nullopt};
        const icalvalue* v = icalproperty_get_value(p);
        if (icalvalue_isa(v) == ICAL_DATETIMEPERIOD_VALUE) {
            const icalperiodtype period = icalvalue_get_datetimeperiod(v).period;
            if (!icaltime_is_null_time(period.start)) {
                if (!icaltime_is_null_time(period.end)) {
                    // The end starts as a copy of the start to inherit its TZID index. Assigning
                    // period.end then overwrites the whole value, its zone pointer included, so
                    // that pointer is set again from the start.
                    ical_time_t end = r.start;
                    end.value = period.end;
                    end.value.zone = r.start.value.zone;
                    r.end = end;
                } else {
                    r.seconds = duration_seconds(period.duration);
                }
            }
        }
        e.rdates.push_back(r);
    }
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
        if (const auto t = time_value(p, zones))
            e.exdates.push_back(*t);
    }
    e.recurrence_id = first_time(c, ICAL_RECURRENCEID_PROPERTY, zones);
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
        const icalparameter* range = icalproperty_get_first_parameter(p, ICAL_RANGE_PARAMETER);
        e.this_and_future = range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
    }
}

// A null time passes, because it stands for a part that was not given, such as the unused half of
// an RDATE or a rule without UNTIL. The month is checked before days_in_month, which counts months
// from 0, is called with it. 20230229 fails, as that February has 28 days; second 60 is let
// through as a leap second.
bool is_real_time(const icaltimetype& t)
{
    if (icaltime_is_null_time(t))
        return true;
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > days_in_month(t.year, t.month - 1))
        return false;
    return t.is_date ||
           (t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60);
}

}  // namespace

bool holds_times(icalproperty_kind kind)
{
    // These are the properties take_event and its helpers read dates or rules from; a new one read
    // there belongs here too.
    switch (kind) {
    case ICAL_DTSTART_PROPERTY:
    case ICAL_DTEND_PROPERTY:
    case ICAL_DUE_PROPERTY:
    case ICAL_RECURRENCEID_PROPERTY:
    case ICAL_CREATED_PROPERTY:
    case ICAL_DTSTAMP_PROPERTY:
    case ICAL_RRULE_PROPERTY:
    case ICAL_EXRULE_PROPERTY:
    case ICAL_RDATE_PROPERTY:
    case ICAL_EXDATE_PROPERTY: return true;
    default: return false;
    }
}

bool has_real_times(icalproperty* p)
{
    const icalvalue* v = icalproperty_get_value(p);
    if (!v)
        return true;
    switch (icalvalue_isa(v)) {
    case ICAL_DATETIME_VALUE: return is_real_time(icalvalue_get_datetime(v));
    case ICAL_DATE_VALUE: return is_real_time(icalvalue_get_date(v));
    case ICAL_DATETIMEPERIOD_VALUE: {
        const icaldatetimeperiodtype dp = icalvalue_get_datetimeperiod(v);
        return is_real_time(dp.time) && is_real_time(dp.period.start) && is_real_time(dp.period.end);
    }
    // Of a rule only UNTIL is a date; its other parts are not judged.
    case ICAL_RECUR_VALUE: return is_real_time(icalvalue_get_recur(v).until);
    default: return true;
    }
}

int ical_zone_names_c::index_of(std::string_view tzid)
{
    std::string key(tzid);
    const auto it = index_.find(key);
    if (it != index_.end())
        return it->second;
    // The index is the name's position in names_, so names are only ever appended. Names are
    // compared exactly, case included.
    const int i = static_cast<int>(names_.size());
    // This must copy key before the next line moves it away.
    names_.push_back(key);
    index_.emplace(std::move(key), i);
    return i;
}

std::int64_t duration_seconds(const icaldurationtype& d)
{
    // The sums are made in 64 bits, since a large count of weeks would overflow 32. The parts are
    // magnitudes and is_neg gives the sign: -P1DT2H is 86400 + 7200, so -93600.
    const std::int64_t s = (std::int64_t{d.weeks} * 7 + d.days) * 86400 + std::int64_t{d.hours} * 3600 +
                           std::int64_t{d.minutes} * 60 + d.seconds;
    return d.is_neg ? -s : s;
}

std::string status_word(std::int16_t status)
{
    if (status >= 0 && status < static_cast<std::int16_t>(std::size(status_words)))
        return status_words[status];
    return std::to_string(status);
}

bool status_of_word(std::string_view word, std::int16_t& status)
{
    for (std::size_t i = 0; i < std::size(status_words); ++i) {
        if (same_word(word, status_words[i])) {
            status = static_cast<std::int16_t>(i);
            return true;
        }
    }
    // Numbers are what status_word writes for a status without a word, so "7" comes back as 7. The
    // whole text must be a number that fits 16 bits: "7x", an empty text and 40000 are refused,
    // and status is then left as it was.
    int v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < INT16_MIN || v > INT16_MAX)
        return false;
    status = static_cast<std::int16_t>(v);
    return true;
}

ical_event_t take_event(icalcomponent* c, int line, ical_zone_names_c& zones)
{
    ical_event_t e;
    e.line = line;
    e.todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    if (const char* uid = icalcomponent_get_uid(c))
        e.uid = uid;
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_SUMMARY_PROPERTY)) {
        // Set even for an empty SUMMARY, so that one can be told from a missing one.
        e.has_summary = true;
        e.summary = one_line(icalproperty_get_summary(p));
    }
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_DESCRIPTION_PROPERTY))
        e.comments = with_crlf(icalproperty_get_description(p));
    e.priority = priority_of(c);
    take_status(c, e);
    e.created = first_time(c, ICAL_CREATED_PROPERTY, zones);
    // DTSTAMP also steps in when CREATED is present but holds no usable time.
    if (!e.created)
        e.created = first_time(c, ICAL_DTSTAMP_PROPERTY, zones);
    e.start = first_time(c, ICAL_DTSTART_PROPERTY, zones);
    e.end = first_time(c, e.todo ? ICAL_DUE_PROPERTY : ICAL_DTEND_PROPERTY, zones);
    // Kept beside end without choosing between them; an event may carry either, both or neither.
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY))
        e.duration = icalproperty_get_duration(p);
    e.has_alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT) != nullptr;
    e.notice_lead = notice_lead_of(c);
    take_recurrence(c, e, zones);
    return e;
}
