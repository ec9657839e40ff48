// The calendar window's program, started by dravix in its place when no
// subcommand is given.
#include "app/run_window.h"

int main(int argc, char** argv)
{
    return run_window(argc, argv);
}
