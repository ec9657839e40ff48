// The whole content of a file, to compare a calendar before and after.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
