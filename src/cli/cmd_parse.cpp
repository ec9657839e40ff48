// dravix parse [--today YYYY/MM/DD] TEXT...: reads a date specification from
// the TEXT words joined by single blanks and prints the moment read and the
// rest of the text.
#include <cstdio>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "datetime/clock.h"
#include "datetime/date_parser.h"
#include "datetime/timeval.h"

namespace {

constexpr const char* parse_usage = "Usage: dravix parse [--today YYYY/MM/DD] TEXT...\n";

// Reads at most max_count digits and leaves p on the first character not taken. With a maximum of
// 4, "20245" stops at the "5", and the caller's test for "/" then rejects it. The maximum also
// keeps value from overflowing.
bool read_digits(const char*& p, int min_count, int max_count, int& value)
{
    int count = 0;
    value = 0;
    while (*p >= '0' && *p <= '9' && count < max_count) {
        value = value * 10 + (*p - '0');
        ++p;
        ++count;
    }
    return count >= min_count;
}

// 00:00 local time of a date YYYY/MM/DD from 1970 to 2037.
std::optional<std::time_t> day_start_of(const std::string& text)
{
    const char* p = text.c_str();
    int year = 0, month = 0, day = 0;
    // Month and day may have one digit, so "2024/2/9" is read. The chain stops at the first
    // mismatch, so nothing is read beyond the end of the text.
    if (!read_digits(p, 4, 4, year) || *p++ != '/' || !read_digits(p, 1, 2, month) || *p++ != '/' ||
        !read_digits(p, 1, 2, day) || *p != '\0')
        return std::nullopt;
    // The month is checked before days_in_month uses it as an index into its table. 2023/02/29
    // fails here (29 > 28), 2024/02/29 passes.
    if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month - 1))
        return std::nullopt;
    std::tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    // With -1, mktime works out itself whether summer time applies on that day.
    f.tm_isdst = -1;
    return std::mktime(&f);
}

// Fixes now() for the parser while it lives, then restores the system clock.
struct clock_override_t {
    explicit clock_override_t(std::time_t t)
    {
        set_now_function([t] { return t; });
    }
    ~clock_override_t() { set_now_function({}); }
    // A copy would reset the clock when it is destroyed, while the first object still relies on
    // it.
    clock_override_t(const clock_override_t&) = delete;
    clock_override_t& operator=(const clock_override_t&) = delete;
};

}  // namespace

int cmd_parse(const cli_args& args, std::ostream& out, std::ostream& err)
{
    std::optional<std::time_t> today;
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string& arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--today") {
            if (i + 1 >= args.size()) {
                err << "dravix parse: --today needs a date YYYY/MM/DD\n" << parse_usage;
                return 2;
            }
            today = day_start_of(args[i + 1]);
            if (!today) {
                err << "dravix parse: '" << args[i + 1] << "' is not a date YYYY/MM/DD from 1970/01/01 to 2037/12/31\n";
                return 2;
            }
            i += 2;
            continue;
        }
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            err << "dravix parse: unknown option '" << arg << "'\n" << parse_usage;
            return 2;
        }
        break;
    }
    if (i >= args.size()) {
        err << "dravix parse: no text to read\n" << parse_usage;
        return 2;
    }

    std::string text = args[i];
    for (++i; i < args.size(); ++i) {
        text += ' ';
        text += args[i];
    }

    std::time_t when = 0;
    const char* rest = nullptr;
    int result = 0;
    {
        std::optional<clock_override_t> clock;
        if (today)
            clock.emplace(*today);
        result = parse_date(text.c_str(), when, rest);
    }
    if (result != 0) {
        out << "-\t" << rest << '\n';
        return 1;
    }
    const std::tm f = local_fields(when);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                  f.tm_hour, f.tm_min, f.tm_sec);
    out << stamp << '\t' << rest << '\n';
    return 0;
}
