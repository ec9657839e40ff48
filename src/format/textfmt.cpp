#include "format/textfmt.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <string_view>
#include <vector>

#include "datetime/calendar_days.h"
#include "datetime/date_parser.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "model/local_zone.h"

const char* const TEXT_CALENDAR_HEADER = "Dravix 1.00 Appointment Calendar";

namespace {

constexpr std::string_view TITLE_PREFIX = "Book title: ";
constexpr std::string_view NOTIFIED_PREFIX = "Last notified: ";
constexpr std::string_view INCLUDES_HEADER = "Included appointment books:";
constexpr std::string_view ONETIME_HEADER = "One-time appointments:";
constexpr std::string_view REPEATING_HEADER = "Recurring appointments:";

const char* const priority_words[] = {"HIGH", "MEDIUM", "LOW"};
const char* const status_words[] = {"OPEN", "IN PROGRESS", "CLOSED", "CANCELLED"};
const char* const unit_words[] = {"minute", "hour", "day", "week", "month", "year"};

std::tm local_tm(std::time_t t)
{
    std::tm f{};
    if (!localtime_r(&t, &f))
        f = std::tm{};
    return f;
}

std::int16_t to_int16(long v)
{
    if (v > std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    if (v < std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(v);
}

void put_two(char* at, unsigned v)
{
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
}

// "YYYY/MM/DD " of a local day number into date (32 bytes); its length. A
// year outside 1000-9999 takes the digits it has.
constexpr std::size_t DATE_ROOM = 32;
std::size_t put_date(char* date, std::int64_t day)
{
    std::int64_t year = 0;
    int month0 = 0, mday = 0;
    civil_from_days(day, year, month0, mday);
    if (year < 1000 || year > 9999) {
        const int n = std::snprintf(date, DATE_ROOM, "%lld/%02d/%02d ", static_cast<long long>(year), month0 + 1, mday);
        return n > 0 ? std::min(static_cast<std::size_t>(n), DATE_ROOM - 1) : 0;
    }
    const auto y = static_cast<unsigned>(year);
    put_two(date, y / 100);
    put_two(date + 2, y % 100);
    date[4] = '/';
    put_two(date + 5, static_cast<unsigned>(month0 + 1));
    date[7] = '/';
    put_two(date + 8, static_cast<unsigned>(mday));
    date[10] = ' ';
    return 11;
}

// "HH:MM:SS" of a second of the day (0-86399) into at (8 bytes).
void put_time_of_day(char* at, unsigned second)
{
    put_two(at, second / 3600);
    at[2] = ':';
    put_two(at + 3, second / 60 % 60);
    at[5] = ':';
    put_two(at + 6, second % 60);
}

// Appends the time form of t once the zone is known to be current: the
// zone's table of offsets is much faster than localtime_r, and a text of many
// records holds two moments a line.
void append_time(std::string& line, std::time_t t)
{
    const std::int64_t local = local_zone::to_local(t);
    const std::int64_t day = floor_div(local, SECS_PER_DAY);
    char buf[DATE_ROOM + 8];
    const std::size_t n = put_date(buf, day);
    put_time_of_day(buf + n, static_cast<unsigned>(local - day * SECS_PER_DAY));
    line.append(buf, n + 8);
}

// ---------------------------------------------------------------------------
// Writing

void append_number(std::string& line, long v)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    line.append(buf, static_cast<std::size_t>(end - buf));
}

template <std::size_t N>
void append_word(std::string& line, std::int16_t v, const char* const (&words)[N])
{
    if (v >= 0 && static_cast<std::size_t>(v) < N)
        line += words[v];
    else
        append_number(line, v);
}

// A text field of a record line. The TAB is the field separator and cannot
// be held inside a field, so it is written as a blank.
void append_text(std::string& line, std::string_view text)
{
    const std::size_t from = line.size();
    line += text;
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(from), line.end(), '\t', ' ');
}

void append_base(std::string& line, const appointment_c& r)
{
    append_time(line, r.created());
    line += '\t';
    append_time(line, r.start());
    line += '\t';
    append_number(line, plain_duration(r));
    line += '\t';
    append_number(line, r.notice_lead());
    line += '\t';
    append_text(line, r.summary());
    line += '\t';
    append_text(line, r.comments());
    line += '\t';
    append_word(line, r.priority(), priority_words);
    line += '\t';
    append_word(line, r.status(), status_words);
}

void append_record(std::string& line, const one_time_appointment_c& r)
{
    append_base(line, r);
}

void append_record(std::string& line, const recurring_appointment_c& r)
{
    append_base(line, r);
    line += '\t';
    append_time(line, r.until());
    line += '\t';
    append_number(line, r.count());
    line += '\t';
    append_word(line, r.unit(), unit_words);
}

// ---------------------------------------------------------------------------
// Reading

// Physical lines with their number; a trailing CR is not part of a line.
class line_reader {
public:
    explicit line_reader(std::istream& in) : in_(in) {}

