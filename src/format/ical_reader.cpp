/*
 * Reads an iCalendar stream line by line and adds its events and to-dos to the calendar book. Each
 * line is split, checked and counted before libical's parser gets it, and the parser hands back
 * each outermost component once its END is reached. Zones are collected in one VCALENDAR, events
 * and to-dos become records, and other kinds become notes. Only after the whole stream has been
 * read are the records built into entries and added, so a fault on the way adds nothing to the
 * book. Faults go through fail and stop the read; a component with an unreadable line is only left
 * out and noted.
 */
#include "format/ical_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>
#include <iterator>
#include <string_view>

#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "format/calfile.h"
#include "format/ical.h"
#include "format/ical_module.h"
#include "format/ical_build.h"
#include "format/ical_times.h"
#include "format/import.h"
#include "model/calendar.h"
#include "model/local_zone.h"

namespace {

// The properties whose values the import reads: libical's refusal of one
// of them stops the read. Errors in the others only drop that property.
constexpr std::array<std::string_view, 16> READ_PROPERTIES = {
    "DTSTART",       "DTEND",    "DUE",     "DURATION", "RRULE",   "EXRULE", "RDATE",        "EXDATE",
    "RECURRENCE-ID", "PRIORITY", "CREATED", "DTSTAMP",  "TRIGGER", "TZID",   "TZOFFSETFROM", "TZOFFSETTO"};
// Texts the import reads, which may be empty.
constexpr std::array<std::string_view, 5> TEXT_PROPERTIES = {"SUMMARY", "DESCRIPTION", "UID", "STATUS",
                                                             "X-DRAVIX-STATUS"};
// Values shown in messages are cut to this many bytes.
constexpr std::size_t SHOWN_MAX = 60;

bool is_one_of(std::string_view name, const auto& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The result is a view into s and must not outlive its text. A CR is dropped only at the end,
// where a CR LF line leaves it.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A content line's name (upper case) and value, split where libical
// splits them: the name ends at the first ';' or ':' outside quotes, the
// value begins after the first such ':'.
struct content_line_t {
    std::string name;
    // Points into the line given to split_line, so it is valid only while that buffer is; name is
    // a copy.
    std::string_view value;
    // Tells "SUMMARY:" (true, with an empty value) from "SUMMARY" (false), which is no content
    // line.
    bool has_value_part = false;
};

content_line_t split_line(std::string_view line)
{
    content_line_t c;
    bool quoted = false;
    std::size_t name_end = std::string_view::npos;
    // In DTSTART;TZID="a:b":20240101T090000 the name ends at the ';', the quoted ':' is passed
    // over, and the value begins after the second ':'. A quote that is never closed hides every
    // later ':', so the line then has no value part.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '"') {
            quoted = !quoted;
        } else if (!quoted && (ch == ';' || ch == ':')) {
            if (name_end == std::string_view::npos)
                name_end = i;
            if (ch == ':') {
                c.value = line.substr(i + 1);
                c.has_value_part = true;
                break;
            }
        }
    }
    // Without a separator name_end is still npos, and the whole line becomes the name.
    c.name = upper(trimmed(line.substr(0, std::min(name_end, line.size()))));
    return c;
}

// Text from the file as a message may show it: printable ASCII, the rest
// as '?', cut.
std::string shown(std::string_view text)
{
    std::string s;
    for (const char ch : text.substr(0, SHOWN_MAX))
        s += ch >= ' ' && ch <= '~' ? ch : '?';
    if (text.size() > SHOWN_MAX)
        s += "...";
    return s;
}

std::string why_refused(const content_line_t& c, std::string_view line)
{
    if (!c.has_value_part)
        return "This is not an iCalendar content line: " + shown(line);
    if (trimmed(c.value).empty())
        return c.name + " has no value.";
    return "The value of " + c.name + " cannot be read: " + shown(c.value);
}

