// dravix list FILE [--from WHEN] [--to WHEN] [--notice]: the occurrences of a
// period, one line each: the moment (local time), a TAB, the summary
// (write_list_lines).
#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "cli/list_lines.h"
#include "datetime/clock.h"
#include "datetime/date_parser.h"
#include "model/calendar.h"
#include "model/occurrence_query.h"
#include "model/local_zone.h"
#include "format/calfile.h"
#include "format/textfmt.h"

namespace {

constexpr const char* list_usage = "Usage: dravix list FILE [--from WHEN] [--to WHEN] [--notice]\n";

// A week less one second: the default length of the period.
constexpr std::time_t DEFAULT_SPAN = 604799;

// Bytes of listing lines collected before they are written.
constexpr std::size_t LIST_BLOCK = 64 * 1024;

// The whole text must be one date specification.
std::optional<std::time_t> moment_of(const std::string& text)
{
    std::time_t when = 0;
    const char* rest = nullptr;
    if (parse_date(text.c_str(), when, rest) != 0 || *rest != '\0')
        return std::nullopt;
    return when;
}

}  // namespace

bool write_list_lines(const calendar_c& book, std::time_t from, std::time_t to, bool notice, std::ostream& out)
{
    // The lines go out in blocks of about LIST_BLOCK bytes: a long period of
    // a frequent series would not fit in memory, and a failed write stops
    // the listing at once.
    std::string block(LIST_BLOCK + 1024, '\0');
    std::size_t used = 0;
    const auto write_block = [&out, &block, &used] {
        const bool ok = static_cast<bool>(out.write(block.data(), static_cast<std::streamsize>(used)));
        used = 0;
        return ok;
    };
    const local_zone::hold_t zone_held;
    text_time_writer times;
    occurrence_query occurrences(book);
    std::time_t t = from;
    std::time_t when = 0;
    bool written = true;
    while (const appointment_c* r = occurrences.next(t, when, notice)) {
        if (when > to)
            break;
        const std::string_view summary = r->summary();
        const std::size_t room = text_time_writer::MAX_SIZE + summary.size() + 2;
        if (block.size() - used < room)
            block.resize(used + room);  // only for a summary longer than any the calendar file holds
        char* const line = block.data() + used;
        char* at = times.put(line, when);
        if (!notice && r->all_day())
            at = std::find(line, at, ' ');  // the date alone
        *at++ = '\t';
        std::memcpy(at, summary.data(), summary.size());
        at += summary.size();
        *at++ = '\n';
        used = static_cast<std::size_t>(at - block.data());
        if (used >= LIST_BLOCK && !(written = write_block()))
            break;
        t = when;
    }
    if (written && used > 0)
        written = write_block();
    return written;
}

int cmd_list(const cli_args& args, std::ostream& out, std::ostream& err)
{
    std::string file;
    bool have_file = false;
    std::optional<std::string> from_text, to_text;
    bool notice = false;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--from" || arg == "--to")) {
            if (i + 1 >= args.size()) {
                err << "dravix list: " << arg << " needs a date\n" << list_usage;
                return 2;
            }
            (arg == "--from" ? from_text : to_text) = args[++i];
        } else if (options && arg == "--notice") {
            notice = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            err << "dravix list: unknown option '" << arg << "'\n" << list_usage;
            return 2;
        } else if (!have_file) {
            file = arg;
            have_file = true;
        } else {
            err << list_usage;
            return 2;
        }
    }
    if (!have_file) {
        err << list_usage;
        return 2;
    }

    std::time_t from = 0;
    if (from_text) {
        const auto t = moment_of(*from_text);
        if (!t) {
            err << "dravix list: cannot read the date '" << *from_text << "'\n";
            return 2;
        }
        from = *t;
    } else {
        from = now();
    }
    std::time_t to = from + DEFAULT_SPAN;
    if (to_text) {
        const auto t = moment_of(*to_text);
        if (!t) {
            err << "dravix list: cannot read the date '" << *to_text << "'\n";
            return 2;
        }
        to = *t;
    }

    calendar_c book(true);
    {
        // Of the one-time appointments only those of the period are kept.
        const read_range_scope_t range(from, to, notice);
        if (!load_for_command(file, book, err))
            return 1;
    }

    write_list_lines(book, from, to, notice, out);
    if (!out.flush()) {
        err << "dravix list: cannot write to standard output\n";
        return 1;
    }
    return 0;
}
