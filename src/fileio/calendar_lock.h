// One writer at a time for a calendar: an advisory lock that every process
// that writes a calendar holds from before it reads the calendar until its
// save is done (the window for as long as the calendar is open).
//
// The lock is an flock on a file in the folder .local/state/dravix/locks
// (mode 0700) of the home folder that the user database gives the user's id,
// whose name is a hash of the calendar's canonical path: any path fits,
// nothing appears beside the calendar, and the lock stays with the name when
// a save renames a new file over the calendar (a lock on the calendar file
// itself would not). Nothing of the environment chooses the folder: a job of
// cron, ssh or systemd without the desktop's variables, or with a /tmp of its
// own, must find the lock that the window holds. /run/user/UID is no fit
// either: it exists only while the user is logged in, so a job started
// before the login would lock elsewhere than the window started after it.
// The system releases it when the process ends, also when it is killed; the
// holder removes the lock file when it releases the lock, so a lock file is
// left behind only by a process that was killed, and the next holder takes it
// over. flock locks belong to an open file description: two locks of one
// process exclude each other like those of two processes.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

// How long a writer waits for another to finish before it gives up.
inline constexpr std::chrono::milliseconds CALENDAR_LOCK_WAIT{500};

// Why a lock was not taken, for callers that word their own messages.
enum class lock_failure { none, busy, folder, file };
struct lock_failure_t {
    lock_failure kind = lock_failure::none;
    std::string system_text;  // the system's text for the error, if any
    std::string where;        // the lock folder or lock file concerned
};

class calendar_lock_c {
public:
    // Takes the lock of the calendar at path (which need not exist yet),
    // trying again for up to `wait` while another holds it. Null on failure,
    // with `failure` saying why: busy (another Dravix holds it), folder (no
    // lock folder of the user's own could be found or made) or file (the
    // lock file could not be opened or locked).
    static std::unique_ptr<calendar_lock_c> acquire(const std::string& path, std::chrono::milliseconds wait,
                                                    lock_failure_t& failure);
    ~calendar_lock_c();
    calendar_lock_c(const calendar_lock_c&) = delete;
    calendar_lock_c& operator=(const calendar_lock_c&) = delete;

    // The calendar's canonical path: links resolved, the file replaced by
    // a save.
    const std::string& calendar() const { return calendar_; }
    // The lock file.
    const std::string& lock_file() const { return lock_file_; }

    // After a save under the lock: removes the temporary files that earlier,
    // stopped saves of the calendar left (remove_stale_temporaries) and that
    // are older than this lock, so that none is a file a live writer is
    // writing. Returns how many were removed.
    int remove_stale_temporaries() const;

    // The canonical path that names the lock of the calendar at path: the
    // path with its links resolved, or for a file that does not exist yet its
    // folder's resolved path and its name.
    static std::string canonical_calendar_path(const std::string& path);
    // The folder that holds the lock files, made if need be; false with
    // failure set when there is none the user may trust.
    static bool lock_folder(std::string& folder, lock_failure_t& failure);

    // Test seam: the home folder in which the lock folder is made, in place
    // of the user's own; empty restores it.
    static void set_home(std::string home);
    // Test seam: called after the lock file is opened and before it is
    // locked, where another holder may let go of it and remove it.
    static void set_opened_hook(std::function<void()> hook);

private:
    calendar_lock_c(int fd, std::string calendar, std::string lock_file);

    int fd_;
    std::string calendar_;
    std::string lock_file_;
    std::time_t taken_;
};
