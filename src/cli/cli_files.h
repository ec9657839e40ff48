// What the subcommands share about files: messages that name the file, the
// read of a calendar, and the lock a writer of a calendar takes.
//
// A failure that concerns a file begins with the line "dravix: FILE: REASON"
// (the system's text for the error where there is one); the subcommand's
// message follows unchanged on the next lines, so that a script that reads
// the last line finds what it always found.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "fileio/calendar_lock.h"

class calendar_c;
struct calfile_report_t;

// "dravix: FILE: REASON\n" followed by message and a line end. An empty first
// line of message (a failure without a text of its own) gives way to it.
std::string named_failure(const std::string& file, const std::string& reason, const std::string& message);

// Reads the calendar at path (load_calendar). On failure writes the message
// to err, its first line naming the calendar or the included calendar that
// failed, and returns false.
bool load_for_command(const std::string& path, calendar_c& book, std::ostream& err, calfile_report_t* report = nullptr);

// The operands of a subcommand that takes no options: every argument but a
// first "--" (after which an argument that begins with '-' is a name too).
// On an option writes "dravix COMMAND: unknown option 'ARG'" and usage to err
// and returns false.
bool operands_only(const std::vector<std::string>& args, const char* command, const char* usage,
                   std::vector<std::string>& names, std::ostream& err);

// Writes book over the calendar at path with its backup (write_book_file),
// as the window saves. On failure writes the message to err, its first line
// naming the file that could not be written, and returns false.
bool save_for_command(const std::string& path, calendar_c& book, std::ostream& err);

// Takes the lock of the calendar at path, waiting CALENDAR_LOCK_WAIT for
// another writer. On failure writes "dravix: FILE: is in use by another
// Dravix process" (or why it could not be locked) to err and returns null.
std::unique_ptr<calendar_lock_c> lock_for_command(const std::string& path, std::ostream& err);