    bool next(std::string& line)
    {
        if (!std::getline(in_, line))
            return false;
        ++number_;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    // Number of the last line read.
    long number() const { return number_; }

private:
    std::istream& in_;
    long number_ = 0;
};

// Fields of a record line taken one by one in the manner of strtok: TABs
// before a field are skipped, so a run of TABs counts as one separator.
class field_reader {
public:
    explicit field_reader(const std::string& line) : line_(line) {}

    // The next field; false when the line has none left. ended_by_tab tells
    // whether a TAB follows it.
    bool next(std::string_view& field, bool* ended_by_tab = nullptr)
    {
        while (pos_ < line_.size() && line_[pos_] == '\t')
            ++pos_;
        if (pos_ >= line_.size())
            return false;
        const std::size_t end = std::min(line_.find('\t', pos_), line_.size());
        field = std::string_view(line_).substr(pos_, end - pos_);
        if (ended_by_tab)
            *ended_by_tab = end < line_.size();
        pos_ = end < line_.size() ? end + 1 : end;
        return true;
    }
    std::size_t pos() const { return pos_; }
    void reset(std::size_t pos) { pos_ = pos; }

private:
    const std::string& line_;
    std::size_t pos_ = 0;
};

// Leading blanks, a sign and digits, as atol reads them; 0 without digits.
// The value saturates at the limits of a 32-bit number.
std::int32_t decimal(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > std::int64_t{1} << 32)
            v = std::int64_t{1} << 32;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// A whole field that is a decimal number of 16 bits (how a value without a
// word is written).
bool number16(std::string_view s, std::int16_t& v)
{
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    if (i == s.size() || s.size() - i > 6)
        return false;
    long n = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        n = n * 10 + (s[i] - '0');
    }
    if (s[0] == '-')
        n = -n;
    if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
        return false;
    v = static_cast<std::int16_t>(n);
    return true;
}

// The value of a word of a table: its index, or the number it is; `other`
// for anything else.
template <std::size_t N>
bool word_value(std::string_view field, const char* const (&words)[N], std::int16_t& v)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (field == words[i]) {
            v = static_cast<std::int16_t>(i);
            return true;
        }
    }
    return number16(field, v);
}

// A moment in the written time form, through the date parser.
bool read_moment(std::string_view field, std::time_t& when)
{
    const std::string text(field);
    const char* rest = nullptr;
    return parse_date(text.c_str(), when, rest) == 0;
}

