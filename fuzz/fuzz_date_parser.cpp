// The date specification parser on arbitrary text, in each language. The
// first byte chooses the language, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datetime/date_parser.h"
#include "fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const languages[] = {nullptr, "US/English", "UK/English", "German", "Spanish", "none"};
    if (size == 0)
        return 0;
    const char* language = languages[data[0] % 6];
    if (language)
        setenv("NLS_LANG", language, 1);
    else
        unsetenv("NLS_LANG");
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::time_t when = 0;
    const char* rest = nullptr;
    parse_date(text.c_str(), when, rest);
    if (rest < text.c_str() || rest > text.c_str() + text.size())
        __builtin_trap();
    return 0;
}
