// The dravix program: with a subcommand it runs the headless command line and
// never creates a window; without one it starts the calendar window.
#include <iostream>

#include "cli/cli.h"
#ifdef DRAVIX_WITH_GUI
#include "app/run_window.h"
#endif

int main(int argc, char** argv)
{
    if (argc > 1)
        return cli_main(argc, argv, std::cout, std::cerr);
#ifdef DRAVIX_WITH_GUI
    return run_window(argc, argv);
#else
    std::cerr << cli_usage();
    return 2;
#endif
}
