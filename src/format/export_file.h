// Export: a book written in the text calendar format (textfmt.h) over a
// file, through the safe replacement that keeps the replaced file as its
// backup. The window's Export and `dravix export` both write here.
#pragma once

#include <string>

#include "fileio/safe_file.h"

class calendar_c;

// Why an export failed.
struct export_failure_t {
    // The step of the replacement that failed and the system's text.
    replace_failure_t replace;
    // The file the failure concerns: the backup when it could not be made,
    // otherwise the file replaced (the target of a link).
    std::string file;
    // The message, by the step: "Cannot create backup file FILE.\nREASON",
    // "Cannot open file" where the new file could not be created, "Cannot
    // export calendar" for a write or rename that failed. Only the backup's
    // message holds the system's text; a caller adds it to the others if it
    // wants to.
    std::string message;
};

// Writes book to path, the old file kept as its backup. 0, or -1 with
// failure filled: the old file and its backup are then as replace_file
// leaves them.
int export_text_file(const std::string& path, const calendar_c& book, export_failure_t& failure);