// A zone's rules libical expands into every change up to the years it is
// asked about: only yearly rules with few changes a year are taken, so that
// no file makes it list millions.
bool is_modest_zone_rule(const std::string& text)
{
    const ical_rule_c rule(text);
    const icalrecurrencetype& r = rule.rule();
    // libical marks the end of a BY list with ICAL_RECURRENCE_ARRAY_MAX; in the first place it
    // means that the list is absent. Lists by second, minute, hour, day of the year and week
    // number must all be absent.
    if (!rule.ok() || r.freq != ICAL_YEARLY_RECURRENCE || r.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        r.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX || r.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX ||
        r.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX || r.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    // An absent list counts as 1 so that it does not make the product 0. The size is tested first
    // because a full list may have no end mark.
    const auto count = [](const short* list, std::size_t size) {
        std::size_t n = 0;
        while (n < size && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
            ++n;
        return std::max<std::size_t>(n, 1);
    };
    // The product bounds the changes in a year by these lists. Last Sunday in March is 1 * 1 * 1 =
    // 1; 12 months with 5 days each give 60 and pass, with 6 days they give 72 and are refused.
    return count(r.by_month, ICAL_BY_MONTH_SIZE) * count(r.by_day, ICAL_BY_DAY_SIZE) *
               count(r.by_month_day, ICAL_BY_MONTHDAY_SIZE) <=
           64;
}

// Expansions end five years after the import, and no later than the last
// year the calendar holds.
std::time_t expansion_horizon()
{
    const std::time_t t = now();
    std::tm f{};
    localtime_r(&t, &f);
    f.tm_year += ICAL_HORIZON_YEARS;
    // -1 leaves it to the conversion whether daylight saving time holds on that date, as today's
    // setting may be wrong for it.
    f.tm_isdst = -1;
    std::tm last{};
    last.tm_year = LAST_YEAR - 1900;
    last.tm_mon = 11;
    last.tm_mday = 31;
    last.tm_hour = 23;
    last.tm_min = 59;
    last.tm_sec = 59;
    last.tm_isdst = -1;
    const std::time_t end = local_zone::make_time(last);
    const std::time_t ahead = local_zone::make_time(f);
    // A negative ahead is taken as a date that could not be converted, and the calendar's last
    // moment is used instead.
    return ahead < 0 || ahead > end ? end : ahead;
}

}  // namespace

// Either libical object may be null when memory runs out; run tests both before it uses them.
ical_reader_c::ical_reader_c(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
    : source_(in, first_line, ICAL_MAX_BYTES, ICAL_MAX_LINE_BYTES),
      book_(book),
      state_(state),
      parser_(icalparser_new()),
      zones_(icalcomponent_new_vcalendar())
{
}

// Returns false in every case so that a caller can report and stop in one statement. The line is
// at least 1 because run returns it as the result, where 0 means success.
bool ical_reader_c::fail(int line, std::string why)
{
    failed_line_ = std::max(line, 1);
    state_.reader_detail = std::move(why);
    return false;
}

int ical_reader_c::run()
{
    // Both are set before anything can fail, so a detail left from an earlier read does not show
    // up with this one.
    state_.from_ical = true;
    state_.reader_detail.clear();
    if (!parser_ || !zones_) {
        fail(1, "Out of memory.");
        return failed_line_;
    }
    if (!read_lines() || !add_to_book())
        return failed_line_;
    return 0;
}

bool ical_reader_c::read_lines()
{
    bool seen_calendar = false;
    for (;;) {
        // A null line means the end of the stream or a stop by the source; which of the two is
        // asked after the loop.
        ical_buffer_ptr line = source_.next_line(parser_.get());
        if (!line)
            break;
        const int n = source_.line();
        const std::string_view text(line.get());
        if (trimmed(text).empty())
            continue;
        if (!in_calendar_) {
            const content_line_t c = split_line(text);
            // The calendar's BEGIN and END are not passed to libical. The parser therefore sees
            // each zone or event as an outermost component and gives it back as soon as it ends,
            // instead of holding the whole file.
            if (c.name == "BEGIN" && upper(trimmed(c.value)) == "VCALENDAR") {
                in_calendar_ = seen_calendar = true;
                continue;
            }
            if (!seen_calendar)
                return fail(n, "The file does not begin with BEGIN:VCALENDAR.");
            // After a whole calendar, another one is read too, and a line that
            // is no content line is skipped; a property or a component
            // outside any calendar is a fault.
            if (c.has_value_part)
                return fail(n, "There is more after END:VCALENDAR: " + shown(text));
            skip_line(n);
            continue;
        }
        if (!take_line(line.get(), n))
            return false;
    }
    // Asked before the tests for open components: a read that was cut short also leaves them open,
    // and the message should name the real cause.
    switch (source_.stopped()) {
    case ical_source_c::stop_t::none: break;
    case ical_source_c::stop_t::too_large:
        return fail(source_.stop_line(), "The file is larger than " + std::to_string(ICAL_MAX_BYTES >> 20) +
                                             " MiB, more than an import reads.");
    case ical_source_c::stop_t::line_too_long:
        return fail(source_.stop_line(), "The line is longer than " + std::to_string(ICAL_MAX_LINE_BYTES) + " bytes.");
    case ical_source_c::stop_t::nul_byte:
        return fail(source_.stop_line(), "The line holds a NUL byte: this is no iCalendar text.");
    case ical_source_c::stop_t::read_error: return fail(source_.stop_line(), "The file cannot be read.");
    }
    const int end = source_.last_line();
    // An open component is reported before the open calendar around it, as its BEGIN is the more
    // useful place to look.
    if (!open_.empty())
        return fail(end, "The file ends inside " + open_.back().first + " (BEGIN at line " +
                             std::to_string(open_.back().second) + ").");
    if (in_calendar_)
        return fail(end, "The file ends without END:VCALENDAR.");
    return true;
}

// line is not const because libical's parser takes a writable buffer. Returns false only after
// fail has been called, here or in a method called from here.
bool ical_reader_c::take_line(char* line, int n)
{
    const content_line_t c = split_line(line);
    const bool begins = c.name == "BEGIN", ends = c.name == "END";
    const std::string kind = begins || ends ? upper(trimmed(c.value)) : std::string();
    if (open_.empty()) {
        // The calendar's own properties and its end stay here.
        if (ends && kind == "VCALENDAR") {
            in_calendar_ = false;
            return true;
        }
        if (ends)
            return fail(n, "END:" + shown(kind) + " closes nothing.");
        if (c.name == "VERSION" && trimmed(c.value) != "2.0")
            return fail(n, "This is a file of VERSION " + shown(trimmed(c.value)) + ": only iCalendar 2.0 is read.");
        // Properties of the calendar itself are dropped without being parsed or counted. A BEGIN
        // goes on to the code below.
        if (!begins) {
            if (!c.has_value_part)
                skip_line(n);
            return true;
        }
    }
    if (begins) {
        if (kind.empty())
            return fail(n, "BEGIN has no value.");
        // Tested before the push, so exactly ICAL_MAX_DEPTH components may be open at once.
        if (static_cast<int>(open_.size()) >= ICAL_MAX_DEPTH)
            return fail(n, "Components are nested more than " + std::to_string(ICAL_MAX_DEPTH) + " deep.");
        // Not reset between calendars or components: the limit holds for the whole stream, nested
        // components included.
        if (++components_ > ICAL_MAX_COMPONENTS)
            return fail(n, "The file holds more than " + std::to_string(ICAL_MAX_COMPONENTS) + " components.");
        open_.emplace_back(kind, n);
        // These two belong to one outermost component, so they start afresh with it and not with
        // an alarm inside an event.
        if (open_.size() == 1) {
            time_lines_.clear();
            properties_ = 0;
        }
    } else if (ends && kind != open_.back().first) {
        // A misspelt END (END:VEVNT) ends the component it stands in, which
        // is then left out; one that closes an outer component while an
        // inner one is open is a real fault.
        const bool closes_outer = std::any_of(open_.begin(), open_.end(),
                                              [&](const auto& o) { return o.first == kind; });
        // END:VCALENDAR is tested by itself because the calendar is not in open_ and closes_outer
        // cannot find it.
        if (closes_outer || kind.empty() || kind == "VCALENDAR")
            return fail(n, "END:" + shown(kind) + " where END:" + open_.back().first + " is due (BEGIN at line " +
                               std::to_string(open_.back().second) + ").");
        // Marks the component as damaged before it is closed, so take_end leaves it out.
        skip_line(n);
        // libical gets the END that was due. Without it the parser would still be inside the
        // component that open_ has closed, and the next one would be nested in it.
        std::string mended = "END:" + open_.back().first;
        return take_end(ical_component_ptr(icalparser_add_line(parser_.get(), mended.data())));
    }
    if (!begins && !ends && !c.has_value_part) {
        // Not given to libical: the component it stands in is left out.
        skip_line(n);
        return true;
    }

    if (!begins && !ends) {
        // Every comma may start another value of which libical makes a
        // property: counted before libical holds them.
        properties_ += 1 + std::count(c.value.begin(), c.value.end(), ',');
        // Commas in plain text count too, so this is an upper bound: RDATE with three values adds
        // 3, and the SUMMARY "a, b" adds 2. Properties of nested components go into the same sum.
        if (properties_ > ICAL_MAX_PROPERTIES)
            return fail(n, "The " + shown(open_.front().first) + " that begins at line " +
                               std::to_string(open_.front().second) + " holds more than " +
                               std::to_string(ICAL_MAX_PROPERTIES) + " properties and values.");
    }
    // Remembers where each time value stands, for check_times to name the line. That method looks
    // only at the component's own properties, hence the depth of 1; an entry from an alarm would
    // shift its count.
    if (open_.size() == 1 && !begins && !ends) {
        const icalproperty_kind kind_of_line = icalproperty_string_to_kind(c.name.c_str());
        if (holds_times(kind_of_line)) {
            const bool listed = kind_of_line == ICAL_RDATE_PROPERTY || kind_of_line == ICAL_EXDATE_PROPERTY;
            const auto values = listed ? 1 + std::count(c.value.begin(), c.value.end(), ',') : 1;
            for (long i = 0; i < values; ++i)
                time_lines_.emplace_back(c.name, n);
        }
    }
    ical_component_ptr done(icalparser_add_line(parser_.get(), line));
    if (icalparser_get_state(parser_.get()) == ICALPARSER_ERROR && !begins && !ends) {
        // A refused time or rule stops the read even when it is empty; a refused text does so only
        // when it has content.
        const bool read = is_one_of(c.name, READ_PROPERTIES) ||
                          (is_one_of(c.name, TEXT_PROPERTIES) && !trimmed(c.value).empty());
        if (read)
            return fail(n, why_refused(c, line));
    }
    // Only an END can complete a component, so for other lines done is not looked at.
    return !ends || take_end(std::move(done));
}

// The end of the innermost open component; done is what libical gave back.
bool ical_reader_c::take_end(ical_component_ptr done)
{
    // A copy, not a reference: the element is gone after pop_back, but its kind and line are
    // needed below.
    const auto [kind, begun] = open_.back();
    open_.pop_back();
    // A nested component stays inside its parent in libical. Damage found in it also stays
    // recorded and makes the outermost component be left out.
    if (!open_.empty())
        return true;
    const int bad = damaged_line_;
    // Cleared here so that the damage does not carry over to the next component.
    damaged_line_ = 0;
    if (bad == 0)
        return !done || take_component(std::move(done), begun);
    const char* summary = done ? icalcomponent_get_summary(done.get()) : nullptr;
    const std::string what = kind == "VEVENT" ? "event" : kind == "VTODO" ? "to-do" : shown(kind);
    add_note(begun,
             not_imported_note(what, summary ? summary : "", begun, "line " + std::to_string(bad) + " cannot be read"));
    return true;
}

void ical_reader_c::add_note(int line, std::string text)
{
    // Past the limit only the count goes on, so memory stays bounded and the total reported is
    // still right.
    if (notes_.size() < import_notes_kept)
        notes_.emplace_back(line, std::move(text));
    ++notes_count_;
}

void ical_reader_c::skip_line(int n)
{
    add_note(n, "1 line skipped at line " + std::to_string(n) + ": not an iCalendar content line.");
    // The first bad line is kept, as the note names just one. Outside a component there is nothing
    // to leave out, and the note about the line is all.
    if (!open_.empty() && damaged_line_ == 0)
        damaged_line_ = n;
}

// Looks through the RRULEs of the zone's parts, its standard and daylight times. It must pass
// before the zone joins zones_, which is what the expansion works from.
bool ical_reader_c::check_zone(icalcomponent* zone, int line)
{
    for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            const ical_buffer_ptr text(icalproperty_get_value_as_string_r(p));
            if (!text || !is_modest_zone_rule(text.get()))
                return fail(line, "The VTIMEZONE has a rule that is not a yearly change of clocks: " +
                                      shown(text ? text.get() : ""));
        }
    }
    return true;
}

