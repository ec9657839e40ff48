// dravix export FILE [OUT]: writes the calendar in the text calendar format
// to OUT (replaced safely, the old file kept as its backup) or to standard
// output.
#include <memory>
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "fileio/safe_file.h"
#include "format/textfmt.h"

namespace {
constexpr const char* export_usage = "Usage: dravix export FILE [OUT]\n";
}  // namespace

int cmd_export(const cli_args& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args.size() > 2 || args[0].empty() || (args.size() == 2 && args[1].empty())) {
        err << export_usage;
        return 2;
    }
    // Export writes text; it holds the lock of the file it writes, so that
    // it never writes over a calendar that another Dravix has open.
    std::unique_ptr<calendar_lock_c> lock;
    if (args.size() == 2 && !(lock = lock_for_command(args[1], err)))
        return 1;
    app_book_c book(true);
    if (!load_for_command(args[0], book, err))
        return 1;
    if (!book.exportable) {
        err << "dravix export: the calendar " << args[0] << " may not be exported\n";
        return 1;
    }
    if (args.size() == 1) {
        if (write_text(out, book) != 0 || !out.flush()) {
            err << "Cannot export calendar\n";
            return 1;
        }
        return 0;
    }
    std::string error;
    replace_failure_t failure;
    const auto writer = [&book](std::ostream& o) { return write_text(o, book) == 0; };
    if (replace_file(args[1], writer, true, error, &failure) != 0) {
        const std::string& target = failure.target.empty() ? args[1] : failure.target;
        const std::string reason = failure.system_text.empty() ? "cannot be written" : failure.system_text;
        std::string message;
        switch (failure.step) {
        case replace_step::backup:
            err << named_failure(backup_name(target), reason,
                                 "Cannot create backup file " + backup_name(target) + ".\n" + failure.system_text);
            return 1;
        case replace_step::create:
            message = "Cannot open file";
            break;
        default:
            message = "Cannot export calendar";
            break;
        }
        // The system's reason, where there is one, on a line of its own.
        if (!failure.system_text.empty())
            message += "\n" + failure.system_text;
        err << named_failure(target, reason, message);
        return 1;
    }
    lock->remove_stale_temporaries();
    return 0;
}
