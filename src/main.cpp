// The dravix program: with a subcommand it runs the headless command line,
// which is standard C++ only, so it starts in about a millisecond and needs
// no display. The calendar window is a program of its own (dravix-window,
// beside this one or in its libexec folder once installed), started in this
// process's place, so that only the window ever loads Qt; it also runs
// dravix print, which draws its pages with Qt. dravix sync, the one
// subcommand that talks to servers, is the program dravix-sync, started the
// same way, so that no other subcommand loads the network libraries.
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "cli/cli.h"
#include "fileio/own_folder.h"

namespace {

// Runs program (its name, and its path relative to this program's folder
// once installed) in this process's place with the same arguments.
int start_program(const char* name, const char* installed, const char* what, char** argv)
{
    const std::string folder = own_folder();
    // Beside this program in the build tree; in libexec once installed.
    for (const std::string& candidate : {folder + "/" + name, folder + "/" + installed}) {
        if (::access(candidate.c_str(), X_OK) != 0)
            continue;
        ::execv(candidate.c_str(), argv);
        std::cerr << "dravix: " << candidate << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::cerr << "dravix: cannot find the " << what << " program " << name << " beside " << folder << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // dravix print draws with Qt: the window program runs it. A subcommand's
    // usage needs neither helper program.
    const bool help = cli_asks_help(argc, argv);
    const bool print = !help && argc >= 2 && std::strcmp(argv[1], "print") == 0;
    if (!help && argc >= 2 && std::strcmp(argv[1], "sync") == 0)
        return start_program(DRAVIX_SYNC_PROGRAM, DRAVIX_SYNC_INSTALLED, "sharing", argv);
#ifdef DRAVIX_WITH_GUI
    if (print || cli_opens_window(argc, argv))
        return start_program(DRAVIX_WINDOW_PROGRAM, DRAVIX_WINDOW_INSTALLED, "calendar window", argv);
#else
    if (print) {
        std::cerr << "dravix print: this dravix was built without the window, which prints\n";
        return 1;
    }
#endif
    const int code = cli_main(argc, argv, std::cout, std::cerr);
    // What is still buffered may fail only now.
    if (code == 0 && !std::cout.flush()) {
        std::cerr << "dravix: cannot write to standard output\n";
        return 1;
    }
    return code;
}
