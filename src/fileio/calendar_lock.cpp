#include "fileio/calendar_lock.h"

#include "fileio/fnv_hash.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fileio/safe_file.h"

namespace {

// A temporary file older than the lock by this much cannot be one that a
// save is writing: every writer of ours holds the lock while it saves, and
// the margin covers coarse file times and writers that do not lock yet.
constexpr std::time_t STALE_MARGIN = 60;

constexpr std::chrono::milliseconds RETRY_STEP{10};

bool fail(lock_failure_t& failure, lock_failure kind, int err, const std::string& where)
{
    failure = {kind, err != 0 ? std::strerror(err) : "", where};
    return false;
}

// A folder that only the user can enter: made with mode 0700 if missing, and
// refused unless it is a real folder (no link) of the user's with no rights
// for anyone else, since a lock folder of someone else's could be used to
// hold the user's writers off or to make them write at the same time.
bool private_folder(const std::string& folder, lock_failure_t& failure)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(failure, lock_failure::folder, errno, folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return fail(failure, lock_failure::folder, errno, folder);
    if (!S_ISDIR(st.st_mode))
        return fail(failure, lock_failure::folder, ENOTDIR, folder);
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail(failure, lock_failure::folder, EACCES, folder);
    return true;
}

std::string& home_override()
{
    static std::string home;
    return home;
}

std::function<void()>& opened_hook()
{
    static std::function<void()> hook;
    return hook;
}

// The user's home folder as the user database has it (not $HOME, which a
// job may set otherwise); "" when there is none.
std::string home_of_user()
{
    if (!home_override().empty())
        return home_override();
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int err = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (err == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (err != 0 || !found || !entry.pw_dir || entry.pw_dir[0] != '/')
            return {};
        return entry.pw_dir;
    }
}

// A folder that may be shared with other programs of the user's: made with
// mode 0700 when it is missing, and kept as it is when it exists.
bool made_folder(const std::string& folder, lock_failure_t& failure)
{
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    return fail(failure, lock_failure::folder, errno, folder);
}

// The name of a lock only has to tell calendars apart; two that collide
// merely exclude each other.
std::uint64_t hash_of(const std::string& text)
{
    return fnv1a_64(text);
}

bool same_file(int fd, const std::string& path)
{
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

std::string calendar_lock_c::canonical_calendar_path(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::realpath(folder.c_str(), resolved) != nullptr)
        return std::string(resolved) + (resolved[1] == '\0' ? "" : "/") + name;
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

bool calendar_lock_c::lock_folder(std::string& folder, lock_failure_t& failure)
{
    const std::string home = home_of_user();
    if (home.empty())
        return fail(failure, lock_failure::folder, ENOENT, "the home folder of user " + std::to_string(::geteuid()));
    for (const char* part : {"/.local", "/.local/state", "/.local/state/dravix"})
        if (!made_folder(home + part, failure))
            return false;
    folder = home + "/.local/state/dravix/locks";
    return private_folder(folder, failure);
}

void calendar_lock_c::set_home(std::string home)
{
    home_override() = std::move(home);
}

void calendar_lock_c::set_opened_hook(std::function<void()> hook)
{
    opened_hook() = std::move(hook);
}

std::unique_ptr<calendar_lock_c> calendar_lock_c::acquire(const std::string& path, std::chrono::milliseconds wait,
                                                          lock_failure_t& failure)
{
    failure = {};
    std::string folder;
    if (!lock_folder(folder, failure))
        return nullptr;
    std::string calendar = canonical_calendar_path(path);
    char name[40];
    std::snprintf(name, sizeof name, "/calendar-%016llx.lock", static_cast<unsigned long long>(hash_of(calendar)));
    std::string lock_file = folder + name;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            fail(failure, lock_failure::file, errno, lock_file);
            return nullptr;
        }
        if (opened_hook())
            opened_hook()();
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A holder removes the file before it lets go, so a lock taken on
            // a file that is no longer under the name is no lock: try anew.
            if (same_file(fd, lock_file))
                return std::unique_ptr<calendar_lock_c>(
                    new calendar_lock_c(fd, std::move(calendar), std::move(lock_file)));
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK) {
            fail(failure, lock_failure::file, err, lock_file);
            return nullptr;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            fail(failure, lock_failure::busy, 0, lock_file);
            return nullptr;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(RETRY_STEP, deadline - now));
    }
}

calendar_lock_c::calendar_lock_c(int fd, std::string calendar, std::string lock_file)
    : fd_(fd), calendar_(std::move(calendar)), lock_file_(std::move(lock_file)), taken_(std::time(nullptr))
{
}

calendar_lock_c::~calendar_lock_c()
{
    // Removed while still held: whoever opens the name afterwards gets a
    // new file, and one who locked the old one sees that it is gone.
    ::unlink(lock_file_.c_str());
    ::close(fd_);
}

int calendar_lock_c::remove_stale_temporaries() const
{
    return ::remove_stale_temporaries(calendar_, taken_ - STALE_MARGIN);
}
