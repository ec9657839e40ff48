// Set-up shared by the fuzz targets: a fixed time zone, and an empty current
// folder (DRAVIX_FUZZ_DIR, else a new temporary one), so that the names of
// included calendars in the input open nothing that happens to lie around.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

inline void fuzz_setup()
{
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("NLS_LANG");
    if (const char* given = std::getenv("DRAVIX_FUZZ_DIR")) {
        if (chdir(given) == 0)
            return;
        std::abort();
    }
    std::string dir = "/tmp/dravix-fuzz-XXXXXX";
    if (mkdtemp(dir.data()) && chdir(dir.c_str()) == 0)
        return;
    std::abort();
}
