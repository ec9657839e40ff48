#include "format/ical_build.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "datetime/calendar_days.h"
#include "format/calfile.h"
#include "format/ical.h"
#include "format/import.h"

namespace {

// Steps of libical's iterator through rules with BY parts in one import.
constexpr long MAX_EXPANSION_STEPS = 300'000;
// Moments asked of libical's iterator in one import: those the import may
// keep and as many again that exclusions remove or that lie before 1970.
constexpr long MAX_EXPANSION_VISITS = 4 * ICAL_MAX_EXPANDED;
// The notice lead of an event whose alarm gives none, as the other readers
// give.
constexpr std::int32_t DEFAULT_NOTICE_LEAD = 1800;
// Summaries in notes are cut to this many bytes.
constexpr std::size_t NOTE_SUMMARY_MAX = 60;

std::string day_text(std::time_t t)
{
    std::tm f{};
    localtime_r(&t, &f);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y/%m/%d", &f);
    return buf;
}

// The length of e from its start (at moment start) by DTEND, DUE or
// DURATION; none when e says nothing about it or its end cannot be read.
std::optional<long long> own_length(const ical_event_t& e, const ical_time_t& first, std::time_t start,
                                    const ical_times_c& times)
{
    if (e.start && e.end) {
        const auto end = times.moment_of(*e.end);
        if (!end)
            return std::nullopt;
        // The result is negative when the end lies before the start; timing_of lets that through
        // as long as it fits 32 bits.
        return static_cast<long long>(*end) - start;
    }
    if (e.start && e.duration) {
        // Days are calendar days in the zone of the start, as RFC 5545 has
        // them: a day across a change of clocks lasts 23 or 25 hours.
        const icaldurationtype& d = *e.duration;
        const int sign = d.is_neg ? -1 : 1;
        const long long days = (static_cast<long long>(d.weeks) * 7 + d.days);
        const long long rest = static_cast<long long>(d.hours) * 3600 + d.minutes * 60LL + d.seconds;
        // Both parts are bounded before days is narrowed to int for icaltime_adjust, which takes
        // no wider type.
        if (days > 100000 || rest > 100000LL * 86400)
            return std::nullopt;
        icaltimetype v = first.value;
        icaltime_adjust(&v, sign * static_cast<int>(days), 0, 0, 0);
        const auto day_end = times.moment_of(first, v);
        if (!day_end)
            return std::nullopt;
        // The days move the wall clock and the rest is added as plain seconds: one day and two
        // hours across a 23-hour day gives 82800 + 7200 = 90000.
        return static_cast<long long>(*day_end) - start + sign * rest;
    }
    return std::nullopt;
}

// The longest all-day event, in days: its length in seconds fits 32 bits.
constexpr long long MAX_ALL_DAY_DAYS = INT32_MAX / 86400;

// The days an all-day event (a DATE DTSTART) lasts: from its date to the
// date of its end, or the days of its DURATION, or one; at least one, as an
// end on or before the start says nothing else. None for an end that is a
// date and time or a DURATION of hours: such an event is timed.
std::optional<int> all_day_length(const ical_event_t& e)
{
    if (!e.start || !e.start->value.is_date)
        return std::nullopt;
    long long days = 1;
    if (e.end) {
        if (!e.end->value.is_date)
            return std::nullopt;
        days = days_from_civil(e.end->value.year, e.end->value.month - 1, e.end->value.day) -
               days_from_civil(e.start->value.year, e.start->value.month - 1, e.start->value.day);
    } else if (e.duration) {
        const icaldurationtype& d = *e.duration;
        if (d.is_neg || d.hours || d.minutes || d.seconds)
            return std::nullopt;
        days = d.weeks * 7LL + d.days;
    }
    if (days > MAX_ALL_DAY_DAYS)
        return std::nullopt;
    return static_cast<int>(std::max(days, 1LL));
}

std::string occurrences_text(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " occurrence" : " occurrences");
}

}  // namespace

std::string event_note(const std::string& head, const std::string& kind, const std::string& summary, int line,
                       const std::string& why)
{
    const std::string what = summary.empty() ? "the " + kind : "\"" + cut_text(summary, NOTE_SUMMARY_MAX) + "\"";
    return head + ": " + what + " at line " + std::to_string(line) + ": " + why + ".";
}

std::string not_imported_note(const std::string& kind, const std::string& summary, int line, const std::string& why)
{
    return event_note("Not imported", kind, summary, line, why);
}

std::string timeless_reason(const ical_event_t& e)
{
    return e.todo ? "it has no DUE or DTSTART" : "it has no DTSTART";
}

bool is_timeless(const ical_event_t& e)
{
    return !e.cancelled && !e.start && !(e.todo && e.end) && !e.recurrence_id;
}

ical_builder_c::ical_builder_c(ical_times_c& times, std::time_t horizon)
    : times_(times), horizon_(horizon), budget_{ICAL_MAX_EXPANDED, MAX_EXPANSION_STEPS, MAX_EXPANSION_VISITS}
{
}

