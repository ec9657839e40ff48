// The export of a book as an iCalendar file (write_ical in ical.h), in the
// iCalendar module.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/calfile.h"
#include "format/ical.h"
#include "format/ical_module.h"
#include "format/ical_event.h"
#include "format/ical_lib.h"
#include "format/ical_recur.h"
#include "format/ical_zone.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "model/local_zone.h"

namespace {

constexpr const char* PRODID = "-//Dravix//Dravix Calendar//EN";
// These bytes must match what libical writes: write_header cuts them off the header's end and
// write puts them back after the last event.
constexpr std::string_view CALENDAR_END = "END:VCALENDAR\r\n";

// Windows-1252 for the bytes 0x80-0x9F; the five it leaves free stay the C1
// controls they are in Latin-1.
constexpr char32_t CP1252_HIGH[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

bool is_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (n == 9 || (n > 0 && i + n >= s.size()))
            return false;
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Handles code points up to 0xFFFF, which covers the Windows-1252 table and Latin-1. For example
// 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// iCalendar text is UTF-8; a text that is not is taken for Windows-1252, as
// the window shows it. CR LF line breaks become the LF that libical writes
// as "\n".
std::string file_text(std::string_view text)
{
    std::string s;
    if (is_utf8(text)) {
        s = text;
    } else {
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            append_utf8(s, c >= 0x80 && c < 0xA0 ? CP1252_HIGH[c - 0x80] : char32_t{c});
        }
    }
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

icaltimetype utc_time(std::time_t t)
{
    return icaltime_from_timet_with_zone(t, 0, icaltimezone_get_utc_timezone());
}

// Floating local time.
icaltimetype local_time(std::time_t t)
{
    std::tm f{};
    localtime_r(&t, &f);
    // Starting from the null time leaves the zone unset, which is what makes the value floating.
    icaltimetype v = icaltime_null_time();
    v.year = f.tm_year + 1900;
    v.month = f.tm_mon + 1;
    v.day = f.tm_mday;
    v.hour = f.tm_hour;
    v.minute = f.tm_min;
    v.second = f.tm_sec;
    return v;
}

// A length of time in hours, minutes and seconds: exact, where days would
// be calendar days.
icaldurationtype exact_duration(std::int64_t seconds)
{
    icaldurationtype d = icaldurationtype_null_duration();
    d.is_neg = seconds < 0;
    // The negation happens in unsigned arithmetic, so even the most negative value does not
    // overflow. For -5400 this gives s = 5400, hence is_neg with 1 hour, 30 minutes and 0 seconds.
    const std::uint64_t s = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    d.hours = static_cast<unsigned>(s / 3600);
    d.minutes = static_cast<unsigned>(s / 60 % 60);
    d.seconds = static_cast<unsigned>(s % 60);
    return d;
}

// iCalendar counts priorities from 1, the highest, to 9, the lowest; 0 means undefined and takes
// whatever is not one of the three levels.
int file_priority(std::int16_t p)
{
    switch (p) {
    case PRIORITY_HIGH: return 1;
    case PRIORITY_MEDIUM: return 5;
    case PRIORITY_LOW: return 9;
    default: return 0;
    }
}

// Where DTSTART's fields count: UTC, the named zone of local time, or
// floating local time; or a date of local time, for all-day records.
enum class time_form { utc, zone, floating, date };

// The local date of t.
icaltimetype local_date(std::time_t t)
{
    icaltimetype v = local_time(t);
    v.hour = v.minute = v.second = 0;
    v.is_date = 1;
    return v;
}

// An RRULE's BYDAY value: libical's weekday (1 Sunday) with the position
// eight times over, negative for one counted from the end.
short by_day(int series_weekday, int position = 0)
{
    const int day = (series_weekday + 1) % 7 + 1;
    const int value = (position < 0 ? -position : position) * 8 + day;
    return static_cast<short>(position < 0 ? -value : value);
}

// How one repeating appointment is exported. plan() chooses it, and event_of() uses form for
// DTSTART and for the kind of UNTIL.
struct series_plan_t {
    time_form form = time_form::utc;
    bool as_rule = true;  // RRULE, else every occurrence as RDATE
};

class ical_writer_c {
public:
    explicit ical_writer_c(const ical_export_options_t& options) : options_(options) {}
    int write(std::ostream& out, const calendar_c& book);
    void objects(const calendar_c& book, std::vector<ical_object_t>& objects);

private:
    void collect(const calendar_c& book, std::set<const calendar_c*>& seen);
    std::optional<series_plan_t> plan(const recurring_appointment_c& s);
    bool reads_back(time_form form, std::time_t t) const;
    bool steps_in(time_form form, const recurring_appointment_c& s, const zone_offsets_c& zone);
    void prepare(const calendar_c& book);
    std::string header(bool with_zone);
    // The event of a one-time record, or of the series written i-th.
    ical_component_ptr event_of(const appointment_c& r, std::optional<std::size_t> series = std::nullopt);
    // A changed occurrence of the series written i-th: its own event under
    // the series' UID, with the RECURRENCE-ID of the occurrence it replaces.
    ical_component_ptr change_of(const one_time_appointment_c& r, std::size_t i);
    void add_rule(icalcomponent* c, const recurring_appointment_c& s, const series_plan_t& plan, std::size_t i);
    icalproperty* time_property(icalproperty* (*make)(icaltimetype), time_form form, std::time_t t) const;
    icalproperty* start_property(time_form form, std::time_t t) const;
    std::string uid_of(const appointment_c& r);
    const zone_offsets_c& local();

    const ical_export_options_t& options_;
    std::vector<const one_time_appointment_c*> onetime_;
    std::vector<const recurring_appointment_c*> repeating_;
    std::vector<std::optional<series_plan_t>> plans_;  // one for each of repeating_
    // Of each of repeating_, the changed occurrences the one-time lists hold
    // for it (not in onetime_), and the UID it went out with.
    std::vector<std::vector<const one_time_appointment_c*>> changes_;
    std::vector<std::string> series_uids_;
    // Offset tables filled on first use and kept, since each series of days or longer is compared
    // against them.
    std::unique_ptr<zone_offsets_c> local_, utc_;
    std::string zone_name_;
    icaltimezone* zone_ = nullptr;
    std::unique_ptr<zone_offsets_c> zone_offsets_;
    // Set before the lookup, so that a local zone without a usable name is not searched for again
    // with every series.
    bool zone_looked_up_ = false;
    // How often each UID stem has been used so far; uid_of numbers the repeats.
    std::unordered_map<std::string, int> uids_;
};

void ical_writer_c::collect(const calendar_c& book, std::set<const calendar_c*>& seen)
{
    if (!seen.insert(&book).second)
        return;
    for (const one_time_appointment_c* r : book.onetime)
        onetime_.push_back(r);
    for (const recurring_appointment_c* r : book.repeating)
        repeating_.push_back(r);
    if (!options_.with_included)
        return;
    for (const auto& entry : book.includes.entries())
        if (entry->book)
            collect(*entry->book, seen);
}

const zone_offsets_c& ical_writer_c::local()
{
    if (!local_)
        local_ = std::make_unique<zone_offsets_c>(zone_offsets_c::of_local());
    return *local_;
}

// Whether the fields of t in the form give t again when read.
bool ical_writer_c::reads_back(time_form form, std::time_t t) const
{
    if (form == time_form::utc)
        return true;
    if (form == time_form::zone) {
        // When clocks go back, an hour of local time occurs twice and its fields convert back to
        // just one of the two moments. A start at the other one fails here, and plan() tries
        // another form.
        icaltimetype v = icaltime_from_timet_with_zone(t, 0, zone_);
        v.zone = nullptr;
        return icaltime_as_timet_with_zone(v, zone_) == t;
    }
    std::tm f{};
    localtime_r(&t, &f);
    f.tm_isdst = -1;
    return local_zone::make_time(f) == t;
}

// Whether a rule with DTSTART in the form (a zone of these offsets) steps
// like the series: a zone a fixed distance from local time does, as long as
// the distance holds at every occurrence; for months and years the start
// must also fall on the same day in both.
bool ical_writer_c::steps_in(time_form form, const recurring_appointment_c& s, const zone_offsets_c& zone)
{
    const long difference = zone.offset_at(s.start()) - local().offset_at(s.start());
    // The day of the month, or the weekday, is the one of local time.
    if (s.unit() >= UNIT_MONTH || s.has_weekday_form()) {
        const icaltimetype there =
            icaltime_from_timet_with_zone(s.start(), 0,
                                          form == time_form::utc ? icaltimezone_get_utc_timezone() : zone_);
        const std::tm here = local_fields(s.start());
        if (there.day != here.tm_mday || there.month != here.tm_mon + 1)
            return false;
    }
    return steps_like_rule(s, zone, local(), difference);
}

std::optional<series_plan_t> ical_writer_c::plan(const recurring_appointment_c& s)
{
    if (s.unit() < UNIT_MINUTE || s.unit() > UNIT_YEAR || s.count() < 1 || s.next_time(s.start(), false) == 0)
        return std::nullopt;  // no occurrence
    if (s.all_day() && s.unit() >= UNIT_DAY)
        return series_plan_t{time_form::date, steps_like_rule(s, local(), local(), 0)};
    if (s.unit() <= UNIT_HOUR)
        return series_plan_t{time_form::utc, true};
    if (!utc_)
        utc_ = std::make_unique<zone_offsets_c>(zone_offsets_c::of_zone(nullptr));
    if (steps_in(time_form::utc, s, *utc_))
        return series_plan_t{time_form::utc, true};
    if (!zone_looked_up_) {
        zone_looked_up_ = true;
        zone_name_ = local_zone_name();
        zone_ = zone_name_.empty() ? nullptr : builtin_zone(zone_name_);
        if (zone_)
            zone_offsets_ = std::make_unique<zone_offsets_c>(zone_offsets_c::of_zone(zone_));
    }
    if (zone_ && reads_back(time_form::zone, s.start()) && steps_in(time_form::zone, s, *zone_offsets_))
        return series_plan_t{time_form::zone, true};
    if (reads_back(time_form::floating, s.start()) && steps_like_rule(s, local(), local(), 0))
        return series_plan_t{time_form::floating, true};
    return series_plan_t{time_form::utc, false};
}

icalproperty* ical_writer_c::time_property(icalproperty* (*make)(icaltimetype), time_form form, std::time_t t) const
{
    if (form == time_form::utc)
        return make(utc_time(t));
    if (form == time_form::date)
        return make(local_date(t));
    icaltimetype v = form == time_form::zone ? icaltime_from_timet_with_zone(t, 0, zone_) : local_time(t);
    v.zone = nullptr;
    icalproperty* p = make(v);
    if (form == time_form::zone)
        icalproperty_add_parameter(p, icalparameter_new_tzid(zone_name_.c_str()));
    return p;
}

icalproperty* ical_writer_c::start_property(time_form form, std::time_t t) const
{
    return time_property(icalproperty_new_dtstart, form, t);
}

// A UID that another event of the file has already gets "-2", "-3", before
// the "@dravix" of a derived one.
std::string ical_writer_c::uid_of(const appointment_c& r)
{
    std::string uid = r.identity();
    const int n = ++uids_[uid];
    if (n > 1) {
        constexpr std::string_view ours = "@dravix";
        uid.insert(uid.ends_with(ours) ? uid.size() - ours.size() : uid.size(), "-" + std::to_string(n));
    }
    return uid;
}

ical_component_ptr ical_writer_c::event_of(const appointment_c& r, std::optional<std::size_t> series)
{
    const series_plan_t* plan = series ? &*plans_[*series] : nullptr;
    ical_component_ptr e(icalcomponent_new_vevent());
    icalcomponent* c = e.get();
    const std::string uid = uid_of(r);
    if (series)
        series_uids_[*series] = uid;
    icalcomponent_add_property(c, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(c, icalproperty_new_dtstamp(utc_time(r.created())));
    icalcomponent_add_property(c, icalproperty_new_created(utc_time(r.created())));
    const time_form form = plan ? plan->form : r.all_day() ? time_form::date : time_form::utc;
    icalcomponent_add_property(c, start_property(form, r.start()));
    // A floating start takes no UTC end, and a floating end may not read
    // back where the clocks change: its length says where it ends.
    if (form == time_form::date) {
        icaltimetype end = local_date(r.start());
        icaltime_adjust(&end, r.days(), 0, 0, 0);
        icalcomponent_add_property(c, icalproperty_new_dtend(end));
    } else if (r.duration() >= 0 && form != time_form::floating) {
        icalcomponent_add_property(c, icalproperty_new_dtend(utc_time(r.start() + r.duration())));
    } else {
        icalcomponent_add_property(c, icalproperty_new_duration(exact_duration(r.duration())));
    }
    const std::string summary = file_text(r.summary());
    if (!summary.empty())
        icalcomponent_add_property(c, icalproperty_new_summary(summary.c_str()));
    const std::string comments = file_text(r.comments());
    if (!comments.empty())
        icalcomponent_add_property(c, icalproperty_new_description(comments.c_str()));
    icalcomponent_add_property(c, icalproperty_new_priority(file_priority(r.priority())));
    if (r.status() == STATUS_CANCELLED)
        icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_CANCELLED));
    icalproperty* status = icalproperty_new_x(status_word(r.status()).c_str());
    icalproperty_set_x_name(status, "X-DRAVIX-STATUS");
    icalcomponent_add_property(c, status);

    if (series)
        add_rule(c, *repeating_[*series], *plan, *series);

    if (r.no_notice())
        return e;
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger{};
    trigger.time = icaltime_null_time();
    trigger.duration = exact_duration(-static_cast<std::int64_t>(r.notice_lead()));
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(summary.empty() ? "Reminder" : summary.c_str()));
    icalcomponent_add_component(c, alarm);
    return e;
}

