// What one VEVENT or VTODO of an iCalendar file says, taken out of libical's
// component while it is read, so that the component can go at once: a file
// of many events never stands in memory as libical's tree. Times are kept
// as written, their TZID as a name index, because a VTIMEZONE may follow
// the events that name it; they become moments once the file is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/ical_lib.h"
#include "model/appointment.h"

// The TZIDs of a file, each once.
class ical_zone_names_c {
public:
    int index_of(std::string_view tzid);
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, int> index_;
};

// A DATE or DATE-TIME value.
struct ical_time_t {
    icaltimetype value{};  // value.zone is libical's UTC zone for UTC, else none
    int zone = -1;         // its TZID (ical_zone_names_c), -1 for none
};

// An RDATE: a moment, or a period with its own end.
struct ical_rdate_t {
    ical_time_t start;
    std::optional<ical_time_t> end;
    std::optional<std::int64_t> seconds;  // a period given by its duration
};

struct ical_event_t {
    int line = 0;  // of its BEGIN
    bool todo = false;
    std::string uid;
    bool has_summary = false;
    std::string summary;   // cut to import_text_max bytes, one line
    std::string comments;  // line breaks CR LF, cut to import_text_max bytes
    std::int16_t priority = PRIORITY_MEDIUM;
    std::int16_t status = STATUS_OPEN;
    bool cancelled = false;  // STATUS:CANCELLED that X-DRAVIX-STATUS does not overrule
    std::optional<ical_time_t> created;
    std::optional<ical_time_t> start;
    std::optional<ical_time_t> end;  // DTEND, or DUE of a to-do
    std::optional<icaldurationtype> duration;
    bool has_alarm = false;  // any VALARM, whether or not it gives a lead
    std::optional<std::int32_t> notice_lead;
    std::vector<std::string> rules;    // RRULE values as libical writes them
    std::vector<std::string> exrules;  // EXRULE values
    std::vector<ical_rdate_t> rdates;
    std::vector<ical_time_t> exdates;
    std::optional<ical_time_t> recurrence_id;
    bool this_and_future = false;  // RECURRENCE-ID;RANGE=THISANDFUTURE

    bool recurs() const { return !rules.empty() || !rdates.empty(); }
};

// The fields of a VEVENT or VTODO; line is the line of its BEGIN.
ical_event_t take_event(icalcomponent* c, int line, ical_zone_names_c& zones);

// Whether a property holds dates and times (DTSTART, RDATE, an RRULE's
// UNTIL...), and whether each of them names a real day and time: libical
// reads 20241345T000000 as a date-time and leaves month 13 to whoever uses
// it.
bool holds_times(icalproperty_kind kind);
bool has_real_times(icalproperty* p);

// Seconds of a duration, negative when it is; weeks and days as 86400 s.
std::int64_t duration_seconds(const icaldurationtype& d);

// The X-DRAVIX-STATUS word of a status (the number for one outside 0-3),
// and back; false for a text that names none.
std::string status_word(std::int16_t status);
bool status_of_word(std::string_view word, std::int16_t& status);
