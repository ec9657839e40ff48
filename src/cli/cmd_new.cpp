// dravix new FILE [TITLE]: creates an empty calendar file. An existing file is
// never replaced.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>

#include "cli/cli.h"
#include "cli/cli_files.h"
#include "datetime/clock.h"
#include "model/calendar.h"
#include "format/calfile.h"

namespace {

constexpr const char* new_usage = "Usage: dravix new FILE [TITLE]\n";

bool write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int cmd_new(const cli_args& args, std::ostream&, std::ostream& err)
{
    if (args.empty() || args.size() > 2 || args[0].empty()) {
        err << new_usage;
        return 2;
    }
    const std::string& path = args[0];
    app_book_c book(args.size() > 1 ? args[1] : std::string(), false);
    // A new calendar has missed no notices (the window's New does the same).
    book.last_notified = now();
    const std::string bytes = encode_book(book);

    // A calendar that another Dravix has open is never made anew, even when
    // its file is gone meanwhile: that Dravix would save over this one.
    const auto lock = lock_for_command(path, err);
    if (!lock)
        return 1;
    // O_EXCL: a file that appears meanwhile is not replaced either.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            err << "dravix new: " << path << " exists already\n";
        else
            err << "dravix new: cannot create " << path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    const int saved_errno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        err << "dravix new: cannot write " << path << ": " << std::strerror(written ? errno : saved_errno) << '\n';
        return 1;
    }
    return 0;
}
