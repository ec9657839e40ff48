// The helper of the window: dravix-sync --window MODE ..., which does for
// the window every read of bytes that come from outside (an iCalendar file
// to import, a subscription's calendar from its server), so that a fault
// of a parser ends this process and never the window with the user's
// unsaved work. The window reads back only files in the calendar file's
// own form and the short answer below.
//
// The window holds the calendar's lock while it has the calendar open, and
// `dravix sync` refuses a locked calendar; the helper works for the lock
// holder, so it takes no lock and never writes the calendar file itself.
//
//   --window import INPUT RESULT
//       Reads INPUT as `dravix import` does, into an empty calendar, and
//       writes that calendar to RESULT (a calendar file; the window adds
//       its appointments to its own).
//   --window share CALENDAR
//       Refreshes the caches of CALENDAR's subscriptions and publishes the
//       appointments given, as its sharing file says, and writes its
//       sharing state, as `dravix sync` does, but leaves the include list
//       (the calendar file) to the window. SIGTERM stops it between two
//       requests; the state of what was done is still written.
//       Asked to sync, it keeps the calendar as saved in step with its
//       collection (sync/two_way.h), but never saves it: when the server
//       changed something, it stops before the save, with nothing taken in
//       the state and nothing sent, and writes the calendar's own
//       appointments with the server's changes to the result file (a
//       calendar file without includes) for the window to save; the run
//       after that save finds both sides equal and sends.
//
// Both ways, standard input and standard output hold lines "KEY VALUE"
// (the value with '\\' written "\\\\", a carriage return "\\r" and a line
// feed "\\n"), the last one "end". Passwords come on standard input only,
// never in the arguments or the environment.
//
// Standard input:
//   now SECONDS             the window's clock, the moment of the run
//   refresh 1, publish 1    (share) what to do
//   url URL, user USER, password PASSWORD
//                           (share) a password for USER at URL, in this order
//   uid UID, ical TEXT      (share) an appointment to publish, in this order
//   sync 1, result PATH, allow-deletions 1
//                           (share) sync, where the calendar with the
//                           server's changes goes, and whether the user
//                           agreed to more deletions than a few
// Standard output, import: added, ignored, expanded, not-imported-count (each
//   a count) and a "note" line for each event not imported; or, when the
//   input cannot be read, error, failed-file and failed-reason (exit 1).
// Standard output, share: for each subscription refreshed "subscription NAME"
//   then result (0 or -1), changed (0 or 1), login-refused (0 or 1) and
//   message; after a publish publish-result, publish-login-refused and
//   publish-message; after a sync sync-result (0 or -1) and either
//   sync-taken 1 (the result file holds the server's changes), sync-from-server
//   and sync-conflicts, or sync-step (none, read, ask, deletions, save, send),
//   the counts sync-from-server, sync-to-server, sync-deleted-here,
//   sync-deleted-there and sync-failed, sync-login-refused and sync-message;
//   state-error when the state could not be written.
//
// Exit status 0, or 1 after a failure told in the answer, 2 on a usage
// error. Anything else (a signal, no "end") is the helper's own fault.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/cli.h"

// The first argument that selects the helper in dravix-sync.
inline constexpr std::string_view window_helper_option = "--window";

// Runs the helper with the arguments after window_helper_option.
int window_helper_main(const cli_args& args, std::istream& in, std::ostream& out, std::ostream& err);
