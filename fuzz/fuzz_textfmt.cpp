// The text calendar reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_env.h"
#include "model/calendar.h"
#include "format/textfmt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    calendar_c book(false);
    const int result = read_text(in, book);
    if (result != 0 && book.error_text().empty())
        __builtin_trap();  // every failure has its message
    // Checked after a failed read too: whatever was read before the error must still form a
    // consistent book.
    if (!book.is_sane())
        __builtin_trap();
    // Writing has only to get through; the text is neither compared nor read again.
    std::ostringstream out;
    write_text(out, book);
    return 0;
}