bool ical_reader_c::check_times(icalcomponent* event, int line)
{
    // A count for each name, since properties of different names are mixed while the index must
    // run within one name.
    std::vector<std::pair<std::string, int>> seen;  // name, how many of it so far
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY)) {
        if (!holds_times(icalproperty_isa(p)))
            continue;
        const std::string name = icalproperty_kind_to_string(icalproperty_isa(p));
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == name; });
        if (it == seen.end())
            it = seen.insert(seen.end(), {name, 0});
        // Counted before the value is tested, so good values move the index on as well.
        const int index = it->second++;
        if (has_real_times(p))
            continue;
        // The line of the index-th value of that name.
        int at = line, k = 0;
        for (const auto& [n, l] : time_lines_)
            if (n == name && k++ == index) {
                at = l;
                break;
            }
        const ical_buffer_ptr text(icalproperty_get_value_as_string_r(p));
        return fail(at, "The value of " + name + " is no real date and time: " + shown(text ? text.get() : ""));
    }
    return true;
}

bool ical_reader_c::take_component(ical_component_ptr c, int line)
{
    switch (icalcomponent_isa(c.get())) {
    case ICAL_VTIMEZONE_COMPONENT:
        if (++zones_read_ > ICAL_MAX_ZONES)
            return fail(line, "The file holds more than " + std::to_string(ICAL_MAX_ZONES) + " VTIMEZONEs.");
        if (!check_zone(c.get(), line))
            return false;
        // release hands the zone over to zones_, which frees it; c must not be used afterwards.
        icalcomponent_add_component(zones_.get(), c.release());
        return true;
    case ICAL_VEVENT_COMPONENT:
    case ICAL_VTODO_COMPONENT:
        if (!check_times(c.get(), line))
            return false;
        // zone_names_ is shared by all events and gathers the zones they name, which add_to_book
        // needs for the times.
        events_.push_back(take_event(c.get(), line, zone_names_));
        if (is_timeless(events_.back())) {
            // Kept, it would hold its texts to the end of the file for a note.
            const ical_event_t& e = events_.back();
            add_note(line, not_imported_note(e.todo ? "to-do" : "event", e.summary, line, timeless_reason(e)));
            events_.pop_back();
        }
        // Names used in events are limited apart from the VTIMEZONEs, as an event can name a zone
        // the file does not define.
        if (zone_names_.names().size() > static_cast<std::size_t>(ICAL_MAX_ZONES))
            return fail(line, "The file names more than " + std::to_string(ICAL_MAX_ZONES) + " time zones (TZID).");
        return true;
    default: {
        const char* kind = icalcomponent_kind_to_string(icalcomponent_isa(c.get()));
        add_note(line, not_imported_note(kind && *kind ? kind : "component", "", line, "it is no event or to-do"));
        return true;
    }
    }
}

