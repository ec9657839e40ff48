// The output of a shell command run by a test (curl as a second client,
// openssl), and with `status` its wait status.
#pragma once

#include <cstdio>
#include <string>

inline std::string shell_output(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int s = ::pclose(p);
    if (status)
        *status = s;
    return out;
}