void ical_writer_c::add_rule(icalcomponent* c, const recurring_appointment_c& s, const series_plan_t& plan,
                             std::size_t i)
{
    std::set<std::time_t> replaced;
    for (const one_time_appointment_c* r : changes_[i])
        replaced.insert(r->replaces());
    if (!plan.as_rule) {
        // Every occurrence, and those that changed occurrences stand in
        // for, which their RECURRENCE-ID names.
        std::set<std::time_t> moments = replaced;
        for (std::time_t t = s.next_time(s.start() + 1, false); t != 0; t = s.next_time(t + 1, false))
            moments.insert(t);
        moments.erase(s.start());
        for (const std::time_t t : moments) {
            icaldatetimeperiodtype when{};
            when.time = plan.form == time_form::date ? local_date(t) : utc_time(t);
            when.period = icalperiodtype_null_period();
            icalcomponent_add_property(c, icalproperty_new_rdate(when));
        }
        return;
    }
    icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    rule.freq = frequency_of_unit(s.unit());
    rule.interval = s.count();
    if (s.unit() == UNIT_WEEK && s.weekdays()) {
        int n = 0;
        for (int d = 0; d < 7; ++d)
            if (s.weekdays() & (1 << d))
                rule.by_day[n++] = by_day(d);
    }
    if ((s.unit() == UNIT_MONTH || s.unit() == UNIT_YEAR) && s.nth()) {
        rule.by_day[0] = by_day(s.nth_weekday(), s.nth());
        if (s.unit() == UNIT_YEAR)
            rule.by_month[0] = static_cast<short>(local_fields(s.start()).tm_mon + 1);
    }
    if (s.ends_after() > 0)
        rule.count = s.ends_after();
    else if (s.until() < FOREVER)
        rule.until = plan.form == time_form::floating ? local_time(s.until())
                     : plan.form == time_form::date   ? local_date(s.until())
                                                      : utc_time(s.until());
    icalcomponent_add_property(c, icalproperty_new_rrule(rule));
    // In the form of DTSTART, as RFC 5545 has it; a changed occurrence says
    // by its own event that the series has it no more.
    for (const std::time_t x : s.exclusions())
        if (x >= s.start() && x <= s.until() && replaced.count(x) == 0)
            icalcomponent_add_property(c, time_property(icalproperty_new_exdate, plan.form, x));
}