bool ical_reader_c::add_to_book()
{
    // Made only now, when all zones have been read, so a VTIMEZONE may also stand after the events
    // that use it.
    ical_times_c times(zones_.get(), zone_names_.names());
    ical_builder_c builder(times, expansion_horizon());
    builder.build(events_);
    events_.clear();

    // Counted before the lists are handed to the book. With 10 entries made, 7 of them added and 2
    // events cancelled, ignored is 2 + 10 - 7 = 5.
    const long made = static_cast<long>(builder.onetime.size() + builder.repeating.size());
    long added = static_cast<long>(book_.onetime.add_new(builder.onetime));
    added += static_cast<long>(book_.repeating.add_new(builder.repeating));
    const long ignored = builder.cancelled + made - added;
    // The state's counters have 32 bits; a larger count stops at the maximum instead of wrapping
    // round.
    const auto count32 = [](long n) { return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n); };
    state_.added_count = count32(added);
    state_.ignored_count = count32(ignored);
    state_.expanded_count = count32(builder.expanded);
    // Each list holds its first notes in the order of their lines: together
    // they hold the first of all.
    notes_.insert(notes_.end(), std::make_move_iterator(builder.notes.begin()),
                  std::make_move_iterator(builder.notes.end()));
    // Stable, so for the same line the reader's notes stay ahead of the builder's.
    std::stable_sort(notes_.begin(), notes_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Counts the notes that were not kept as well, so it can be larger than the list below.
    state_.not_imported_count = count32(notes_count_ + builder.note_count);
    for (std::size_t i = 0; i < notes_.size() && i < import_notes_kept; ++i)
        state_.not_imported.push_back(std::move(notes_[i].second));
    return true;
}

int ical_module_read(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
{
    // Declared before the reader and so destroyed after it, when the reader's libical objects are
    // already freed.
    const ical_session_t session;
    ical_reader_c reader(in, first_line, book, state);
    return reader.run();
}
