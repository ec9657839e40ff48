// dravix export FILE [OUT]: writes the calendar in the text calendar format
// to OUT (replaced safely, the old file kept as its backup) or to standard
// output.
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "model/calendar.h"
#include "model/calfile.h"
#include "model/safe_file.h"
#include "model/textfmt.h"

namespace {
constexpr const char* export_usage = "Usage: dravix export FILE [OUT]\n";
}  // namespace

int cmd_export(const cli_args& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args.size() > 2 || args[0].empty() || (args.size() == 2 && args[1].empty())) {
        err << export_usage;
        return 2;
    }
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
    const auto writer = [&book](std::ostream& o) { return write_text(o, book) == 0; };
    if (replace_file(args[1], writer, true, error) != 0) {
        err << "Cannot export calendar\n" << error << '\n';
        return 1;
    }
    return 0;
}
