// dravix import FILE INPUT: adds the appointments of the text file INPUT to
// the calendar FILE. All or nothing: the calendar is written (keeping its
// backup) only when the whole of INPUT was read.
#include <ostream>
#include <string>
#include <vector>

#include "format/import.h"
#include "cli/cli.h"
#include "cli/cli_files.h"
#include "datetime/clock.h"
#include "model/calendar.h"
#include "format/calfile.h"

namespace {

constexpr const char* import_usage = "Usage: dravix import FILE INPUT\n";

}  // namespace

int cmd_import(const cli_args& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> names;
    if (!operands_only(args, "import", import_usage, names, err))
        return 2;
    if (names.size() != 2) {
        err << "dravix import: needs a calendar FILE and an INPUT text file\n" << import_usage;
        return 2;
    }
    const std::string& file = names[0];
    const std::string& input = names[1];

    // Held from the read of the calendar to its save: a second writer of the
    // calendar would otherwise write its copy over this one's.
    const auto lock = lock_for_command(file, err);
    if (!lock)
        return 1;
    calendar_c book(false);
    calfile_report_t report;
    if (!load_for_command(file, book, err, &report))
        return 1;

    // The window opens such a calendar read-only; replacing it would ignore
    // the user's protection.
    if (is_write_protected(file)) {
        err << "dravix import: the calendar " << file << " is write-protected\n";
        return 1;
    }

    // Appointments that are due already raise no notices.
    book.set_last_notified(now());
    import_state_t state;
    // No include of the input may lead back to the calendar.
    const calendar_file_id_t calendar{report.stamp.device, report.stamp.inode};
    if (read_ascii_file(input, book, state, &calendar) != 0) {
        err << named_failure(state.failed_file, state.failed_reason, state.ascii_error);
        return 1;
    }

    if (!save_for_command(file, book, err))
        return 1;
    lock->remove_stale_temporaries();
    out << import_message(state) << '\n';
    return 0;
}
