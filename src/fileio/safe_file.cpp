#include "fileio/safe_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string backup_name(const std::string& path)
{
    if (path.empty())
        return path;
    std::string name = path;
    name.back() = '~';
    return name;
}

namespace {

bool in_group(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void sync_folder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The mode a new file gets: that of the file it replaces, else 0666 less the umask.
mode_t mode_for(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes `backup` a copy of `path` by name: a second hard link, so that
// `path` exists at every moment; a rename where links are not possible.
bool make_backup_of(const std::string& path, const std::string& backup)
{
    if (::access(path.c_str(), F_OK) != 0)
        return true;  // nothing to keep
    ::unlink(backup.c_str());
    if (::link(path.c_str(), backup.c_str()) == 0)
        return true;
    return ::rename(path.c_str(), backup.c_str()) == 0;
}

}  // namespace

bool is_write_protected(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    mode_t bit = S_IWOTH;
    if (st.st_uid == ::geteuid())
        bit = S_IWUSR;
    else if (in_group(st.st_gid))
        bit = S_IWGRP;
    if ((st.st_mode & bit) == 0)
        return true;
    return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

int replace_file(const std::string& path, const std::function<bool(std::ostream&)>& write,
                 bool make_backup, std::string& error, replace_failure_t* failure)
{
    std::string target = path;
    const auto fail = [&](replace_step step, const char* what, int err) {
        std::string system_text = err != 0 ? std::strerror(err) : "";
        error = what;
        if (!system_text.empty())
            error += ": " + system_text;
        if (failure)
            *failure = {step, std::move(system_text), target};
        return -1;
    };

    const auto refuse = [&](const char* why) {
        error = std::string("Cannot create file: ") + why;
        if (failure)
            *failure = {replace_step::create, why, target};
        return -1;
    };
    // What is replaced must be a regular file (or nothing yet). A symbolic
    // link stays a link: its target is the file that is replaced.
    if (path.empty() || path.back() == '/')
        return refuse(std::strerror(EISDIR));
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) == nullptr)
                return fail(replace_step::create, "Cannot create file", errno);
            target = resolved;
            if (::stat(target.c_str(), &st) != 0)
                return fail(replace_step::create, "Cannot create file", errno);
        }
        if (S_ISDIR(st.st_mode))
            return refuse(std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode))
            return refuse("Not a regular file");
    }

    std::ostringstream content;
    if (!write(content) || !content)
        return fail(replace_step::compose, "Cannot write file.", 0);
    const std::string bytes = std::move(content).str();

    const std::string folder = folder_of(target);
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(replace_step::create, "Cannot create file", errno);
    const bool written = ::fchmod(fd, mode_for(target)) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int err = written ? errno : write_errno;
        ::unlink(temp.c_str());
        return fail(replace_step::write, "Cannot write file", err);
    }
    if (make_backup && !make_backup_of(target, backup_name(target))) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(replace_step::backup, "Cannot make backup", err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(replace_step::rename, "Cannot replace file", err);
    }
    sync_folder(folder);
    if (failure)
        *failure = {};
    return 0;
}