void ical_builder_c::note(const ical_event_t& e, const std::string& why, const char* head)
{
    if (notes.size() < import_notes_kept)
        notes.emplace_back(e.line, event_note(head, e.todo ? "to-do" : "event", e.summary, e.line, why));
    ++note_count;
}

void ical_builder_c::build(const std::vector<ical_event_t>& events)
{
    // A recurring event and the occurrences of it that others override
    // share a UID; the first recurring event of a UID is its master.
    std::unordered_map<std::string, std::size_t> masters;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].recurs() && !events[i].recurrence_id && !events[i].uid.empty())
            masters.emplace(events[i].uid, i);
    constexpr std::size_t NO_MASTER = SIZE_MAX;
    std::vector<std::size_t> master_of(events.size(), NO_MASTER);
    std::vector<std::vector<std::time_t>> replaced(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ical_event_t& e = events[i];
        if (!e.recurrence_id || e.uid.empty())
            continue;
        const auto it = masters.find(e.uid);
        if (it == masters.end() || it->second == i)
            continue;
        master_of[i] = it->second;
        if (const auto m = occurrence_named(*e.recurrence_id, events[it->second], times_))
            replaced[it->second].push_back(*m);
    }
    // The overrides come after every master, so that a series held whole
    // takes them as its changed occurrences.
    std::vector<recurring_appointment_c*> series_of(events.size(), nullptr);
    for (std::size_t i = 0; i < events.size(); ++i)
        if (master_of[i] == NO_MASTER)
            build_one(events[i], nullptr, replaced[i], &series_of[i]);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (master_of[i] == NO_MASTER)
            continue;
        const ical_event_t& master = events[master_of[i]];
        if (recurring_appointment_c* series = series_of[master_of[i]])
            build_change(events[i], master, *series);
        else
            build_one(events[i], &master, {}, nullptr);
    }
    // Excluded at once: one by one, each would move all after it.
    for (auto& [series, moments] : changed_) {
        moments.insert(moments.end(), series->exclusions().begin(), series->exclusions().end());
        series->set_exclusions(std::move(moments));
    }
}

void ical_builder_c::build_one(const ical_event_t& e, const ical_event_t* master,
                               const std::vector<std::time_t>& replaced, recurring_appointment_c** made)
{
    if (e.cancelled) {
        ++cancelled;
        return;
    }
    timing_t t{};
    if (!timing_of(e, master, t))
        return;
    // A series may begin before 1970 and reach the years held, never after.
    if (e.recurs() && !master && (t.start < 0 || in_calendar_years(t.start))) {
        build_recurring(e, t, replaced, made);
        return;
    }
    if (!in_calendar_years(t.start)) {
        note(e, "it lies outside the years 1970 to 2037");
        return;
    }
    onetime.push_back(appointment<one_time_appointment_c>(e, master, t));
    if (!master && !e.recurrence_id)
        keep_uid(e, *onetime.back());
}

// An override of an occurrence of a series held whole: a changed
// occurrence, which the series excludes; a cancelled one is an exclusion
// alone. One that names no occurrence of the series is an appointment of
// its own.
void ical_builder_c::build_change(const ical_event_t& e, const ical_event_t& master, recurring_appointment_c& series)
{
    const auto replaces = occurrence_named(*e.recurrence_id, master, times_);
    const bool on_series = replaces &&
                           (series.is_excluded(*replaces) || series.next_time(*replaces, false) == *replaces);
    if (on_series && !overridden_.insert({&series, *replaces}).second) {
        note(e, "another event already changes the occurrence it changes");
        return;
    }
    if (e.cancelled) {
        ++cancelled;
        if (on_series)
            changed_[&series].push_back(*replaces);
        return;
    }
    timing_t t{};
    if (!timing_of(e, &master, t))
        return;
    if (!in_calendar_years(t.start)) {
        note(e, "it lies outside the years 1970 to 2037");
        return;
    }
    auto changed = appointment<one_time_appointment_c>(e, &master, t);
    if (on_series) {
        // Stored before anything it is made of can change, as the
        // calendar does for a changed occurrence of its own.
        if (series.uid().empty())
            series.set_uid(series.identity());
        changed->set_uid(series.uid());
        changed->set_replaces(*replaces);
        changed_[&series].push_back(*replaces);
        if (e.this_and_future)
            note(e, "its change of every later occurrence (RANGE=THISANDFUTURE) was made to this one alone",
                 PARTLY_IMPORTED);
    }
    onetime.push_back(std::move(changed));
}

