#include "fileio/safe_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

replace_hook_t& hook()
{
    static replace_hook_t h;
    return h;
}

// The errno a test wants the call at `point` to fail with, or 0.
int injected(replace_point point)
{
    const replace_hook_t& h = hook();
    return h ? h(point) : 0;
}

// Runs `call` unless the seam fails it first; errno tells why it failed.
template <class F>
bool step(replace_point point, F&& call)
{
    if (const int err = injected(point); err != 0) {
        errno = err;
        return false;
    }
    return call();
}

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

std::string base_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, const char* p, std::size_t left)
{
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
    if (injected(replace_point::sync_folder) != 0)
        return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// A new empty temporary file of target's: its descriptor and name, or -1.
int make_temporary(const std::string& target, std::string& name)
{
    name = target + TEMP_INFIX + "XXXXXX";
    return ::mkostemp(name.data(), O_CLOEXEC);
}

// Writes bytes to a new temporary file of target's with the target's mode
// and syncs it. On failure the file is gone and errno says why.
bool write_temporary(const std::string& target, const std::string& bytes, std::string& name, replace_step& failed_at)
{
    failed_at = replace_step::create;
    int fd = -1;
    if (!step(replace_point::create_temp, [&] { return (fd = make_temporary(target, name)) >= 0; }))
        return false;
    failed_at = replace_step::write;
    const bool written =
        step(replace_point::write_temp,
             [&] { return ::fchmod(fd, mode_for(target)) == 0 && write_all(fd, bytes.data(), bytes.size()); }) &&
        step(replace_point::sync_temp, [&] { return ::fsync(fd) == 0; });
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return true;
    ::unlink(name.c_str());
    errno = written ? errno : err;
    return false;
}

// A synced copy of the file at `from` under a new temporary name of target's.
bool copy_to_temporary(const std::string& from, const std::string& target, std::string& name)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = make_temporary(target, name);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    bool ok = ::fchmod(out, mode_for(from)) == 0;
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        ok = write_all(out, chunk, static_cast<std::size_t>(n));
    }
    ok = ok && ::fsync(out) == 0;
    int err = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (!ok) {
        ::unlink(name.c_str());
        errno = err;
    }
    return ok;
}

// A hard link to `from` under a new temporary name of target's. The name is
// taken with mkstemp and given up again for the link; a name that someone
// takes meanwhile is tried anew.
bool link_to_temporary(const std::string& from, const std::string& target, std::string& name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = make_temporary(target, name);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(name.c_str());
        if (::link(from.c_str(), name.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// Makes `backup` hold what `path` holds now: a hard link, or a copy where
// links are not possible, which takes the backup's name by rename, so that
// the backup's name holds an old backup or the new one at every moment.
bool make_backup_of(const std::string& path, const std::string& backup)
{
    struct stat now {
    }, kept{};
    if (::stat(path.c_str(), &now) != 0)
        return true;  // nothing to keep
    // A backup that is a link to the file already (left by a save stopped
    // before its last step) holds it; and rename() between two links of one
    // file would do nothing and leave the temporary link.
    if (::lstat(backup.c_str(), &kept) == 0 && kept.st_dev == now.st_dev && kept.st_ino == now.st_ino)
        return true;
    std::string name;
    if (!step(replace_point::link_backup, [&] { return link_to_temporary(path, path, name); })) {
        if (!step(replace_point::copy_backup, [&] { return copy_to_temporary(path, path, name); }))
            return false;
    }
    if (step(replace_point::rename_backup, [&] { return ::rename(name.c_str(), backup.c_str()) == 0; }))
        return true;
    const int err = errno;
    ::unlink(name.c_str());
    errno = err;
    return false;
}

bool is_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The message of a failure: what failed, the system's text, and on a line
// of its own what the files hold; -1.
int failed(std::string& error, replace_failure_t* failure, replace_failure_t what_failed, const std::string& what,
           const std::string& holds)
{
    error = what;
    if (!what_failed.system_text.empty())
        error += ": " + what_failed.system_text;
    if (!holds.empty())
        error += "\n" + holds;
    if (failure)
        *failure = std::move(what_failed);
    return -1;
}

}  // namespace

bool is_temporary_of(const std::string& target, const std::string& name)
{
    const std::string head = base_of(target) + TEMP_INFIX;
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0)
        return false;
    for (std::size_t i = head.size(); i < name.size(); ++i)
        if (!is_name_character(name[i]))
            return false;
    return true;
}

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

int replace_file(const std::string& path, const std::function<bool(std::ostream&)>& write, bool make_backup,
                 std::string& error, replace_failure_t* failure)
{
    std::string target = path;
    const auto fail = [&](replace_step step_failed, const std::string& what, int err, const std::string& holds) {
        return failed(error, failure, {step_failed, err != 0 ? std::strerror(err) : "", target}, what, holds);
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
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed) {
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) == nullptr)
                return fail(replace_step::create, "Cannot create file", errno, "");
            target = resolved;
            if (::stat(target.c_str(), &st) != 0)
                return fail(replace_step::create, "Cannot create file", errno, "");
        }
        if (S_ISDIR(st.st_mode))
            return refuse(std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode))
            return refuse("Not a regular file");
    }
    // What the target's and the backup's names hold after a failure.
    const std::string backup = backup_name(target);
    const std::string unchanged = existed ? target + " is unchanged." : target + " was not written.";

    std::ostringstream content;
    if (!write(content) || !content)
        return fail(replace_step::compose, "Cannot write file.", 0, "");
    const std::string bytes = std::move(content).str();

    std::string temp;
    replace_step failed_at = replace_step::none;
    if (!write_temporary(target, bytes, temp, failed_at)) {
        const int err = errno;
        if (failed_at == replace_step::create)
            return fail(failed_at, "Cannot create file", err, "");
        return fail(failed_at, "Cannot write file", err, unchanged);
    }
    const bool backed_up = make_backup && existed;
    if (backed_up && !make_backup_of(target, backup)) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(replace_step::backup, "Cannot make backup " + backup, err, unchanged);
    }
    if (!step(replace_point::rename_target, [&] { return ::rename(temp.c_str(), target.c_str()) == 0; })) {
        const int err = errno;
        std::string holds = backed_up ? target + " is unchanged, and " + backup + " holds a copy of it." : unchanged;
        if (::unlink(temp.c_str()) != 0)
            holds += " The new content is in " + temp + ".";
        return fail(replace_step::rename, "Cannot replace file " + target, err, holds);
    }
    sync_folder(folder_of(target));
    if (failure)
        *failure = {};
    return 0;
}

