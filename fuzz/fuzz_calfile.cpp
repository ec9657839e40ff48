// The calendar file reader on arbitrary bytes: whole reads and title-only
// reads; a file that reads back writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_env.h"
#include "model/calendar.h"
#include "format/calfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    calendar_c title(false);
    title.title_only = true;
    if (read_book_bytes(bytes, title) == 0 && (title.title_only || !title.onetime.empty() || !title.includes.empty()))
        __builtin_trap();  // a title read reads nothing but the title

    calendar_c book(false);
    calfile_report_t report;
    if (read_book_bytes(bytes, book, &report) != 0 || !book.includes.empty())
        return 0;
    if (book.is_changed())
        __builtin_trap();
    const std::string written = encode_book(book);
    calendar_c again(false);
    if (read_book_bytes(written, again) != 0 || encode_book(again) != written)
        __builtin_trap();
    return 0;
}
