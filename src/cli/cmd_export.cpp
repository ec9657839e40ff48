// dravix export FILE [--ics] [OUT]: writes the calendar in the text calendar
// format, or with --ics as an iCalendar file, to OUT (replaced safely, the
// old file kept as its backup) or to standard output.
#include <memory>
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "format/export_file.h"
#include "format/ical.h"
#include "format/ical_module.h"
#include "format/textfmt.h"

namespace {
constexpr const char* export_usage = "Usage: dravix export FILE [--ics] [OUT]\n";

// Writes the iCalendar form to the file, worded as the text form's failures.
bool write_ical_out(const std::string& path, const calendar_c& book, std::ostream& err)
{
    std::string error;
    replace_failure_t failure;
    if (write_ical_file(path, book, true, error, &failure) == 0)
        return true;
    const std::string& system_text = failure.system_text;
    err << named_failure(path, system_text.empty() ? "cannot be written" : system_text,
                         error.empty() ? "Cannot export calendar" : error);
    return false;
}

bool write_text_out(const std::string& path, const calendar_c& book, std::ostream& err)
{
    export_failure_t failure;
    if (export_text_file(path, book, failure) == 0)
        return true;
    const std::string& system_text = failure.replace.system_text;
    std::string message = failure.message;
    // The system's reason, where there is one, on a line of its own; the
    // backup's message holds it already.
    if (failure.replace.step != replace_step::backup && !system_text.empty())
        message += "\n" + system_text;
    err << named_failure(failure.file, system_text.empty() ? "cannot be written" : system_text, message);
    return false;
}

}  // namespace

int cmd_export(const cli_args& given, std::ostream& out, std::ostream& err)
{
    cli_args args;
    bool ics = false;
    for (const std::string& a : given) {
        if (a == "--ics")
            ics = true;
        else
            args.push_back(a);
    }
    if (args.empty() || args.size() > 2 || args[0].empty() || (args.size() == 2 && args[1].empty())) {
        err << export_usage;
        return 2;
    }
    // Export holds the lock of the file it writes, so that it never writes
    // over a calendar that another Dravix has open.
    std::unique_ptr<calendar_lock_c> lock;
    if (args.size() == 2 && !(lock = lock_for_command(args[1], err)))
        return 1;
    calendar_c book(true);
    if (!load_for_command(args[0], book, err))
        return 1;
    if (!book.exportable) {
        err << "dravix export: the calendar " << args[0] << " may not be exported\n";
        return 1;
    }
    std::string error;
    if (ics && !ical_support(error)) {
        err << "dravix export: " << error << "\n";
        return 1;
    }
    if (args.size() == 1) {
        if ((ics ? write_ical(out, book) : write_text(out, book)) != 0 || !out.flush()) {
            err << "Cannot export calendar\n";
            return 1;
        }
        return 0;
    }
    if (!(ics ? write_ical_out(args[1], book, err) : write_text_out(args[1], book, err)))
        return 1;
    lock->remove_stale_temporaries();
    return 0;
}
