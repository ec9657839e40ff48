// The dravix program: with a subcommand it runs the headless command line and
// never creates a window; without one it starts the calendar window.
#include <iostream>

#include "cli/cli.h"
#ifdef DRAVIX_WITH_GUI
#include "app/run_window.h"
#endif

int main(int argc, char** argv)
{
    if (argc > 1) {
        const int code = cli_main(argc, argv, std::cout, std::cerr);
        // What is still buffered may fail only now.
        if (code == 0 && !std::cout.flush()) {
            std::cerr << "dravix: cannot write to standard output\n";
            return 1;
        }
        return code;
    }
#ifdef DRAVIX_WITH_GUI
    return run_window(argc, argv);
#else
    std::cerr << cli_usage();
    return 2;
#endif
}
