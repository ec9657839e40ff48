/*
 * Reads a file into memory under a fixed limit and sorts what can go wrong into distinct results.
 * The file is opened once, and type, mode and size are taken from that descriptor rather than from
 * the path, so they describe the very file that is read even if the path is replaced meanwhile.
 */
#include "net/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

small_file_read read_small_file(const std::string& path, std::size_t max, std::string& bytes, std::string& system_text,
                                unsigned* mode)
{
    bytes.clear();
    system_text.clear();
    // Non-blocking, so that opening a FIFO cannot wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return small_file_read::missing;
        system_text = std::strerror(errno);
        return small_file_read::failed;
    }
    // system_text is set before this runs, because close may change errno.
    const auto done = [fd](small_file_read result) {
        ::close(fd);
        return result;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        system_text = std::strerror(errno);
        return done(small_file_read::failed);
    }
    if (mode)
        *mode = static_cast<unsigned>(st.st_mode & 07777);
    if (!S_ISREG(st.st_mode))
        return done(small_file_read::not_regular);
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > max)
        return done(small_file_read::too_large);
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            system_text = std::strerror(errno);
            bytes.clear();
            return done(small_file_read::failed);
        }
        if (n == 0)
            return done(small_file_read::read);
        // The size from fstat can be out of date, so the limit is checked again before each
        // append. With max 10000, a first 8192 bytes fit; 2000 more would make 10192, and all of
        // it is dropped.
        if (bytes.size() + static_cast<std::size_t>(n) > max) {
            bytes.clear();
            return done(small_file_read::too_large);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}