ical_component_ptr ical_writer_c::change_of(const one_time_appointment_c& r, std::size_t i)
{
    ical_component_ptr e = event_of(r);
    icalcomponent* c = e.get();
    if (icalproperty* uid = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY))
        icalproperty_set_uid(uid, series_uids_[i].c_str());
    icalcomponent_add_property(c, time_property(icalproperty_new_recurrenceid, plans_[i]->form, r.replaces()));
    return e;
}

std::string ical_writer_c::header(bool with_zone)
{
    ical_component_ptr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(PRODID));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    if (with_zone) {
        icalcomponent* zone = icalcomponent_new_clone(icaltimezone_get_component(zone_));
        if (icalproperty* tzid = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY))
            icalproperty_set_tzid(tzid, zone_name_.c_str());
        icalcomponent_add_component(calendar.get(), zone);
    }
    const ical_buffer_ptr text(icalcomponent_as_ical_string_r(calendar.get()));
    std::string_view head = text ? text.get() : "";
    if (head.ends_with(CALENDAR_END))
        head.remove_suffix(CALENDAR_END.size());
    return std::string(head);
}

void ical_writer_c::prepare(const calendar_c& book)
{
    std::set<const calendar_c*> seen;
    collect(book, seen);
    plans_.reserve(repeating_.size());
    for (const recurring_appointment_c* s : repeating_)
        plans_.push_back(plan(*s));
    // A changed occurrence goes out with the series it belongs to, where
    // that is written; else as an event of its own.
    std::unordered_map<std::string, std::size_t> written;
    for (std::size_t i = 0; i < repeating_.size(); ++i)
        if (plans_[i])
            written.emplace(repeating_[i]->identity(), i);
    changes_.assign(repeating_.size(), {});
    series_uids_.assign(repeating_.size(), {});
    std::vector<const one_time_appointment_c*> own;
    for (const one_time_appointment_c* r : onetime_) {
        const auto it = r->replaces() != 0 ? written.find(std::string(r->uid())) : written.end();
        if (it != written.end())
            changes_[it->second].push_back(r);
        else
            own.push_back(r);
    }
    onetime_ = std::move(own);
}

