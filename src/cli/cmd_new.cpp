// dravix new FILE [TITLE]: creates an empty calendar file. An existing file is
// never replaced, and the name holds a whole calendar or nothing.
#include <ostream>
#include <string>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "datetime/clock.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "model/calendar.h"

namespace {

constexpr const char* new_usage = "Usage: dravix new FILE [TITLE]\n";

}  // namespace

int cmd_new(const cli_args& args, std::ostream&, std::ostream& err)
{
    if (args.empty() || args.size() > 2 || args[0].empty()) {
        err << new_usage;
        return 2;
    }
    const std::string& path = args[0];
    calendar_c book(args.size() > 1 ? args[1] : std::string(), false);
    // A new calendar has missed no notices (the window's New does the same).
    book.last_notified = now();
    const std::string bytes = encode_book(book);

    // A calendar that another Dravix has open is never made anew, even when
    // its file is gone meanwhile: that Dravix would save over this one.
    const auto lock = lock_for_command(path, err);
    if (!lock)
        return 1;
    std::string error;
    replace_failure_t failure;
    const auto write = [&bytes](std::ostream& out) { return static_cast<bool>(out << bytes); };
    if (create_file(path, write, error, &failure) != 0) {
        if (failure.step == replace_step::exists)
            err << "dravix new: " << path << " exists already\n";
        else if (failure.step == replace_step::create)
            err << "dravix new: cannot create " << path << ": " << failure.system_text << '\n';
        else
            err << "dravix new: cannot write " << path << ": " << failure.system_text << '\n';
        return 1;
    }
    lock->remove_stale_temporaries();
    return 0;
}