bool ical_builder_c::timing_of(const ical_event_t& e, const ical_event_t* master, timing_t& t)
{
    const ical_time_t* first = e.start ? &*e.start : e.todo && e.end ? &*e.end : master ? &*e.recurrence_id : nullptr;
    if (!first) {
        note(e, timeless_reason(e));
        return false;
    }
    std::vector<const ical_time_t*> all = {first, e.end ? &*e.end : nullptr};
    for (const ical_rdate_t& r : e.rdates)
        all.push_back(&r.start);
    for (const ical_time_t& x : e.exdates)
        all.push_back(&x);
    for (const ical_time_t* time : all) {
        if (time && !times_.known(*time)) {
            note(e, "its time zone \"" + cut_text(times_.zone_name(*time), NOTE_SUMMARY_MAX) + "\" is unknown");
            return false;
        }
    }
    const auto start = times_.moment_of(*first);
    if (!start) {
        note(e, "it lies outside the years 1970 to 2037");
        return false;
    }
    std::optional<long long> length = own_length(e, *first, *start, times_);
    if (!length && master && !e.start && master->start) {
        // An override that gives no start keeps the master's length.
        if (const auto master_start = times_.moment_of(*master->start))
            length = own_length(*master, *master->start, *master_start, times_);
    }
    if (!length) {
        length = 0;
        if (first->value.is_date) {
            icaltimetype next = first->value;
            icaltime_adjust(&next, 1, 0, 0, 0);
            if (const auto end = times_.moment_of(*first, next))
                length = *end - *start;
        }
    }
    if (*length < INT32_MIN || *length > INT32_MAX) {
        note(e, "it lasts too long");
        return false;
    }
    t = {*start, static_cast<std::int32_t>(*length), false};
    // An all-day event lies on whole local days, of whatever hours; an
    // override that gives no start lasts the days of its master.
    if (first->value.is_date) {
        const auto days = all_day_length(e.start || !master ? e : *master);
        if (days)
            t = {*start, *days * 86400, true};
    }
    return true;
}

void ical_builder_c::build_recurring(const ical_event_t& e, const timing_t& t, const std::vector<std::time_t>& replaced,
                                     recurring_appointment_c** made)
{
    auto series = appointment<recurring_appointment_c>(e, nullptr, t);
    if (exact_series(e, t.start, times_, *series)) {
        keep_uid(e, *series);
        if (made)
            *made = series.get();
        repeating.push_back(std::move(series));
        return;
    }
    std::vector<ical_occurrence_t> occurrences;
    const std::optional<int> days = t.all_day ? std::optional<int>(t.duration / 86400) : std::nullopt;
    const ical_expansion outcome = expand_event(e, t.start, t.duration, days, horizon_, replaced, times_, budget_,
                                                occurrences);
    switch (outcome) {
    case ical_expansion::unexpandable: note(e, "libical cannot expand its recurrence"); return;
    case ical_expansion::too_costly: note(e, "its recurrence takes too many steps to expand"); return;
    case ical_expansion::over_budget:
    case ical_expansion::cut:
        if (occurrences.empty()) {
            note(e, outcome == ical_expansion::cut ? "its exclusions remove every occurrence that was expanded"
                                                   : "the file's recurring events had made " +
                                                         std::to_string(ICAL_MAX_EXPANDED) + " appointments before it");
            return;
        }
        note(e,
             "expanded to " + day_text(occurrences.back().start) + ", " + occurrences_text(occurrences.size()) +
                 "; the rest was left out" +
                 (outcome == ical_expansion::over_budget ? ", as the file's recurring events had made " +
                                                               std::to_string(ICAL_MAX_EXPANDED) + " appointments"
                                                         : ""),
             PARTLY_IMPORTED);
        break;
    case ical_expansion::done: break;
    }
    if (occurrences.empty()) {
        note(e, "it has no occurrence in the years 1970 to 2037");
        return;
    }
    ++expanded;
    for (const ical_occurrence_t& o : occurrences)
        onetime.push_back(
            appointment<one_time_appointment_c>(e, nullptr, {o.start, t.all_day ? t.duration : o.duration, t.all_day}));
    return;
}

// An appointment that is the whole event keeps its UID; an expanded
// occurrence or an override goes by an identity of its own.
void ical_builder_c::keep_uid(const ical_event_t& e, appointment_c& a)
{
    if (!e.uid.empty() && e.uid.size() <= ICAL_MAX_UID)
        a.set_uid(e.uid);
}

template <class T>
std::unique_ptr<T> ical_builder_c::appointment(const ical_event_t& e, const ical_event_t* master,
                                               const timing_t& t) const
{
    auto a = std::make_unique<T>(false);
    a->set_start(t.start);
    // Whole days, whatever an RDATE period says.
    a->set_duration(t.all_day ? t.duration / 86400 * 86400 : t.duration);
    a->set_all_day(t.all_day);
    // An override without a SUMMARY keeps the texts of its master.
    const ical_event_t& texts = master && !e.has_summary ? *master : e;
    a->set_summary(texts.summary);
    a->set_comments(texts.comments);
    std::int32_t lead = DEFAULT_NOTICE_LEAD;
    if (e.notice_lead)
        lead = *e.notice_lead;
    else if (master && master->notice_lead)
        lead = *master->notice_lead;
    a->set_notice_lead(lead);
    // An event without an alarm asks for no notice; a subscribed calendar's
    // birthdays would otherwise each raise one.
    a->set_no_notice(!e.has_alarm && !(master && master->has_alarm));
    a->set_priority(e.priority);
    a->set_status(e.status);
    if (e.created)
        if (const auto c = times_.moment_of(*e.created); c && *c >= 0 && *c <= FOREVER)
            a->set_created(*c);
    return a;
}
