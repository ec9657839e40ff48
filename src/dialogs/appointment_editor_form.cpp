#include "dialogs/appointment_editor_form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "model/local_zone.h"

namespace {

// Notice leads are shortened in steps of five minutes.
constexpr std::int32_t lead_step = 300;

std::string formatted(const char* format, int v)
{
    char text[16];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string two_digits(int v)
{
    return formatted("%02d", v);
}

// Stored comments keep CR LF where the field shows a plain line break.
std::string stored_comments(const std::string& shown)
{
    std::string stored;
    stored.reserve(shown.size() + 16);
    for (char c : shown) {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return stored;
}

std::string shown_comments(const std::string& stored)
{
    std::string shown;
    shown.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')
            ++i;
        shown += stored[i];
    }
    return shown;
}

std::int32_t seconds_of(const std::string& hours, const std::string& minutes)
{
    return field_number(hours) * 3600 + field_number(minutes) * 60;
}

int start_weekday(std::time_t start)
{
    return monday_index(local_fields(start).tm_wday);
}

// The end the For fields give: for so many units, else the unit's default.
void set_end(recurring_appointment_c& rep, const editor_fields_t& f)
{
    const int for_count = f.for_count.empty() ? 0 : field_number(f.for_count);
    if (for_count >= 1)
        rep.set_for(for_count, f.for_unit >= 0 ? f.for_unit : rep.unit());
    else
        rep.set_until(0);
}

void set_repeat(recurring_appointment_c& rep, const editor_fields_t& f)
{
    const int count = f.every_count.empty() ? 1 : field_number(f.every_count);
    // A count below 1 would make a series without a single occurrence.
    rep.set_count(static_cast<std::int16_t>(count >= 1 ? count : 1));
    rep.set_unit(static_cast<std::int16_t>(f.every_unit >= 0 ? f.every_unit : int{UNIT_YEAR}));
    set_end(rep, f);
    if (rep.unit() == UNIT_WEEK) {
        // The start's weekday alone is the plain weekly series.
        const auto own = static_cast<std::uint8_t>(1U << start_weekday(rep.start()));
        const auto mask = static_cast<std::uint8_t>((f.weekdays | own) & 0x7F);
        if (mask != own)
            rep.set_weekdays(mask);
    } else if ((rep.unit() == UNIT_MONTH || rep.unit() == UNIT_YEAR) && f.nth != 0) {
        rep.set_nth_weekday(static_cast<std::int8_t>(f.nth), static_cast<std::uint8_t>(f.nth_weekday));
    }
}

constexpr std::int32_t day_seconds = 86400;

}  // namespace

int field_number(std::string_view text)
{
    // Two bytes rather than two characters: a character beyond ASCII ends
    // the number wherever it stands, so both read the same.
    const std::string first(text.substr(0, 2));
    return std::atoi(first.c_str());
}

editor_fields_t fields_of_date(editor_fields_t fields, std::time_t date)
{
    const std::tm d = local_fields(date);
    fields.day = two_digits(d.tm_mday);
    fields.month = d.tm_mon;
    return fields;
}

editor_fields_t fields_without_selection(editor_fields_t f)
{
    f.editable = true;
    f.hour = "12";
    f.minute = "00";
    f.duration_hours = "01";
    f.duration_minutes = "00";
    f.all_day = false;
    f.days = "01";
    f.alarm = true;
    f.no_notice = false;
    f.notice_hours = "00";
    f.notice_minutes = "30";
    f.summary.clear();
    f.comments.clear();
    f.priority = PRIORITY_MEDIUM;
    f.status = STATUS_OPEN;
    if (f.recurring) {
        f.recurring = false;
        f.repeat_enabled = true;
    }
    f.every_count = "1";
    f.for_count.clear();
    f.weekdays = 0;
    f.nth = 0;
    f.nth_weekday = 0;
    f.year.reset();
    return f;
}

std::optional<std::time_t> start_of_fields(const editor_fields_t& f, std::time_t date)
{
    const std::tm d = local_fields(date);
    std::tm t = d;
    t.tm_year = f.year.value_or(d.tm_year);
    t.tm_mday = field_number(f.day);
    t.tm_mon = f.month >= 0 ? f.month : d.tm_mon;
    t.tm_hour = f.all_day ? 12 : field_number(f.hour);
    t.tm_min = f.all_day ? 0 : field_number(f.minute);
    t.tm_sec = 0;
    // The time typed is read in the offset in force on that day, and the
    // same way whatever was converted before: on the day the clocks go
    // back, a time that occurs twice is its first moment.
    std::time_t start = local_zone::make_time(t);
    // Midnight by way of noon: in a zone whose clocks change at midnight
    // the day begins at 01:00.
    if (f.all_day)
        start = local_day_start(start);
    const std::tm s = local_fields(start);
    // A calendar file holds 1970 to 2037 only.
    if (start < 0 || start > FOREVER || s.tm_year + 1900 > LAST_YEAR)
        return std::nullopt;
    return start;
}

namespace {

const char* const ordinals[] = {"first", "second", "third", "fourth", "fifth"};

}  // namespace

std::string month_choice_text(int nth, int weekday, int mday, int month, bool yearly)
{
    std::string text;
    if (nth == 0) {
        text = formatted("on day %d", mday);
    } else {
        text = "on the ";
        text += nth < 0 || nth > 5 ? "last" : ordinals[nth - 1];
        text += ' ';
        text += day_name(weekday);
    }
    if (yearly) {
        text += " of ";
        text += month_name(month);
    }
    return text;
}

std::vector<editor_month_choice_t> month_choices(std::time_t start, bool yearly)
{
    const std::tm s = local_fields(start);
    const int weekday = monday_index(s.tm_wday);
    std::vector<editor_month_choice_t> choices;
    const auto add = [&](int nth) {
        choices.push_back({nth, nth == 0 ? 0 : weekday, month_choice_text(nth, weekday, s.tm_mday, s.tm_mon, yearly)});
    };
    add(0);
    add((s.tm_mday - 1) / 7 + 1);
    if (s.tm_mday + 7 > days_in_month(start))
        add(-1);
    return choices;
}

editor_fields_t fields_of_record(editor_fields_t f, const appointment_c& app, const text_reader_t& read)
{
    f.editable = !app.is_readonly();
    const std::tm s = local_fields(app.start());
    f.day = two_digits(s.tm_mday);
    f.month = s.tm_mon;
    f.hour = two_digits(s.tm_hour);
    f.minute = two_digits(s.tm_min);
    f.all_day = app.all_day();
    if (f.all_day) {
        // What turning it off gives: an hour at nine.
        f.hour = "09";
        f.minute = "00";
        f.duration_hours = "01";
        f.duration_minutes = "00";
        f.days = two_digits(app.days());
    } else {
        f.duration_hours = two_digits(app.duration() / 3600);
        f.duration_minutes = two_digits((app.duration() % 3600) / 60);
        f.days = "01";
    }
    f.notice_hours = two_digits(app.notice_lead() / 3600);
    f.notice_minutes = two_digits((app.notice_lead() % 3600) / 60);
    f.alarm = app.priority() != PRIORITY_LOW;
    f.no_notice = app.no_notice();
    f.summary = cut_text(read(std::string(app.summary())));
    f.comments = shown_comments(cut_text(stored_comments(shown_comments(read(std::string(app.comments()))))));
    f.priority = app.priority();
    f.status = app.status();

    f.recurring = app.is_recurring();
    // A changed occurrence belongs to its series: it cannot be one itself.
    f.repeat_enabled = !f.recurring && static_cast<const one_time_appointment_c&>(app).replaces() == 0;
    if (f.recurring) {
        const auto& rep = static_cast<const recurring_appointment_c&>(app);
        f.every_count = formatted("%2d", rep.count());
        f.every_unit = rep.unit();
        int n = 0;
        int u = 0;
        rep.get_for(n, u);
        f.for_count = n == FOR_EVER_COUNT ? std::string() : formatted("%2d", n);
        f.for_unit = u;
        f.weekdays = static_cast<std::uint8_t>(rep.weekdays() | (1U << start_weekday(rep.start())));
        f.nth = rep.nth();
        f.nth_weekday = rep.nth() != 0 ? rep.nth_weekday() : 0;
    } else {
        f.weekdays = 0;
        f.nth = 0;
        f.nth_weekday = 0;
    }
    f.year = s.tm_year;
    return f;
}

appointment_c* editor_build_t::record() const
{
    if (one_time)
        return one_time.get();
    return series.get();
}

namespace {

bool same_number(const std::string& a, const std::string& b)
{
    return field_number(a) == field_number(b);
}

// A length or notice lead the fields cannot show (seconds, 100 hours or
// days and more) stays while they say what they said.
void keep_lengths(appointment_c& made, const appointment_c& old, const editor_fields_t& shown, const editor_fields_t& f)
{
    if (same_number(shown.notice_hours, f.notice_hours) && same_number(shown.notice_minutes, f.notice_minutes))
        made.set_notice_lead(old.notice_lead());
    if (made.all_day() != old.all_day() || old.duration() <= 0)
        return;
    const bool same = made.all_day() ? same_number(shown.days, f.days)
                                     : same_number(shown.duration_hours, f.duration_hours) &&
                                           same_number(shown.duration_minutes, f.duration_minutes);
    if (same)
        made.set_duration(old.duration());
}

// An end by a number of occurrences, or one the For fields cannot show
// (none, one on the last occurrence as other calendars write it, more
// units than two digits), stays while they say what they said.
// The end of `was` when its start moves to `start`: by the same local time
// (the end need not be an occurrence: it is often the second before one).
std::time_t moved_end(const recurring_appointment_c& was, std::time_t start)
{
    if (was.until() == FOREVER)
        return FOREVER;
    if (was.unit() == UNIT_MINUTE || was.unit() == UNIT_HOUR)
        return was.until() + (start - was.start());
    local_zone::sync();
    const std::int64_t by = local_zone::to_local(start) - local_zone::to_local(was.start());
    return local_zone::from_local(local_zone::to_local(was.until()) + by);
}

void keep_end(recurring_appointment_c& series, const recurring_appointment_c& was, const editor_fields_t& shown,
              const editor_fields_t& f)
{
    if (!same_number(shown.for_count, f.for_count) || shown.for_unit != f.for_unit)
        return;
    if (was.ends_after() > 0) {
        series.set_ends_after(was.ends_after());
        return;
    }
    recurring_appointment_c from_fields(was);
    set_end(from_fields, shown);
    if (from_fields.until() != was.until())
        series.set_until_value(std::min<std::time_t>(moved_end(was, series.start()), FOREVER));
}

// A change made in the editor is the same appointment: it keeps the
// identity a server knows it by, the occurrence a changed one stands in
// for, and what the fields cannot show: lengths or an end beyond them
// (while they say what they said), and a series' left-out occurrences,
// moved with its start (the caller drops those that no longer fall on it).
void keep_what_the_fields_do_not_show(appointment_c& made, const appointment_c& old, const editor_fields_t& f)
{
    made.set_uid(old.identity());
    const editor_fields_t shown = fields_of_record(f, old, [](const std::string& s) { return s; });
    keep_lengths(made, old, shown, f);
    if (!made.is_recurring() && !old.is_recurring()) {
        const auto& was = static_cast<const one_time_appointment_c&>(old);
        if (was.replaces() != 0)
            static_cast<one_time_appointment_c&>(made).set_replaces(was.replaces());
        return;
    }
    if (!made.is_recurring() || !old.is_recurring())
        return;
    auto& series = static_cast<recurring_appointment_c&>(made);
    const auto& was = static_cast<const recurring_appointment_c&>(old);
    if (!was.exclusions().empty()) {
        // Moved by the old rule; those the new rule does not fall on are
        // the caller's question.
        recurring_appointment_c moved(was);
        moved.set_start(series.start());
        series.set_exclusions(moved.exclusions());
    }
    keep_end(series, was, shown, f);
}

}  // namespace

editor_build_t record_from_fields(const editor_fields_t& f, std::time_t date, const appointment_c* old)
{
    editor_build_t built;
    built.date = date;
    try {
        if (f.recurring)
            built.series = std::make_unique<recurring_appointment_c>(false);
        else
            built.one_time = std::make_unique<one_time_appointment_c>(false);
    } catch (const std::bad_alloc&) {
        built.refusal = editor_refusal::out_of_memory;
        return built;
    }
    appointment_c& made = *built.record();

    const std::optional<std::time_t> start = start_of_fields(f, date);
    if (!start) {
        built.one_time.reset();
        built.series.reset();
        built.refusal = editor_refusal::illegal_start;
        return built;
    }
    made.set_start(*start);
    const std::tm d = local_fields(date);
    const std::tm s = local_fields(*start);
    if (s.tm_mday != d.tm_mday || s.tm_mon != d.tm_mon)
        built.date = *start;

    if (f.all_day) {
        const int days = field_number(f.days);
        made.set_all_day(true);
        made.set_duration((days >= 1 ? days : 1) * day_seconds);
    } else {
        made.set_duration(seconds_of(f.duration_hours, f.duration_minutes));
    }
    made.set_notice_lead(seconds_of(f.notice_hours, f.notice_minutes));
    made.set_no_notice(f.no_notice);
    built.ask_no_summary = f.summary.empty();
    made.set_summary(cut_text(f.summary));
    made.set_comments(cut_text(stored_comments(f.comments)));

    const int old_priority = old ? old->priority() : int{PRIORITY_MEDIUM};
    const int old_status = old ? old->status() : int{STATUS_OPEN};
    made.set_priority(static_cast<std::int16_t>(f.priority >= 0 ? f.priority : old_priority));
    made.set_status(static_cast<std::int16_t>(f.status >= 0 ? f.status : old_status));
    built.ask_open_task = made.status() != STATUS_OPEN && (!old || old->status() == made.status());

    if (built.series)
        set_repeat(*built.series, f);
    if (old)
        keep_what_the_fields_do_not_show(made, *old, f);
    return built;
}

std::time_t occurrence_start(const appointment_c& made, const recurring_appointment_c& series, std::time_t when)
{
    const std::tm to = local_fields(made.start());
    const std::tm from = local_fields(series.start());
    const auto days = static_cast<int>(days_from_civil(to.tm_year, to.tm_mon, to.tm_mday) -
                                       days_from_civil(from.tm_year, from.tm_mon, from.tm_mday));
    if (made.all_day())
        return local_day_start(local_time_on(when, days, 12, 0, 0));
    return local_time_on(when, days, to.tm_hour, to.tm_min, 0);
}

bool falls_on(const recurring_appointment_c& series, std::time_t occurrence)
{
    recurring_appointment_c probe(series);
    probe.set_exclusions({});
    return probe.next_time(occurrence, false) == occurrence;
}

void bring_notice_forward(one_time_appointment_c& one, std::time_t last_notified, std::time_t present)
{
    if (one.no_notice())
        return;  // its lead waits unchanged for the notice to be turned on
    while (one.notice_lead() != 0) {
        const std::time_t notice = one.next_time(last_notified, true);
        if (notice != 0 && notice > present)
            break;
        one.set_notice_lead(one.notice_lead() > lead_step ? one.notice_lead() - lead_step : 0);
    }
}

appointment_c* find_record(const calendar_c& book, std::uint64_t serial)
{
    if (serial == 0)
        return nullptr;
    // Included books may include others: a stack instead of recursion.
    std::vector<const calendar_c*> books{&book};
    while (!books.empty()) {
        const calendar_c* b = books.back();
        books.pop_back();
        for (one_time_appointment_c* r : b->onetime)
            if (r->serial() == serial)
                return r;
        for (recurring_appointment_c* r : b->repeating)
            if (r->serial() == serial)
                return r;
        for (const auto& entry : b->includes.entries())
            if (entry->book)
                books.push_back(entry->book.get());
    }
    return nullptr;
}
