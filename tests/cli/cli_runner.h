// Runs the command line in this process, its output caught in strings.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

struct run_result {
    int code;
    std::string out;
    std::string err;
};

// `dravix` followed by `args`: the exit code and what went to each stream.
inline run_result run(std::vector<std::string> args)
{
    args.insert(args.begin(), "dravix");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    const int code = cli_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}
