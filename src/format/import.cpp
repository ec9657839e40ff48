#include "format/import.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ios>
#include <istream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "format/ical_module.h"
#include "datetime/date_parser.h"
#include "datetime/timeval.h"
#include "model/appointment.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "format/textfmt.h"

namespace {

constexpr std::int32_t import_notice_lead = 1800;

// At most this many characters of a line are read: the longest line, a CR,
// and one more to tell that it is too long.
constexpr std::size_t line_read_max = import_line_max + 2;

// Reads the next line as it stands, at most line_read_max characters of it.
// ended tells whether its LF was read, cut whether characters of the line
// are left. False at the end of the input.
bool next_raw_line(std::istream& in, std::string& line, bool& ended, bool& cut)
{
    char buf[line_read_max + 1];
    in.getline(buf, sizeof buf);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (in.bad() || (got == 0 && in.eof()))
        return false;
    cut = in.fail() && !in.eof();  // the buffer filled before the LF
    ended = !in.fail() && !in.eof();
    line.assign(buf, ended ? got - 1 : got);
    if (cut)
        in.clear();
    return true;
}

// Reads the next line without its line end (LF or CR LF); false at the end
// of the input. A line longer than the readers accept is cut, so that it can
// be told too long without holding all of it.
bool next_line(std::istream& in, std::string& line)
{
    bool ended = false, cut = false;
    if (!next_raw_line(in, line, ended, cut))
        return false;
    if (!cut && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Runs read_line on every non-empty line from the stream's position, whose
// number is first_line. Answers 0 at the end of the input, or the number of
// the line that is too long, that read_line refuses or that cannot be read.
template <class F>
int read_lines(std::istream& in, int first_line, F&& read_line)
{
    std::string line;
    int n = first_line;
    for (; next_line(in, line); ++n) {
        if (line.size() > import_line_max || n == INT_MAX)
            return n;
        if (line.empty())
            continue;
        if (!read_line(line))
            return n;
    }
    return in.bad() ? n : 0;
}

bool is_scan_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal integer as the %d conversion of scanf reads it: blanks, an
// optional sign and digits, at most width characters after the blanks
// (0: no limit). Values beyond the range of int saturate. False, with p
// unchanged, when no digit is there.
bool scan_int(const char*& p, int& value, int width = 0)
{
    const char* q = p;
    while (is_scan_space(*q))
        ++q;
    int taken = 0;
    auto room = [&] { return width <= 0 || taken < width; };
    bool negative = false;
    if (room() && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
        ++taken;
    }
    if (!room() || *q < '0' || *q > '9')
        return false;
    long long v = 0;
    while (room() && *q >= '0' && *q <= '9') {
        if (v <= INT_MAX)
            v = v * 10 + (*q - '0');
        ++q;
        ++taken;
    }
    if (negative)
        v = -v;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    p = q;
    return true;
}

// A literal character of a scanf pattern: matches only itself.
bool scan_char(const char*& p, char c)
{
    if (*p != c)
        return false;
    ++p;
    return true;
}

struct import_date_t {
    int month;  // 1-12
    int day;
    int year;  // years since 1900
};

// The date pattern "%d/%d/%d": month, day of the month, years since 1900.
bool scan_date(const char* p, import_date_t& d)
{
    return scan_int(p, d.month) && scan_char(p, '/') && scan_int(p, d.day) && scan_char(p, '/') && scan_int(p, d.year);
}

// The local moment of a date and a time of day, out-of-range fields
// normalised. False when the moment lies outside the years the calendar file
// can hold (or before the start of its time values).
bool local_moment_of(const import_date_t& d, long hour, int minute, std::time_t& t)
{
    if (hour > INT_MAX || hour < INT_MIN || d.month < INT_MIN + 1)
        return false;
    std::tm f{};
    f.tm_year = d.year;
    f.tm_mon = d.month - 1;
    f.tm_mday = d.day;
    f.tm_hour = static_cast<int>(hour);
    f.tm_min = minute;
    f.tm_sec = 0;
    f.tm_isdst = -1;
    const std::time_t v = std::mktime(&f);
    if (v < 0 || f.tm_year + 1900L < FIRST_YEAR || f.tm_year + 1900L > LAST_YEAR)
        return false;
    t = v;
    return true;
}

// Fields separated by runs of tabs; an empty field is no field.
std::vector<std::string_view> tab_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(line.find('\t', i), line.size());
        fields.push_back(line.substr(i, end - i));
        i = end;
    }
    return fields;
}

// Both tab layouts: from index i, the note's lines up to the first field
// that is exactly "Y" or "N" (the Complete field) go into comments, one line
// break after each. Leaves i at the Complete field; false when none follows.
bool read_note_and_complete(const std::vector<std::string_view>& f, std::size_t& i, std::string& comments,
                            std::int16_t& status)
{
    for (; i < f.size() && f[i] != "Y" && f[i] != "N"; ++i) {
        comments += f[i];
        comments += "\r\n";
    }
    if (i == f.size())
        return false;
    status = f[i] == "Y" ? STATUS_CLOSED : STATUS_OPEN;
    ++i;
    return true;
}

std::unique_ptr<one_time_appointment_c> new_appointment(std::time_t start, std::int32_t duration,
                                                        const std::string& summary, const std::string& comments,
                                                        std::int16_t priority, std::int16_t status)
{
    auto app = std::make_unique<one_time_appointment_c>(false);
    app->set_start(start);
    app->set_duration(duration);
    app->set_notice_lead(import_notice_lead);
    app->set_summary(cut_text(summary, import_text_max));
    app->set_comments(cut_text(comments, import_text_max));
    app->set_priority(priority);
    app->set_status(status);
    return app;
}

// Adds app to the book unless an equal appointment is there already.
void add_appointment(calendar_c& book, std::unique_ptr<one_time_appointment_c> app, import_state_t& state)
{
    if (book.onetime.contains(*app)) {
        ++state.ignored_count;
        return;
    }
    book.onetime.add(std::move(app));
    ++state.added_count;
}

// Fields: Date, Time, Text, Note..., Complete, Alarm, Unconfirm, Duration.
bool read_tab_timed_line(const std::string& line, calendar_c& book, import_state_t& state)
{
    const auto f = tab_fields(line);
    if (f.size() < 3)
        return false;
    const std::string date_text(f[0]), time_text(f[1]);

    import_date_t date{};
    if (!scan_date(date_text.c_str(), date))
        return false;
    // "%d:%02d%c": a time needs a character after the minutes.
    const char* p = time_text.c_str();
    int hour = 0, minute = 0;
    if (!scan_int(p, hour) || !scan_char(p, ':') || !scan_int(p, minute, 2) || *p == '\0')
        return false;
    long h = hour;
    if (*p == 'p' && hour != 12)
        h += 12;
    std::time_t start = 0;
    if (!local_moment_of(date, h, minute, start))
        return false;

    const std::string summary(f[2]);
    std::size_t i = 3;
    std::string comments;
    std::int16_t status = STATUS_OPEN;
    if (!read_note_and_complete(f, i, comments, status))
        return false;
    if (i + 2 >= f.size())  // Alarm, Unconfirm and Duration are required
        return false;
    const std::int16_t priority = f[i][0] == 'Y' ? PRIORITY_HIGH : PRIORITY_LOW;
    const std::string duration_text(f[i + 2]);
    const char* d = duration_text.c_str();
    int minutes = 0;
    if (!scan_int(d, minutes))
        return false;
    const long long seconds = minutes * 60LL;
    if (seconds > INT32_MAX || seconds < INT32_MIN)
        return false;

    add_appointment(book,
                    new_appointment(start, static_cast<std::int32_t>(seconds), summary, comments, priority, status),
                    state);
    return true;
}

// Fields: Date, Text, Note..., Complete, Priority, Assign, Category, Dueday,
// Enterday.
bool read_tab_todo_line(const std::string& line, calendar_c& book, import_state_t& state)
{
    const auto f = tab_fields(line);
    if (f.size() < 2)
        return false;
    const std::string date_text(f[0]);
    import_date_t date{};
    if (!scan_date(date_text.c_str(), date))
        return false;
    std::time_t start = 0;
    if (!local_moment_of(date, 9, 0, start))
        return false;

    const std::string summary(f[1]);
    std::size_t i = 2;
    std::string comments;
    std::int16_t status = STATUS_OPEN;
    if (!read_note_and_complete(f, i, comments, status))
        return false;
    if (i >= f.size())  // Priority is required
        return false;
    const std::int16_t priority = f[i][0] == 'A' ? PRIORITY_HIGH : f[i][0] == 'B' ? PRIORITY_MEDIUM : PRIORITY_LOW;

    add_appointment(book, new_appointment(start, 3600, summary, comments, priority, status), state);
    return true;
}

// Position after the next double quote at or after pos and the two
// characters that follow it (the comma and the next field's opening quote);
// npos when there is no quote.
std::size_t next_quoted_field(const std::string& line, std::size_t pos)
{
    const std::size_t quote = line.find('"', pos);
    if (quote == std::string::npos)
        return std::string::npos;
    return std::min(quote + 3, line.size());
}

// "date","time","duration","text"
bool read_quoted_line(const std::string& line, calendar_c& book, import_state_t& state)
{
    import_date_t date{};
    if (!scan_date(line.c_str() + 1, date))
        return false;

    const std::size_t time_pos = next_quoted_field(line, 1);
    if (time_pos == std::string::npos)
        return false;
    // "%d:%d %2s": hour, minutes, and a word of up to two characters.
    const char* p = line.c_str() + time_pos;
    int hour = 0, minute = 0;
    if (!scan_int(p, hour) || !scan_char(p, ':') || !scan_int(p, minute))
        return false;
    while (is_scan_space(*p))
        ++p;
    if (*p == '\0')
        return false;
    std::string word;
    for (; word.size() < 2 && *p != '\0' && !is_scan_space(*p); ++p)
        word += *p;
    long h = hour;
    if (word == "PM" && hour != 12)
        h += 12;
    std::time_t start = 0;
    if (!local_moment_of(date, h, minute, start))
        return false;

    const std::size_t duration_pos = next_quoted_field(line, time_pos);
    if (duration_pos == std::string::npos)
        return false;
    const char* d = line.c_str() + duration_pos;
    int duration = 0;
    if (!scan_int(d, duration))
        return false;

    const std::size_t text_pos = next_quoted_field(line, duration_pos);
    if (text_pos == std::string::npos)
        return false;
    const std::size_t text_end = line.find('"', text_pos);
    if (text_end == std::string::npos)
        return false;
    const std::string_view text = std::string_view(line).substr(text_pos, text_end - text_pos);

    // A carriage return inside the text ends the summary; the lines after it
    // are the comments.
    std::string summary, comments;
    std::size_t cr = text.find('\r');
    if (cr == std::string_view::npos) {
        summary = text;
    } else {
        summary = text.substr(0, cr);
        std::size_t from = cr + 1;
        while ((cr = text.find('\r', from)) != std::string_view::npos) {
            comments += text.substr(from, cr - from);
            comments += "\r\n";
            from = cr + 1;
        }
        comments += text.substr(from);
    }

    add_appointment(book, new_appointment(start, duration, summary, comments, PRIORITY_MEDIUM, STATUS_OPEN), state);
    return true;
}

bool is_word_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The first date specification found at the start of a word is the start;
// what follows it is the summary. A line without one is skipped and counted
// as ignored: free text holds other lines than appointments.
bool read_free_text_line(const std::string& line, calendar_c& book, import_state_t& state)
{
    const char* p = line.c_str();
    while (*p != '\0') {
        std::time_t when = 0;
        const char* rest = nullptr;
        if (parse_date(p, when, rest) == 0) {
            add_appointment(book, new_appointment(when, 3600, rest, "", PRIORITY_MEDIUM, STATUS_OPEN), state);
            return true;
        }
        while (*p != '\0' && !is_word_separator(*p))
            ++p;
        while (*p != '\0' && is_word_separator(*p))
            ++p;
    }
    if (state.ignored_count < INT32_MAX)
        ++state.ignored_count;
    return true;
}

// A stream buffer that yields the text of line 1 again and then the rest of
// the file, so that the readers which begin at line 1 need no seek (the
// input may be a pipe).
class reread_buffer_c : public std::streambuf {
public:
    reread_buffer_c(std::string first, std::streambuf* rest) : first_(std::move(first)), rest_(rest)
    {
        setg(first_.data(), first_.data(), first_.data() + first_.size());
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const std::streamsize n = rest_->sgetn(chunk_, sizeof chunk_);
        if (n <= 0)
            return traits_type::eof();
        setg(chunk_, chunk_, chunk_ + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string first_;
    std::streambuf* rest_;
    char chunk_[8192];
};

// The bytes of an open file descriptor as a stream; a read error is thrown,
// which the stream reading it turns into its bad state.
class fd_buffer_c : public std::streambuf {
public:
    explicit fd_buffer_c(int fd) : fd_(fd) {}
    // The errno of a read that failed, else 0.
    int read_errno() const { return read_errno_; }
    ~fd_buffer_c() override { ::close(fd_); }
    fd_buffer_c(const fd_buffer_c&) = delete;
    fd_buffer_c& operator=(const fd_buffer_c&) = delete;

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        for (;;) {
            const ssize_t n = ::read(fd_, chunk_, sizeof chunk_);
            if (n > 0) {
                setg(chunk_, chunk_, chunk_ + n);
                return traits_type::to_int_type(*gptr());
            }
            if (n == 0)
                return traits_type::eof();
            if (errno != EINTR) {
                read_errno_ = errno;
                throw std::ios_base::failure("read error");
            }
        }
    }

private:
    int fd_;
    int read_errno_ = 0;
    char chunk_[65536];
};

// Opens path for reading when it is a regular file: without blocking, so
// that a FIFO cannot hang the import, and never a device without an end.
// why tells why not.
std::unique_ptr<fd_buffer_c> open_regular_file(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    auto buffer = std::make_unique<fd_buffer_c>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return nullptr;
    }
    return buffer;
}

}  // namespace

