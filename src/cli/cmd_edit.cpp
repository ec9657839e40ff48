// dravix add, change and remove: one one-time appointment of a calendar,
// named by its start and its exact summary. Each holds the calendar's lock
// from the read to the save and writes it as the window saves (the safe
// replacement with its backup); a failure writes nothing.
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "datetime/date_parser.h"
#include "datetime/timeval.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "format/textfmt.h"
#include "model/calendar.h"
#include "model/occurrence_query.h"

namespace {

constexpr const char* add_usage = "Usage: dravix add FILE WHEN SUMMARY... [--minutes N]\n";
constexpr const char* change_usage =
    "Usage: dravix change FILE WHEN SUMMARY [--start WHEN] [--summary TEXT] [--minutes N]\n";
constexpr const char* remove_usage = "Usage: dravix remove FILE WHEN SUMMARY\n";

// What a new appointment of the window gets: an hour, and its notice half
// an hour before it starts.
constexpr std::int32_t new_duration = 3600;
constexpr std::int32_t new_notice_lead = 1800;
// 366 days: a longer appointment is a slip of the keyboard.
constexpr long max_minutes = 366L * 24 * 60;

// The arguments of one command: its operands, and the value of each option
// it takes (every option takes one).
struct edit_args_t {
    std::vector<std::string> operands;
    std::optional<std::string> start, summary, minutes;
};

std::optional<std::string>* option_slot(edit_args_t& a, std::string_view name)
{
    if (name == "--start")
        return &a.start;
    if (name == "--summary")
        return &a.summary;
    if (name == "--minutes")
        return &a.minutes;
    return nullptr;
}

// Options may stand anywhere; after "--" every argument is an operand.
bool read_args(const cli_args& args, const char* command, const char* usage,
               std::initializer_list<std::string_view> options, edit_args_t& parsed, std::ostream& err)
{
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        std::optional<std::string>* slot = nullptr;
        for (const std::string_view o : options)
            if (o == arg)
                slot = option_slot(parsed, o);
        if (!slot) {
            err << "dravix " << command << ": unknown option '" << arg << "'\n" << usage;
            return false;
        }
        if (i + 1 >= args.size()) {
            err << "dravix " << command << ": " << arg << " needs a value\n" << usage;
            return false;
        }
        *slot = args[++i];
    }
    return true;
}

// The whole text read as one date specification, within the years a
// calendar file holds.
std::optional<std::time_t> moment_of(const std::string& text)
{
    std::time_t when = 0;
    const char* rest = nullptr;
    if (parse_date(text.c_str(), when, rest) != 0 || *rest != '\0')
        return std::nullopt;
    if (when < 0 || when > FOREVER || local_fields(when).tm_year + 1900 > LAST_YEAR)
        return std::nullopt;
    return when;
}

bool read_moment(const std::string& text, const char* command, std::time_t& when, std::ostream& err)
{
    const auto t = moment_of(text);
    if (!t) {
        err << "dravix " << command << ": cannot read the date '" << text << "' (a moment from 1970 to 2037)\n";
        return false;
    }
    when = *t;
    return true;
}

// A length in whole minutes, as seconds.
bool read_minutes(const std::string& text, const char* command, std::int32_t& seconds, std::ostream& err)
{
    long minutes = 0;
    bool digits = !text.empty() && text.size() <= 7;
    for (const char c : text) {
        digits = digits && c >= '0' && c <= '9';
        minutes = digits ? minutes * 10 + (c - '0') : minutes;
    }
    if (!digits || minutes > max_minutes) {
        err << "dravix " << command << ": --minutes needs a whole number of minutes from 0 to " << max_minutes
            << ", not '" << text << "'\n";
        return false;
    }
    seconds = static_cast<std::int32_t>(minutes * 60);
    return true;
}

bool check_summary(const std::string& text, const char* command, std::ostream& err)
{
    if (text.empty()) {
        err << "dravix " << command << ": the summary is empty\n";
        return false;
    }
    if (text.size() > MAX_STORED_TEXT) {
        err << "dravix " << command << ": the summary has " << text.size() << " bytes; a calendar holds "
            << MAX_STORED_TEXT << " at most\n";
        return false;
    }
    return true;
}