std::string text_of(const ical_component_ptr& event)
{
    const ical_buffer_ptr text(icalcomponent_as_ical_string_r(event.get()));
    return text ? std::string(text.get()) : std::string();
}

int ical_writer_c::write(std::ostream& out, const calendar_c& book)
{
    prepare(book);
    bool with_zone = false;
    for (const auto& p : plans_)
        with_zone = with_zone || (p && p->form == time_form::zone);
    out << header(with_zone);
    for (const one_time_appointment_c* r : onetime_) {
        out << text_of(event_of(*r));
        if (!out)
            return -1;
    }
    for (std::size_t i = 0; i < repeating_.size(); ++i) {
        if (!plans_[i])
            continue;
        out << text_of(event_of(*repeating_[i], i));
        for (const one_time_appointment_c* r : changes_[i])
            out << text_of(change_of(*r, i));
        if (!out)
            return -1;
    }
    out << CALENDAR_END;
    return out ? 0 : -1;
}

// The UIDs come out in the order write() makes them, so each object's UID
// is the one its event has in the whole file.
void ical_writer_c::objects(const calendar_c& book, std::vector<ical_object_t>& objects)
{
    prepare(book);
    objects.reserve(objects.size() + onetime_.size() + repeating_.size());
    std::string plain_head, zone_head;
    // A series and its changed occurrences are one object: one resource.
    const auto add = [&](const appointment_c& r, std::optional<std::size_t> s) {
        const ical_component_ptr e = event_of(r, s);
        const char* uid = icalcomponent_get_uid(e.get());
        const bool with_zone = s && plans_[*s]->form == time_form::zone;
        std::string& head = with_zone ? zone_head : plain_head;
        if (head.empty())
            head = header(with_zone);
        std::string text = head + text_of(e);
        if (s)
            for (const one_time_appointment_c* c : changes_[*s])
                text += text_of(change_of(*c, *s));
        objects.push_back({uid ? uid : "", text + std::string(CALENDAR_END)});
    };
    for (const one_time_appointment_c* r : onetime_)
        add(*r, std::nullopt);
    for (std::size_t i = 0; i < repeating_.size(); ++i)
        if (plans_[i])
            add(*repeating_[i], i);
}

}  // namespace

int ical_module_write(std::ostream& out, const calendar_c& book, const ical_export_options_t& options)
{
    const ical_session_t session;
    ical_writer_c writer(options);
    return writer.write(out, book);
}

void ical_module_objects(const calendar_c& book, const ical_export_options_t& options,
                         std::vector<ical_object_t>& objects)
{
    const ical_session_t session;
    ical_writer_c writer(options);
    writer.objects(book, objects);
}
