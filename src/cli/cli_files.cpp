/*
 * Wraps the calendar reader, the safe writer and the calendar lock so that each failure is already
 * worded on err and a subcommand only tests the result. A subcommand that edits a calendar takes
 * the lock first and holds it through load, edit and save. The functions share no state; failure
 * details travel in structs local to a call or in the caller's report.
 */
#include "cli/cli_files.h"

#include <ostream>

#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "model/calendar.h"

std::string named_failure(const std::string& file, const std::string& reason, const std::string& message)
{
    std::string text = "dravix: " + file + ": " + reason + "\n";
    // Drops one newline at most; an empty message still adds an empty line.
    text += message.starts_with('\n') ? message.substr(1) : message;
    return text + "\n";
}

bool load_for_command(const std::string& path, calendar_c& book, std::ostream& err, calfile_report_t* report)
{
    calfile_report_t own;
    // Needed even when the caller wants no report, since the failed file and reason below come
    // from it.
    calfile_report_t& rep = report ? *report : own;
    std::string message;
    if (load_calendar(path, book, message, &rep) == 0)
        return true;
    const std::string& file = rep.failed_file.empty() ? path : rep.failed_file;
    err << named_failure(file, rep.failed_reason.empty() ? "cannot be read" : rep.failed_reason, message);
    return false;
}

bool save_for_command(const std::string& path, calendar_c& book, std::ostream& err)
{
    std::string error;
    replace_failure_t failure;
    if (write_book_file(path, book, true, error, &failure) == 0)
        return true;
    const std::string& target = failure.target.empty() ? path : failure.target;
    // When the backup step failed, the message names the backup, not the calendar.
    const std::string& written = failure.step == replace_step::backup ? backup_name(target) : target;
    err << named_failure(written, failure.system_text.empty() ? "cannot be written" : failure.system_text, error);
    return false;
}

std::unique_ptr<calendar_lock_c> lock_for_command(const std::string& path, std::ostream& err)
{
    lock_failure_t failure;
    auto lock = calendar_lock_c::acquire(path, CALENDAR_LOCK_WAIT, failure);
    if (lock)
        return lock;
    err << "dravix: " << path << ": ";
    if (failure.kind == lock_failure::busy)
        err << "is in use by another Dravix process\n";
    else
        err << "cannot be locked: " << failure.where << ": " << failure.system_text << '\n';
    return nullptr;
}

bool operands_only(const std::vector<std::string>& args, const char* command, const char* usage,
                   std::vector<std::string>& names, std::ostream& err)
{
    bool options_done = false;
    for (const std::string& arg : args) {
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        // A lone "-" or an empty argument is an operand. The arguments "--", "-x", "--" give the
        // names "-x" and "--".
        if (!options_done && arg.size() > 1 && arg[0] == '-') {
            err << "dravix " << command << ": unknown option '" << arg << "'\n" << usage;
            return false;
        }
        names.push_back(arg);
    }
    return true;
}
