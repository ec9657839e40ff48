// The dravix-sync program: dravix sync, which dravix starts in its own
// place (same arguments), so that only this program loads libcurl and what
// it brings.
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv)
{
    cli_provide_sync(cmd_sync);
    const int code = cli_main(argc, argv, std::cout, std::cerr);
    if (code == 0 && !std::cout.flush()) {
        std::cerr << "dravix: cannot write to standard output\n";
        return 1;
    }
    return code;
}
