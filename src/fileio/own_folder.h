// The folder of the running program, from the link the kernel keeps to it:
// where its companion programs and modules are looked for (never the
// environment or the current directory). "" when it cannot be read.
#pragma once

#include <climits>
#include <string>
#include <unistd.h>

inline std::string own_folder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    const std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
