// The dravix-sync program: dravix sync, which dravix starts in its own
// place (same arguments), so that only this program loads libcurl and what
// it brings. With --window it is the window's helper (cli/window_helper.h).
#include <csignal>
#include <iostream>

#include "cli/cli.h"
#include "cli/window_helper.h"

int main(int argc, char** argv)
{
    // A peer that closes its socket while a request is sent must fail that
    // request, not end the process before it records what it did; libcurl
    // is told not to touch signals itself.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc >= 2 && argv[1] == window_helper_option)
        return window_helper_main(cli_args(argv + 2, argv + argc), std::cin, std::cout, std::cerr);
    cli_provide_sync(cmd_sync);
    const int code = cli_main(argc, argv, std::cout, std::cerr);
    if (code == 0 && !std::cout.flush()) {
        std::cerr << "dravix: cannot write to standard output\n";
        return 1;
    }
    return code;
}