namespace {

// Gives the whole temporary file `temp` the name `target` unless that name
// is taken (errno EEXIST then); errno says why it failed.
bool place_new(const std::string& temp, const std::string& target)
{
    if (step(replace_point::place_target,
             [&] { return ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0; }))
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (step(replace_point::link_target, [&] { return ::link(temp.c_str(), target.c_str()) == 0; })) {
        ::unlink(temp.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    int fd = -1;
    if (!step(replace_point::create_target,
              [&] { return (fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) >= 0; }))
        return false;
    file_stamp_t held;
    const bool stamped = file_stamp_of(fd, held);
    ::close(fd);
    if (step(replace_point::rename_target, [&] { return ::rename(temp.c_str(), target.c_str()) == 0; }))
        return true;
    // The empty file goes again, unless something else took its place.
    const int err = errno;
    file_stamp_t now;
    if (stamped && file_stamp_of(target, now) && now.device == held.device && now.inode == held.inode)
        ::unlink(target.c_str());
    errno = err;
    return false;
}

}  // namespace

int create_file(const std::string& path, const std::function<bool(std::ostream&)>& write, std::string& error,
                replace_failure_t* failure)
{
    const auto fail = [&](replace_step step_failed, const std::string& what, int err, const std::string& holds) {
        return failed(error, failure, {step_failed, err != 0 ? std::strerror(err) : "", path}, what, holds);
    };
    if (path.empty() || path.back() == '/')
        return fail(replace_step::create, "Cannot create file", EISDIR, "");
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return fail(replace_step::exists, "Cannot create file", EEXIST, "");

    std::ostringstream content;
    if (!write(content) || !content)
        return fail(replace_step::compose, "Cannot write file.", 0, "");
    const std::string unwritten = path + " was not written.";
    std::string temp;
    replace_step failed_at = replace_step::none;
    if (!write_temporary(path, std::move(content).str(), temp, failed_at)) {
        const int err = errno;
        return fail(failed_at, failed_at == replace_step::create ? "Cannot create file" : "Cannot write file", err,
                    failed_at == replace_step::create ? "" : unwritten);
    }
    if (!place_new(temp, path)) {
        const int err = errno;
        ::unlink(temp.c_str());
        if (err == EEXIST)
            return fail(replace_step::exists, "Cannot create file", err, "");
        return fail(replace_step::rename, "Cannot create file " + path, err, unwritten);
    }
    sync_folder(folder_of(path));
    if (failure)
        *failure = {};
    return 0;
}

int remove_stale_temporaries(const std::string& target, std::time_t before)
{
    const std::string folder = folder_of(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!is_temporary_of(target, name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_mtime >= before)
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

namespace {

void stamp_from(const struct stat& st, file_stamp_t& stamp)
{
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

bool file_stamp_of(const std::string& path, file_stamp_t& stamp)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp_from(st, stamp);
    return true;
}

bool file_stamp_of(int fd, file_stamp_t& stamp)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    stamp_from(st, stamp);
    return true;
}

void set_replace_hook(replace_hook_t h)
{
    hook() = std::move(h);
}