// `"SUMMARY" at YYYY/MM/DD HH:MM:SS for N minutes` (or days, for an
// all-day appointment): the time as dravix list shows it.
std::string described(const appointment_c& r)
{
    std::string text = "\"" + std::string(r.summary()) + "\" at " + text_time(r.start()) + " for ";
    if (r.all_day())
        return text + std::to_string(r.days()) + (r.days() == 1 ? " day" : " days");
    const long minutes = r.duration() / 60;
    return text + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// Reads the calendar under its lock, lets edit change it and saves it with
// its backup, then prints the line edit gave for what it did. edit returns
// 0 for a save, else the exit code, its message written.
using edit_fn = std::function<int(calendar_c& book, std::string& done)>;
int edit_calendar(const std::string& file, const char* command, const edit_fn& edit, std::ostream& out,
                  std::ostream& err)
{
    // Held from the read to the save: another writer (the window above
    // all) would otherwise save its copy over this one.
    const auto lock = lock_for_command(file, err);
    if (!lock)
        return 1;
    // A calendar that lost an include in its read would be saved without it.
    calendar_c book(false);
    if (!load_for_command(file, book, err))
        return 1;
    // The window opens such a calendar read-only.
    if (is_write_protected(file)) {
        err << "dravix " << command << ": the calendar " << file << " is write-protected\n";
        return 1;
    }
    std::string done;
    if (const int code = edit(book, done); code != 0)
        return code;
    if (!save_for_command(file, book, err))
        return 1;
    lock->remove_stale_temporaries();
    out << done;
    return 0;
}

// The one-time appointment of the book's own that starts at when with
// exactly summary; a changed occurrence of a series is none. Null, its
// message written, when there is none or more than one.
one_time_appointment_c* the_appointment(calendar_c& book, std::time_t when, const std::string& summary,
                                        const char* command, std::ostream& err)
{
    std::vector<one_time_appointment_c*> found;
    for (std::size_t i = book.onetime.first_from(when); i < book.onetime.size(); ++i) {
        one_time_appointment_c* r = book.onetime.at(i);
        if (r->start() != when)
            break;
        if (r->replaces() == 0 && r->summary() == summary)
            found.push_back(r);
    }
    if (found.size() == 1)
        return found.front();
    err << "dravix " << command << ": ";
    if (found.size() > 1) {
        err << "\"" << summary << "\" is ambiguous: " << found.size() << " appointments start at " << text_time(when)
            << " with that summary; choose one in the window.\n";
        return nullptr;
    }
    // What the calendar shows at that moment may still be an occurrence
    // that this command does not change: say so rather than "none".
    occurrence_query shown(book);
    std::time_t at = 0;
    for (const appointment_c* r = shown.next(when, at); r && at == when; r = shown.next(at, at)) {
        if (r->summary() != summary)
            continue;
        err << "\"" << summary << "\" at " << text_time(when);
        if (book.onetime.holds(r) || book.repeating.holds(r))
            err << " is an occurrence of a recurring appointment; change it in the window.\n";
        else
            err << " belongs to an included calendar, which cannot be changed from this one.\n";
        return nullptr;
    }
    err << "No appointment at " << text_time(when) << " with the summary \"" << summary
        << "\"; dravix list shows each start and exact summary.\n";
    return nullptr;
}

}  // namespace

int cmd_add(const cli_args& args, std::ostream& out, std::ostream& err)
{
    edit_args_t a;
    if (!read_args(args, "add", add_usage, {"--minutes"}, a, err))
        return 2;
    if (a.operands.size() < 3) {
        err << "dravix add: needs a calendar FILE, WHEN and a SUMMARY\n" << add_usage;
        return 2;
    }
    std::string summary = a.operands[2];
    for (std::size_t i = 3; i < a.operands.size(); ++i)
        summary += ' ' + a.operands[i];
    std::time_t start = 0;
    std::int32_t duration = new_duration;
    if (!read_moment(a.operands[1], "add", start, err) ||
        (a.minutes && !read_minutes(*a.minutes, "add", duration, err)) || !check_summary(summary, "add", err))
        return 2;

    return edit_calendar(
        a.operands[0], "add",
        [&](calendar_c& book, std::string& done) {
            auto r = std::make_unique<one_time_appointment_c>(false);
            r->set_start(start);
            r->set_duration(duration);
            r->set_notice_lead(new_notice_lead);
            r->set_summary(summary);
            done = "Added " + described(*r) + ".\n";
            book.onetime.add(std::move(r));
            return 0;
        },
        out, err);
}

int cmd_change(const cli_args& args, std::ostream& out, std::ostream& err)
{
    edit_args_t a;
    if (!read_args(args, "change", change_usage, {"--start", "--summary", "--minutes"}, a, err))
        return 2;
    if (a.operands.size() != 3) {
        err << "dravix change: needs a calendar FILE, WHEN and the SUMMARY\n" << change_usage;
        return 2;
    }
    if (!a.start && !a.summary && !a.minutes) {
        err << "dravix change: nothing to change: give --start, --summary or --minutes\n" << change_usage;
        return 2;
    }
    std::time_t when = 0, start = 0;
    std::int32_t duration = 0;
    if (!read_moment(a.operands[1], "change", when, err) || (a.start && !read_moment(*a.start, "change", start, err)) ||
        (a.minutes && !read_minutes(*a.minutes, "change", duration, err)) ||
        (a.summary && !check_summary(*a.summary, "change", err)))
        return 2;

    return edit_calendar(
        a.operands[0], "change",
        [&](calendar_c& book, std::string& done) {
            one_time_appointment_c* r = the_appointment(book, when, a.operands[2], "change", err);
            if (!r)
                return 1;
            done = "Changed " + described(*r) + " to ";
            // Changed in its list, the record stores the identity it went by
            // before its start or summary changes.
            if (a.minutes) {
                r->set_all_day(false);
                r->set_duration(duration);
            }
            // An all-day appointment stays on whole days: it moves to the date.
            if (a.start)
                r->set_start(r->all_day() ? local_day_start(start) : start);
            if (a.summary)
                r->set_summary(*a.summary);
            done += described(*r) + ".\n";
            return 0;
        },
        out, err);
}

int cmd_remove(const cli_args& args, std::ostream& out, std::ostream& err)
{
    edit_args_t a;
    if (!read_args(args, "remove", remove_usage, {}, a, err))
        return 2;
    if (a.operands.size() != 3) {
        err << "dravix remove: needs a calendar FILE, WHEN and the SUMMARY\n" << remove_usage;
        return 2;
    }
    std::time_t when = 0;
    if (!read_moment(a.operands[1], "remove", when, err))
        return 2;

    return edit_calendar(
        a.operands[0], "remove",
        [&](calendar_c& book, std::string& done) {
            const one_time_appointment_c* r = the_appointment(book, when, a.operands[2], "remove", err);
            if (!r)
                return 1;
            done = "Removed " + described(*r) + ".\n";
            book.onetime.remove(r);
            return 0;
        },
        out, err);
}
