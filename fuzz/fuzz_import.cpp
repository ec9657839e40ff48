// The import of text files on arbitrary bytes: the input goes to a regular
// file, as the import reads it, and every kind of reader may get it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format/import.h"
#include "datetime/clock.h"
#include "fuzz_env.h"
#include "model/calendar.h"

namespace {
std::string input_path;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    // Relative dates in free text read against one fixed day.
    set_now_function([] { return std::time_t{795877200}; });  // 1995/03/22 12:00 UTC
    // The input lies outside the empty current folder, which stays empty.
    std::string dir = "/tmp/dravix-fuzz-import-XXXXXX";
    if (!mkdtemp(dir.data()))
        std::abort();
    input_path = dir + "/input.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();

    calendar_c book(false);
    import_state_t state;
    const int result = read_ascii_file(input_path, book, state);
    if (result != 0 && (result != 1 || state.ascii_error.empty()))
        __builtin_trap();  // a failure is 1 with its message
    if (state.added_count < 0 || state.ignored_count < 0 ||
        book.onetime.size() + book.repeating.size() < static_cast<std::size_t>(state.added_count))
        __builtin_trap();
    if (!book.is_sane())
        __builtin_trap();
    return 0;
}
