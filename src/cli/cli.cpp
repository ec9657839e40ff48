/*
 * Picks a subcommand from a table by the first argument, runs it and turns the outcome into an
 * exit code. The same table supplies the usage text, the help for one command and part of the test
 * for whether the command line names a calendar file instead. cli_main checks the argument count,
 * hands over to run_subcommand and then flushes the output. sync has no function in the table, so
 * a program that is to run it must call cli_provide_sync before cli_main.
 */
#include "cli/cli.h"

#include <sys/stat.h>

#include <ostream>
#include <string_view>

namespace {

cli_command_fn sync_command = nullptr;

struct subcommand_t {
    std::string_view name;
    std::string_view synopsis;
    cli_command_fn run;  // nullptr: sync, see cli_provide_sync
};

// The usage text lists them in this order. A synopsis is printed after two spaces or "Usage:
// dravix ", so it starts with the command's name.
constexpr subcommand_t subcommands[] = {
    {"new", "new FILE [TITLE]                       create an empty calendar", cmd_new},
    {"list",
     "list FILE [--from WHEN] [--to WHEN] [--notice]\n"
     "                                         list the appointments of a period",
     cmd_list},
    {"export", "export FILE [--ics] [OUT]              write the calendar as text, or as iCalendar", cmd_export},
    {"import", "import FILE INPUT                      add the appointments of a text file", cmd_import},
    {"add",
     "add FILE WHEN SUMMARY... [--minutes N]\n"
     "                                         add a one-time appointment (60 minutes unless N)",
     cmd_add},
    {"change",
     "change FILE WHEN SUMMARY [--start WHEN] [--summary TEXT]\n"
     "        [--minutes N]                    change the appointment at WHEN with that summary",
     cmd_change},
    {"remove", "remove FILE WHEN SUMMARY               remove the appointment at WHEN with that summary", cmd_remove},
    {"parse", "parse [--today YYYY/MM/DD] TEXT...     read a date specification", cmd_parse},
    {"sync", "sync FILE                              refresh the subscriptions, publish the calendar", nullptr},
};

// Run by the window program, which draws the pages (main.cpp).
constexpr std::string_view print_synopsis =
    "print FILE OUT [--view day|week|month] [--from WHEN]\n"
    "        [--to WHEN] [--landscape]        draw the calendar into a PDF file";

// The synopsis of the subcommand called name; empty for an unknown name.
std::string_view synopsis_of(std::string_view name)
{
    // print has no table entry but must be known here for its help to work: cli_asks_help takes an
    // empty result for an unknown name.
    if (name == "print")
        return print_synopsis;
    for (const auto& sub : subcommands)
        if (sub.name == name)
            return sub.synopsis;
    return {};
}

}  // namespace

void cli_provide_sync(cli_command_fn run)
{
    sync_command = run;
}

std::string cli_usage()
{
    std::string text =
        "Usage: dravix [SUBCOMMAND [ARGS...]]\n"
        "Without a subcommand, dravix opens the calendar window.\n"
        "Subcommands:\n";
    for (const auto& sub : subcommands) {
        text += "  ";
        text += sub.synopsis;
        text += '\n';
    }
    text += "  ";
    text += print_synopsis;
    text += '\n';
    text +=
        "  --help                                 show this text\n"
        "  --version                              show the program's version\n";
    return text;
}

namespace {

// Reads argv[1] unchecked, so argc must be at least 2.
int run_subcommand(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    const std::string_view name = argv[1];
    if (name == "--version") {
        out << "Dravix " DRAVIX_PRODUCT_VERSION "\n";
        return 0;
    }
    if (name == "--help") {
        out << cli_usage();
        return 0;
    }
    // Comes before the lookup, so the help of sync is shown even where nothing was provided to run
    // it.
    if (cli_asks_help(argc, argv)) {
        out << "Usage: dravix " << synopsis_of(name) << '\n';
        return 0;
    }
    for (const auto& sub : subcommands) {
        if (sub.name != name)
            continue;
        const auto run = sub.run ? sub.run : sync_command;
        if (!run) {
            err << "dravix " << name << ": this program cannot run it (dravix starts dravix-" << name << ")\n";
            return 1;
        }
        // Drops the program and the subcommand: dravix new a.dvx Work passes on a.dvx and Work.
        return run(cli_args(argv + 2, argv + argc), out, err);
    }
    err << "dravix: unknown subcommand '" << name << "'\n" << cli_usage();
    return 2;
}

}  // namespace

bool cli_asks_help(int argc, char** argv)
{
    if (argc < 3 || synopsis_of(argv[1]).empty())
        return false;
    // Counts at any position after the name, even among the words of a summary.
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h")
            return true;
    return false;
}

bool cli_opens_window(int argc, char** argv)
{
    if (argc < 2)
        return true;
    if (argc > 2)
        return false;
    const std::string_view arg = argv[1];
    if (arg.empty() || arg.front() == '-')
        return false;
    // A name in the table wins over a file called the same: a file named list has to be given as
    // ./list.
    for (const auto& sub : subcommands)
        if (sub.name == arg)
            return false;
    struct stat st {};
    // A name with a dot or slash counts even if no such file exists, as trips.dvx does; a bare
    // word such as trips must exist.
    return arg.find_first_of("./") != std::string_view::npos || ::stat(argv[1], &st) == 0;
}

int cli_main(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    if (argc < 2) {
        err << cli_usage();
        return 2;
    }
    // A failing code is returned as it is; only a 0 still depends on the flush.
    const int code = run_subcommand(argc, argv, out, err);
    // Output that never arrived (a full disk, a closed pipe) is no success.
    if (code == 0 && !out.flush()) {
        err << "dravix: cannot write to standard output\n";
        return 1;
    }
    return code;
}
