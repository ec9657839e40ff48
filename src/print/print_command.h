// dravix print FILE OUT [--view day|week|month] [--from WHEN] [--to WHEN]
// [--landscape]: the calendar as a PDF file with a page for every day, week
// or month of a period, each drawn by the printout as the window prints its
// view. The one subcommand that loads Qt: dravix starts the window program
// for it, which runs it here without a window, a display or the settings.
#pragma once

#include <ctime>
#include <iosfwd>
#include <vector>

#include "platform/view_context.h"

// Runs the subcommand; argv[1] is "print". Returns the exit code: 0
// success, 1 failure (nothing written), 2 usage error.
int run_print_command(int argc, char** argv, std::ostream& err);

// The pages of a period: one for every day, week (Monday to Sunday) or month
// from the one that holds `from` through the one that holds `to`. Each is
// the date the page's view shows, at 12:00:00: today when the page holds
// today, otherwise the page's first day. Empty when `to` lies on an
// earlier page than `from`.
std::vector<std::time_t> print_page_dates(view_kind view, std::time_t from, std::time_t to);
