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
    std::string message;
    if (load_calendar(args[0], book, message) != 0) {
        err << message << '\n';
        return 1;
    }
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
        switch (failure.step) {
        case replace_step::backup:
            err << "Cannot create backup file " << backup_name(failure.target) << ".\n" << failure.system_text << '\n';
            break;
        case replace_step::create:
            err << "Cannot open file\n";
            break;
        default:
            err << "Cannot export calendar\n";
            break;
        }
        // The system's reason, where there is one, on a line of its own.
        if (failure.step != replace_step::backup && !failure.system_text.empty())
            err << failure.system_text << '\n';
        return 1;
    }
    lock->remove_stale_temporaries();
    return 0;
}
