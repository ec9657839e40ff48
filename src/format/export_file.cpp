/*
 * Runs the text writer inside replace_file and, when that fails, turns the step reached into the
 * file to name and the message to show.
 */
#include "format/export_file.h"

#include <ostream>

#include "format/textfmt.h"

int export_text_file(const std::string& path, const calendar_c& book, export_failure_t& failure)
{
    failure = {};
    // Required by replace_file but not passed on: the messages below are built from the failed
    // step instead.
    std::string error;
    const auto writer = [&book](std::ostream& out) { return write_text(out, book) == 0; };
    if (replace_file(path, writer, true, error, &failure.replace) == 0)
        return 0;
    // An empty target means none was reported, so path stands in and failure.file still names
    // something.
    const std::string& target = failure.replace.target.empty() ? path : failure.replace.target;
    switch (failure.replace.step) {
    case replace_step::backup:
        failure.file = backup_name(target);
        failure.message = "Cannot create backup file " + failure.file + ".\n" + failure.replace.system_text;
        break;
    case replace_step::create:
        failure.file = target;
        failure.message = "Cannot open file";
        break;
    default:
        failure.file = target;
        failure.message = "Cannot export calendar";
        break;
    }
    return -1;
}
