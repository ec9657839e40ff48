// The appointments of an iCalendar file's events, once the whole file is
// read: a plain event is one one-time appointment, a recurring one a
// recurring appointment or its expanded occurrences, an occurrence
// overridden by RECURRENCE-ID its own appointment; what cannot be
// represented becomes a note that names it by its SUMMARY and line.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "format/ical_event.h"
#include "format/ical_recur.h"
#include "format/ical_times.h"
#include "model/recurrence.h"

class ical_builder_c {
public:
    // Expansions end at horizon.
    ical_builder_c(ical_times_c& times, std::time_t horizon);

    // What cannot be made, or only in part, becomes a note.
    void build(const std::vector<ical_event_t>& events);

    std::vector<std::unique_ptr<one_time_appointment_c>> onetime;
    std::vector<std::unique_ptr<recurring_appointment_c>> repeating;
    long cancelled = 0;                              // events left out for their STATUS:CANCELLED
    long expanded = 0;                               // recurring events expanded into one-time appointments
    std::vector<std::pair<int, std::string>> notes;  // line, "Not imported: ...": the first import_notes_kept
    long note_count = 0;                             // of all notes

private:
    struct timing_t {
        std::time_t start;
        std::int32_t duration;  // of an all-day event its days * 86400
        bool all_day;
    };
    static constexpr const char* NOT_IMPORTED = "Not imported";
    static constexpr const char* PARTLY_IMPORTED = "Partly imported";

    // made: where a series held whole is told, for its overrides.
    void build_one(const ical_event_t& e, const ical_event_t* master, const std::vector<std::time_t>& replaced,
                   recurring_appointment_c** made);
    void build_change(const ical_event_t& e, const ical_event_t& master, recurring_appointment_c& series);
    bool timing_of(const ical_event_t& e, const ical_event_t* master, timing_t& t);
    void build_recurring(const ical_event_t& e, const timing_t& t, const std::vector<std::time_t>& replaced,
                         recurring_appointment_c** made);
    template <class T>
    std::unique_ptr<T> appointment(const ical_event_t& e, const ical_event_t* master, const timing_t& t) const;
    static void keep_uid(const ical_event_t& e, appointment_c& a);
    void note(const ical_event_t& e, const std::string& why, const char* head = NOT_IMPORTED);

    ical_times_c& times_;
    std::time_t horizon_;
    ical_budget_t budget_;
    std::set<std::pair<const recurring_appointment_c*, std::time_t>> overridden_;  // occurrences overridden so far
    // Of each series, the occurrences its overrides replace or cancel.
    std::map<recurring_appointment_c*, std::vector<std::time_t>> changed_;
};

// Whether e can be no appointment whatever else the file holds: no time to
// start from (no DTSTART, no DUE of a to-do, no RECURRENCE-ID that a master
// might give one), and not cancelled (which counts as ignored). The reader
// notes such an event with timeless_reason at once instead of keeping it.
bool is_timeless(const ical_event_t& e);
std::string timeless_reason(const ical_event_t& e);

// The line of a note: `HEAD: "SUMMARY" at line N: WHY.`, or with no
// summary `HEAD: the event at line N: WHY.`; kind names the component
// ("event", "to-do", "VJOURNAL"). not_imported_note: HEAD "Not imported".
std::string event_note(const std::string& head, const std::string& kind, const std::string& summary, int line,
                       const std::string& why);
std::string not_imported_note(const std::string& kind, const std::string& summary, int line, const std::string& why);