int read_tab_timed(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
{
    return read_lines(in, first_line, [&](const std::string& line) { return read_tab_timed_line(line, book, state); });
}

int read_tab_todo(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
{
    return read_lines(in, first_line, [&](const std::string& line) { return read_tab_todo_line(line, book, state); });
}

int read_quoted(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
{
    return read_lines(in, first_line, [&](const std::string& line) { return read_quoted_line(line, book, state); });
}

int read_free_text(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
{
    return read_lines(in, first_line, [&](const std::string& line) { return read_free_text_line(line, book, state); });
}

int read_own_text(std::istream& in, int, calendar_c& book, import_state_t& state)
{
    // The book's counters stop at 32767; the reader's own counts are exact.
    text_counts_t counts;
    const int result = read_text(in, book, &counts);
    const auto count32 = [](long n) { return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n); };
    state.added_count = count32(counts.added);
    state.ignored_count = count32(counts.ignored);
    if (result == 0)
        return 0;
    // The text reader's messages end with the number of the failing line.
    const std::string& message = book.error_text();
    std::size_t digits = message.size();
    while (digits > 0 && message[digits - 1] >= '0' && message[digits - 1] <= '9')
        --digits;
    long line = 0;
    for (std::size_t i = digits; i < message.size() && line < INT_MAX; ++i)
        line = line * 10 + (message[i] - '0');
    if (line <= 0)
        line = book.text_lines > 0 ? book.text_lines : 1;  // still a failure
    return line > INT_MAX ? INT_MAX : static_cast<int>(line);
}

std::string import_message(const import_state_t& state)
{
    std::string m = "Added " + std::to_string(state.added_count) + " appointments.\nIgnored " +
                    std::to_string(state.ignored_count) + " appointments.";
    if (!state.from_ical)
        return m;
    m += "\nExpanded " + std::to_string(state.expanded_count) + " recurring events.";
    const std::size_t shown = std::min(state.not_imported.size(), import_notes_shown);
    for (std::size_t i = 0; i < shown; ++i)
        m += "\n" + state.not_imported[i];
    const std::size_t all = std::max<std::size_t>(state.not_imported.size(), state.not_imported_count);
    if (all > shown)
        m += "\n... and " + std::to_string(all - shown) + " more.";
    return m;
}

int read_ascii_file(const std::string& path, calendar_c& book, import_state_t& state,
                    const calendar_file_id_t* calendar)
{
    state.added_count = 0;
    state.ignored_count = 0;
    state.failed_file.clear();
    state.failed_reason.clear();
    state.reader_detail.clear();
    state.from_ical = false;
    state.expanded_count = 0;
    state.not_imported.clear();
    state.not_imported_count = 0;
    const auto failed = [&](std::string message, std::string file, std::string reason) {
        state.ascii_error = std::move(message);
        state.failed_file = std::move(file);
        state.failed_reason = std::move(reason);
        return 1;
    };
    // The included calendars that the input names are read as includes of
    // the calendar.
    const include_scope_t scope(calendar);

    std::string why;
    const std::unique_ptr<fd_buffer_c> buffer = open_regular_file(path, why);
    if (!buffer)
        return failed("Cannot open file.", path, why);
    // A NUL byte in the file's first block marks it as no text (a picture, a
    // document, a calendar file): the text readers would take its bytes for
    // words and numbers and add appointments made of them.
    std::string head(4096, '\0');
    {
        std::istream probe(buffer.get());
        probe.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(probe.gcount()));
    }
    const bool binary = head.find('\0') != std::string::npos;
    reread_buffer_c whole(std::move(head), buffer.get());
    std::istream file(&whole);
    // Only the start of the first line is needed to choose the reader.
    std::string raw_first;
    bool first_had_end = false, first_cut = false;
    if (!next_raw_line(file, raw_first, first_had_end, first_cut)) {
        const int err = buffer->read_errno();
        return failed("Cannot read line 1.", path, err != 0 ? std::strerror(err) : "empty file");
    }
    std::string first = raw_first;
    if (!first_cut && !first.empty() && first.back() == '\r')
        first.pop_back();

    const ascii_reader_t* reader = &ascii_readers[std::size(ascii_readers) - 1];
    for (const auto& r : ascii_readers) {
        if (std::string_view(first).starts_with(r.header)) {
            reader = &r;
            break;
        }
    }

    // The iCalendar reader names the line of a NUL byte itself.
    if (binary && reader->read != read_ical)
        return failed("Choose a text or iCalendar file to import.", path, "not a text file");
    // The iCalendar reader is a module that may fail to load: say that
    // rather than a line of the file.
    if (reader->read == read_ical) {
        std::string error;
        if (!ical_support(error))
            return failed(std::move(error), path, "is an iCalendar file");
    }
    int stopped = 0;
    if (reader->from_start) {
        if (first_had_end)
            raw_first += '\n';
        reread_buffer_c from_start(std::move(raw_first), file.rdbuf());
        std::istream again(&from_start);
        stopped = reader->read(again, 1, book, state);
    } else {
        if (first_cut)
            file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        stopped = reader->read(file, 2, book, state);
    }
    if (stopped <= 0)
        return 0;
    std::string message = "Error reading calendar at line " + std::to_string(stopped);
    if (!state.reader_detail.empty())
        message += "\n" + state.reader_detail;
    if (scope.led_back())
        message = "Calendar includes itself.\n" + message;
    if (!scope.failed_reason().empty())
        return failed(std::move(message), scope.failed_file(), scope.failed_reason());
    const int err = buffer->read_errno();
    return failed(std::move(message), path,
                  err != 0 ? std::string(std::strerror(err)) : "cannot read line " + std::to_string(stopped));
}
