// Recurrence between iCalendar rules and recurring appointments: whether a
// rule is exactly one series (reading) or a series exactly one rule
// (writing), and the expansion of any other recurrence into occurrences
// with libical's iterator.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "format/ical_event.h"
#include "format/ical_times.h"
#include "model/recurrence.h"

// A rule as libical reads it from its text; owns what libical allocated.
class ical_rule_c {
public:
    explicit ical_rule_c(const std::string& text);
    ~ical_rule_c();
    ical_rule_c(const ical_rule_c&) = delete;
    ical_rule_c& operator=(const ical_rule_c&) = delete;

    bool ok() const { return rule_.freq != ICAL_NO_RECURRENCE; }
    const icalrecurrencetype& rule() const { return rule_; }

private:
    icalrecurrencetype rule_;
};

// The unit of a frequency (UNIT_MINUTE ... UNIT_YEAR), -1 for none.
int unit_of_frequency(icalrecurrencetype_frequency f);
icalrecurrencetype_frequency frequency_of_unit(int unit);

// Whether series, of days or a longer unit, has its occurrences where a
// rule does whose DTSTART is written in a zone `difference` seconds ahead of
// local time: at every occurrence the zone is that far ahead, and a series
// of months or years never leaves the day of the month and the time of day
// of its start (it does where a month is too short or the time falls into a
// change of clocks, which a rule does not do). The series' end is its until.
bool steps_like_rule(const recurring_appointment_c& series, const zone_offsets_c& zone, const zone_offsets_c& local,
                     long difference);

// Reading: when the recurrence of e (its start at moment `start`) is
// exactly one series, sets start, unit, count, weekday form, until (COUNT
// as ends_after with the until on its last occurrence) and exclusions of
// series (the EXDATEs on occurrences; others change nothing) and answers
// true. A start before 1970 moves to the first occurrence after it.
bool exact_series(const ical_event_t& e, std::time_t start, ical_times_c& times, recurring_appointment_c& series);

// The moment of the occurrence of e that x (an EXDATE or RECURRENCE-ID)
// names: x in the kind of DTSTART, or for a date of a timed event the
// occurrence of that day at DTSTART's time of day.
std::optional<std::time_t> occurrence_named(const ical_time_t& x, const ical_event_t& e, const ical_times_c& times);

struct ical_occurrence_t {
    std::time_t start;
    std::int32_t duration;
};

// What an import may still spend on expansions: occurrences made, the
// steps libical's iterator takes through a rule with BY parts (which may
// pass many steps for each occurrence it finds), and the moments asked of
// the iterator for every rule (many are excluded, or lie before 1970).
struct ical_budget_t {
    long occurrences;
    long steps;
    long visits;
};

enum class ical_expansion { done, cut, unexpandable, too_costly, over_budget };

// The occurrences of e from its start (moment `start`, each lasting
// `duration`, or with `days` that many calendar days from its own date,
// unless an RDATE period says otherwise): a rule with COUNT or UNTIL to its
// end, one without up to horizon; at most ICAL_MAX_OCCURRENCES (cut),
// without EXDATEs, EXRULE occurrences and those at the moments in
// `replaced` (overridden by RECURRENCE-ID); the bound counts the
// occurrences that stay. DTSTART and the RDATEs count whatever the horizon.
// cut: the bound, or the steps a rule may take, ended the expansion (out
// may then be empty, where exclusions removed every occurrence found).
// unexpandable: libical refuses a rule; too_costly: a rule would take more
// steps than an event may, or an EXRULE could not be stepped as far as an
// occurrence; over_budget: the budget's occurrences or steps ran out, and
// out holds what they reached (at least the first occurrence).
ical_expansion expand_event(const ical_event_t& e, std::time_t start, std::int32_t duration, std::optional<int> days,
                            std::time_t horizon, const std::vector<std::time_t>& replaced, ical_times_c& times,
                            ical_budget_t& budget, std::vector<ical_occurrence_t>& out);
