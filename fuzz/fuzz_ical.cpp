// The iCalendar reader on arbitrary bytes after a BEGIN:VCALENDAR line, as
// the import reads a file: a failure is a message and adds nothing, and
// what a read adds writes as a file that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "datetime/clock.h"
#include "format/ical.h"
#include "format/import.h"
#include "fuzz_env.h"
#include "model/calendar.h"

namespace {
std::string input_path;
// Larger books would take the writer longer than an input may.
constexpr std::size_t ROUND_TRIP_MAX = 2000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    // Zones with changes of clocks, and a fixed horizon for expansions.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    set_now_function([] { return std::time_t{1705316400}; });  // 2024/01/15 12:00 in Berlin
    std::string dir = "/tmp/dravix-fuzz-ical-XXXXXX";
    if (!mkdtemp(dir.data()))
        std::abort();
    input_path = dir + "/input.ics";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!std::string_view(text).starts_with("BEGIN:VCALENDAR"))
        text.insert(0, "BEGIN:VCALENDAR\r\n");
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        std::abort();

    calendar_c book(false);
    import_state_t state;
    const int result = read_ascii_file(input_path, book, state);
    const std::size_t held = book.onetime.size() + book.repeating.size();
    if (result != 0) {
        if (result != 1 || state.ascii_error.empty() || state.reader_detail.empty() || held != 0)
            __builtin_trap();  // a failure says why and adds nothing
        return 0;
    }
    if (!state.from_ical || held != static_cast<std::size_t>(state.added_count) || !book.is_sane())
        __builtin_trap();
    if (held > ROUND_TRIP_MAX)
        return 0;

    std::ostringstream out;
    if (write_ical(out, book) != 0)
        __builtin_trap();
    std::istringstream in(out.str());
    calendar_c again(false);
    import_state_t again_state;
    if (read_ical(in, 1, again, again_state) != 0)
        __builtin_trap();  // our own file reads
    return 0;
}