// A moment in exactly the written time form, "YYYY/MM/DD HH:MM:SS" in local
// time, up to FOREVER. The date parser stops at the end of 2037, but the end
// of a series may lie in January 2038.
bool read_written_moment(std::string_view field, std::time_t& when)
{
    if (field.size() != 19 || field[4] != '/' || field[7] != '/' || field[10] != ' ' || field[13] != ':' ||
        field[16] != ':')
        return false;
    const auto digits = [field](std::size_t at, std::size_t n, int& v) {
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (field[i] < '0' || field[i] > '9')
                return false;
            v = v * 10 + (field[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    f.tm_isdst = -1;
    f.tm_wday = -1;  // stays -1 only when mktime fails (-1 is also a moment)
    const std::time_t t = std::mktime(&f);
    if (f.tm_wday < 0 || t > FOREVER || t < std::numeric_limits<std::int32_t>::min())
        return false;
    when = t;
    return true;
}

// The text reader's state: where it is, and the message of a failure.
struct text_reader {
    line_reader lines;
    calendar_c& book;
    std::string line;

    // Fails with "Illegal line " + the number of the current line, or of
    // the next one when it could not be read.
    bool illegal(bool line_missing = false)
    {
        failed_line = lines.number() + (line_missing ? 1 : 0);
        book.set_error_text("Illegal line " + std::to_string(failed_line));
        return false;
    }
    bool cannot_read()
    {
        failed_line = lines.number() + 1;
        book.set_error_text("Cannot read line " + std::to_string(failed_line));
        return false;
    }

    const include_scope_t& scope;  // of the included books the text names
    long failed_line = 0;
    text_counts_t counts;  // records added and ignored so far, both sections
};

bool starts_with(const std::string& line, std::string_view prefix)
{
    return std::string_view(line).substr(0, prefix.size()) == prefix;
}

// The fields of a record that both kinds share, from the line that starts
// it; reads continuation lines of the comments. Leaves `fields` after the
// TAB that ends the comments.
bool read_base_fields(text_reader& rd, field_reader& fields, appointment_c& r)
{
    std::string_view f[5];
    bool tab_after_summary = false;
    for (int i = 0; i < 5; ++i) {
        if (!fields.next(f[i], i == 4 ? &tab_after_summary : nullptr))
            return rd.illegal();
    }
    // The comments begin after the TAB that ends the summary; a line that
    // ends with the summary has none to begin.
    if (!tab_after_summary)
        return rd.illegal();
    std::time_t start = 0;
    if (!read_moment(f[1], start))
        return rd.illegal();
    r.set_start(start);
    r.set_duration(decimal(f[2]));
    r.set_notice_lead(decimal(f[3]));
    // Texts are held as the calendar file stores them, so that a saved and
    // imported again appointment is found equal.
    r.set_summary(cut_text(std::string(f[4])));

    std::string comments;
    std::size_t from = fields.pos();
    for (;;) {
        const std::size_t tab = rd.line.find('\t', from);
        if (tab != std::string::npos) {
            comments.append(rd.line, from, tab - from);
            fields.reset(tab + 1);
            break;
        }
        comments.append(rd.line, from, std::string::npos);
        comments += "\r\n";
        if (!rd.lines.next(rd.line))
            return rd.illegal(true);
        from = 0;
        fields.reset(0);
    }
    r.set_comments(cut_text(comments));

    std::string_view priority, status;
    if (!fields.next(priority) || !fields.next(status))
        return rd.illegal();
    // A word that is neither a known word nor a number gives 2.
    std::int16_t v = 0;
    r.set_priority(word_value(priority, priority_words, v) ? v : std::int16_t{PRIORITY_LOW});
    r.set_status(word_value(status, status_words, v) ? v : std::int16_t{STATUS_CLOSED});
    return true;
}

bool read_record(text_reader& rd, field_reader& fields, one_time_appointment_c& r)
{
    return read_base_fields(rd, fields, r);
}

bool read_record(text_reader& rd, field_reader& fields, recurring_appointment_c& r)
{
    if (!read_base_fields(rd, fields, r))
        return false;
    std::string_view until, count, unit;
    if (!fields.next(until) || !fields.next(count) || !fields.next(unit))
        return rd.illegal();
    // The end of a series without end is beyond what the parser reads, and
    // so is an end early in 2038.
    std::time_t end = FOREVER;
    if (until != text_time(FOREVER) && !read_moment(until, end) && !read_written_moment(until, end))
        return rd.illegal();
    std::int16_t u = 0;
    if (!word_value(unit, unit_words, u))
        return rd.illegal();
    r.set_until_value(end);
    r.set_count(to_int16(decimal(count)));
    r.set_unit(u);
    return true;
}

// Puts the records of a section into list, as if each had been put there in
// the order read: a record equal to one in the list or to one read before it
// is destroyed and counted as ignored. Sorted first, so that a text that is
// not in order costs no more than one that is.
template <class T, class L>
void add_records(text_reader& rd, L& list, std::vector<std::unique_ptr<T>>& batch, long& added, long& ignored)
{
    // Equal records (is_equal) sit side by side in this order, the first read
    // first.
    std::vector<std::size_t> order(batch.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto by_key = [&batch](std::size_t i, std::size_t j) { return equal_key_less(*batch[i], *batch[j]); };
    if (!std::is_sorted(order.begin(), order.end(), by_key))
        std::stable_sort(order.begin(), order.end(), by_key);
    std::vector<std::unique_ptr<T>> kept;
    kept.reserve(batch.size());
    const T* previous = nullptr;
    for (const std::size_t i : order) {
        auto& r = batch[i];
        const bool same = previous && is_equal(*previous, *r);
        previous = r.get();
        if (same || list.contains(*r))
            continue;  // destroyed with the batch
        kept.push_back(std::move(r));
    }
    // What is left in batch is ignored.
    ignored += static_cast<long>(batch.size() - kept.size());
    rd.counts.ignored += static_cast<long>(batch.size() - kept.size());
    batch.clear();

    const long taken = static_cast<long>(list.add_all(kept));
    added += taken;
    rd.counts.added += taken;
}

// Reads the records of a list's section up to the empty line that ends it.
// The last section may also end with the input: a text whose final empty
// line an editor took away is still whole. What was read before a failure
// is put into the list all the same.
template <class T, class L>
bool read_record_section(text_reader& rd, L& list, std::string_view header, text_section_t& section, bool last)
{
    const long first = rd.lines.number() + 1;
    section = text_section_t{};
    long added = 0, ignored = 0;
    std::vector<std::unique_ptr<T>> batch;
    const auto fail = [&](bool line_missing) {
        rd.illegal(line_missing);
        add_records(rd, list, batch, added, ignored);
        section.lines = to_int16(-(rd.failed_line - first + 1));
        return false;
    };
    if (!rd.lines.next(rd.line))
        return fail(true);
    if (!starts_with(rd.line, header))
        return fail(false);
    try {
        for (;;) {
            if (!rd.lines.next(rd.line)) {
                if (last)
                    break;
                return fail(true);
            }
            if (rd.line.empty())
                break;
            auto r = std::make_unique<T>(false);
            field_reader fields(rd.line);
            if (!read_record(rd, fields, *r)) {
                add_records(rd, list, batch, added, ignored);
                section.lines = to_int16(-(rd.failed_line - first + 1));
                return false;  // the record is destroyed with r
            }
            batch.push_back(std::move(r));
        }
    } catch (const std::bad_alloc&) {
        add_records(rd, list, batch, added, ignored);
        throw;
    }
    add_records(rd, list, batch, added, ignored);
    section.lines = to_int16(rd.lines.number() - first + 1);
    section.added = to_int16(added);
    section.ignored = to_int16(ignored);
    return true;
}

bool read_include_section(text_reader& rd)
{
    included_calendars_c& includes = rd.book.includes;
    const long first = rd.lines.number() + 1;
    const auto fail = [&](bool line_missing) {
        rd.illegal(line_missing);
        rd.counts.includes.lines = to_int16(-(rd.failed_line - first + 1));
        return false;
    };
    if (!rd.lines.next(rd.line))
        return fail(true);
    if (!starts_with(rd.line, INCLUDES_HEADER))
        return fail(false);
    // A file included already, under this name or another spelling of it,
    // would show its appointments twice.
    std::vector<calendar_file_id_t> files;
    calendar_file_id_t id;
    for (const auto& e : includes.entries())
        if (included_file_id(e->name, id))
            files.push_back(id);
    for (;;) {
        if (!rd.lines.next(rd.line))
            return fail(true);
        if (rd.line.empty())
            break;
        if (includes.find(rd.line))
            continue;
        const bool found = included_file_id(rd.line, id);
        if (found && std::find(files.begin(), files.end(), id) != files.end())
            continue;
        auto included = std::make_unique<calendar_c>(true);
        if (read_included_book(rd.line, *included) != 0) {
            fail(false);
            // Included, it would make a calendar that its next read refuses.
            if (rd.scope.led_back())
                rd.book.set_error_text("Calendar includes itself.\n" + rd.book.error_text());
            return false;
        }
        includes.put_front(rd.line, std::move(included));
        if (found)
            files.push_back(id);
    }
    rd.counts.includes.lines = to_int16(rd.lines.number() - first + 1);
    return true;
}

bool read_all_text(text_reader& rd)
{
    calendar_c& book = rd.book;
    if (!rd.lines.next(rd.line))
        return rd.cannot_read();
    if (rd.line != TEXT_CALENDAR_HEADER)
        return rd.illegal();
    if (!rd.lines.next(rd.line))
        return rd.cannot_read();
    if (!starts_with(rd.line, TITLE_PREFIX))
        return rd.illegal();
    book.title = cut_text(rd.line.substr(TITLE_PREFIX.size()));
    if (!rd.lines.next(rd.line))
        return rd.cannot_read();
    if (!starts_with(rd.line, NOTIFIED_PREFIX))
        return rd.illegal();
    if (!rd.lines.next(rd.line))
        return rd.cannot_read();
    if (!rd.line.empty())
        return rd.illegal();

    if (!read_include_section(rd))
        return false;
    if (!read_record_section<one_time_appointment_c>(rd, book.onetime, ONETIME_HEADER, rd.counts.onetime, false))
        return false;
    if (!read_record_section<recurring_appointment_c>(rd, book.repeating, REPEATING_HEADER, rd.counts.repeating, true))
        return false;
    std::string ignored;
    rd.lines.next(ignored);
    return true;
}

}  // namespace

std::string text_time(std::time_t t)
{
    local_zone::sync();
    std::string s;
    append_time(s, t);
    return s;
}

void append_text_time(std::string& line, std::time_t t)
{
    local_zone::sync();
    append_time(line, t);
}

text_time_writer::text_time_writer() : day_(std::numeric_limits<std::int64_t>::min()), date_{}
{
    static_assert(sizeof date_ == DATE_ROOM);
    local_zone::sync();
}

void text_time_writer::append(std::string& line, std::time_t t)
{
    char buf[MAX_SIZE];
    line.append(buf, static_cast<std::size_t>(put(buf, t) - buf));
}

char* text_time_writer::put(char* at, std::time_t t)
{
    static_assert(MAX_SIZE >= DATE_ROOM + 8);
    const std::int64_t local = local_zone::to_local(t);
    const std::int64_t day = floor_div(local, SECS_PER_DAY);
    if (day != day_) {
        date_size_ = put_date(date_, day);
        day_ = day;
    }
    // The whole room of the date, a copy of fixed size; what lies past the
    // date is written over.
    std::memcpy(at, date_, DATE_ROOM);
    put_time_of_day(at + date_size_, static_cast<unsigned>(local - day * SECS_PER_DAY));
    return at + date_size_ + 8;
}

std::string ctime_text(std::time_t t)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm f = local_tm(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %d", days[(f.tm_wday % 7 + 7) % 7],
                  months[(f.tm_mon % 12 + 12) % 12], f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_year + 1900);
    return buf;
}

std::string text_record(const one_time_appointment_c& r)
{
    local_zone::sync();
    std::string line;
    append_record(line, r);
    return line;
}

std::string text_record(const recurring_appointment_c& r)
{
    local_zone::sync();
    std::string line;
    append_record(line, r);
    return line;
}

std::string text_leaves_out(const calendar_c& book)
{
    bool weekdays = false, nth = false, excluded = false, changed = false, all_day = false, counted = false;
    for (const one_time_appointment_c* r : book.onetime) {
        changed = changed || r->replaces() != 0;
        all_day = all_day || r->all_day();
    }
    for (const recurring_appointment_c* r : book.repeating) {
        weekdays = weekdays || r->weekdays() != 0;
        nth = nth || r->nth() != 0;
        excluded = excluded || !r->exclusions().empty();
        all_day = all_day || r->all_day();
        counted = counted || r->ends_after() > 0;
    }
    std::string line;
    const auto add = [&line](bool used, const char* what) {
        if (!used)
            return;
        line += line.empty() ? "Not kept in this text: " : ", ";
        line += what;
    };
    add(weekdays, "weekday sets");
    add(nth, "nth weekdays");
    add(excluded, "left-out occurrences");
    add(changed, "changed occurrences (written as appointments of their own)");
    add(all_day, "all-day appointments (written from 00:00 for whole days)");
    add(counted, "ends by count (written as an end date)");
    if (!line.empty())
        line += '.';
    return line;
}

int write_text(std::ostream& out, const calendar_c& book)
{
    try {
        local_zone::sync();
        std::string text;
        // About what a record line takes with short texts; the text grows beyond.
        text.reserve(256 + 96 * (book.onetime.size() + book.repeating.size()));
        text += TEXT_CALENDAR_HEADER;
        text += '\n';
        text += TITLE_PREFIX;
        text += book.title;
        text += '\n';
        text += NOTIFIED_PREFIX;
        text += ctime_text(book.last_notified);
        text += "\n\n";
        text += INCLUDES_HEADER;
        text += '\n';
        for (const auto& e : book.includes.entries()) {
            text += e->name;
            text += '\n';
        }
        text += '\n';
        text += ONETIME_HEADER;
        text += '\n';
        const auto append_line = [&text](const auto* r) {
            append_record(text, *r);
            text += '\n';
        };
        for (const one_time_appointment_c* r : book.onetime)
            append_line(r);
        text += '\n';
        text += REPEATING_HEADER;
        text += '\n';
        for (const recurring_appointment_c* r : book.repeating)
            append_line(r);
        text += '\n';
        const std::string left_out = text_leaves_out(book);
        if (!left_out.empty()) {
            text += left_out;
            text += '\n';
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (const std::bad_alloc&) {
        out.setstate(std::ios::badbit);
    }
    return out.good() ? 0 : -1;
}

int read_text(std::istream& in, calendar_c& book, text_counts_t* counts, const calendar_file_id_t* calendar)
{
    book.text_lines = 0;
    // The included books named by the text share the bounds of one read,
    // and none may lead back to the book's own file.
    const include_scope_t scope(calendar);
    text_reader rd{line_reader(in), book, {}, scope, 0, {}};
    bool ok = false;
    try {
        ok = read_all_text(rd);
    } catch (const std::bad_alloc&) {
        rd.illegal();
    }
    book.text_lines = to_int16(ok ? rd.lines.number() : rd.failed_line);
    if (counts)
        *counts = rd.counts;
    return ok ? 0 : -1;
}
