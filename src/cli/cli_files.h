// What the subcommands share about files: the lock a writer of a calendar
// takes.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "fileio/calendar_lock.h"

// Takes the lock of the calendar at path, waiting CALENDAR_LOCK_WAIT for
// another writer. On failure writes "dravix: FILE: is in use by another
// Dravix process" (or why it could not be locked) to err and returns null.
std::unique_ptr<calendar_lock_c> lock_for_command(const std::string& path, std::ostream& err);
