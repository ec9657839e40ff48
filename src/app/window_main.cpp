// The calendar window's program, started by dravix in its place when no
// subcommand is given, and for dravix print, the one subcommand that draws
// with Qt (headless: no window, no display, no settings).
#include <cstring>
#include <iostream>

#include "app/run_window.h"
#include "print/print_command.h"

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "print") == 0)
        return run_print_command(argc, argv, std::cerr);
    return run_window(argc, argv);
}
