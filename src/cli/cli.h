// The headless command line of the dravix program. It reads no settings and
// opens no window, so it runs without a display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

using cli_args = std::vector<std::string>;

// Runs the subcommand named by argv[1]; returns the process exit code.
int cli_main(int argc, char** argv, std::ostream& out, std::ostream& err);

// Whether the arguments ask for the calendar window rather than a
// subcommand: none at all, or one that names a file to open in it (not an
// option, not a subcommand, and an existing path or a name with a "." or
// "/" in it; any other word is an unknown subcommand).
bool cli_opens_window(int argc, char** argv);

// Whether the arguments ask for a subcommand's own usage: a known
// subcommand with --help or -h among its arguments. cli_main then prints
// that usage and succeeds, and runs nothing (a file named --help is never
// made or read).
bool cli_asks_help(int argc, char** argv);

// The usage text printed by --help and after a usage error.
std::string cli_usage();

// The subcommands. Each gets its arguments after the subcommand's name and
// returns the exit code: 0 success, 1 failure, 2 usage error.
int cmd_new(const cli_args& args, std::ostream& out, std::ostream& err);
int cmd_list(const cli_args& args, std::ostream& out, std::ostream& err);
int cmd_export(const cli_args& args, std::ostream& out, std::ostream& err);
int cmd_import(const cli_args& args, std::ostream& out, std::ostream& err);
// One one-time appointment, named by its start and summary (cmd_edit.cpp).
int cmd_add(const cli_args& args, std::ostream& out, std::ostream& err);
int cmd_change(const cli_args& args, std::ostream& out, std::ostream& err);
int cmd_remove(const cli_args& args, std::ostream& out, std::ostream& err);
int cmd_parse(const cli_args& args, std::ostream& out, std::ostream& err);
// In the library dravix_cli_sync, for the program dravix-sync only.
int cmd_sync(const cli_args& args, std::ostream& out, std::ostream& err);

using cli_command_fn = int (*)(const cli_args&, std::ostream&, std::ostream&);
// dravix sync runs in a program of its own (dravix-sync, which dravix starts
// in its place) so that the other subcommands never load the network
// libraries; that program, and tests, give cli_main its subcommand here.
// Without it, cli_main answers sync with a failure.
void cli_provide_sync(cli_command_fn run);
