// Safe replacement of a file: a save that fails or is interrupted never
// leaves a truncated file behind, and the file's name holds a whole file at
// every moment.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <string>

// Whether the user may not write the file, by its permission bits for the
// user's class (owner, group or others); a file on a read-only file system
// counts as well. The super-user's right to write anyway does not count: a
// user who marked a file read-only means it.
bool is_write_protected(const std::string& path);

// The backup name of a path: its last character replaced by '~'.
std::string backup_name(const std::string& path);

// The name pattern of the temporary files of a replacement of `target`:
// target + TEMP_INFIX + six letters or digits. The infix sets them apart
// from names a user gives copies ("work.dvx.backup"), so that only files of
// ours are ever taken for stale ones.
inline constexpr const char* TEMP_INFIX = ".~";
bool is_temporary_of(const std::string& target, const std::string& name);

// The step at which a replacement failed, for callers that word their own
// messages; system_text is the system's text for the error, if any.
// `exists`: create_file found the name taken.
enum class replace_step { none, compose, create, write, backup, rename, exists };
struct replace_failure_t {
    replace_step step = replace_step::none;
    std::string system_text;
    std::string target;  // the file replaced: the path, or the target of its link
};

// Writes `path` anew:
//   1. the bytes that `write` puts into the stream go to a new temporary
//      file beside the target, which is written and synced;
//   2. with `make_backup`, the old file (if any) becomes the backup: a hard
//      link to it, or where the file system has none a synced copy, is made
//      under a temporary name and renamed to the backup name;
//   3. the temporary file is renamed over the target.
// The target's name therefore holds the old file until the last step puts
// the new one there, and the backup's name an old backup or the new one:
// a failure or a kill at any moment leaves both whole. A killed replacement
// can leave its temporary files (see remove_stale_temporaries).
// `write` returns false to abandon the save. A symbolic link is followed:
// its target is replaced (with the backup and the temporary files beside
// it) and the link stays. A path that names a folder, a device or anything
// else but a regular file, or ends in '/', is refused at the create step
// before anything is written.
// Returns 0, or -1 with a message in `error` that begins with "Cannot create
// file", "Cannot write file", "Cannot make backup" or "Cannot replace file"
// and says on its last line what the target and the backup hold.
int replace_file(const std::string& path, const std::function<bool(std::ostream&)>& write, bool make_backup,
                 std::string& error, replace_failure_t* failure = nullptr);

// Writes a new file at `path` and never replaces one: the bytes go to a
// synced temporary file as in replace_file, which then takes the name only
// where nothing holds it yet, by a rename that refuses to replace; where the
// file system lacks that, by a hard link; where it lacks both, the name is
// first taken by an empty file that the whole one then replaces (the one
// moment at which a kill leaves an empty file). So a stopped creation leaves
// no file, or at most its temporary file. A name that is taken, also when
// it is taken meanwhile (a dangling link too), fails at step `exists` and
// stays as it is.
// Returns 0, or -1 with a message in `error` that begins with "Cannot create
// file".
int create_file(const std::string& path, const std::function<bool(std::ostream&)>& write, std::string& error,
                replace_failure_t* failure = nullptr);

// Removes what replacements of `target` left behind when they were stopped:
// its temporary files (is_temporary_of) that are regular files of this user
// last changed before `before`. Only for a caller that holds the target's
// calendar lock: no other writer of ours can be writing them then. Returns
// how many were removed.
int remove_stale_temporaries(const std::string& target, std::time_t before);

// What tells a file apart from one put in its place: device, inode, size and
// time of the last change. The window compares the stamp of the calendar it
// read with that of the file before it saves, to notice a calendar replaced
// on disk by something else meanwhile.
struct file_stamp_t {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // nanoseconds since 1970
    bool operator==(const file_stamp_t&) const = default;
};
// The stamp of the file at path (links followed); false when it has none.
bool file_stamp_of(const std::string& path, file_stamp_t& stamp);
// The stamp of an open file.
bool file_stamp_of(int fd, file_stamp_t& stamp);

// Test seam: the system calls of a replacement, in their order. A hook that
// is set is asked before each; a nonzero answer is an errno with which that
// call then fails (a test may also end the process there). Where links fail
// the copy follows the link step. An empty function restores the plain calls.
enum class replace_point {
    create_temp,  // the temporary file for the new content
    write_temp,
    sync_temp,
    link_backup,    // a hard link to the old file under a temporary name
    copy_backup,    // where that fails: a copy of the old file, written and synced
    rename_backup,  // the link or the copy takes the backup name
    rename_target,  // the new content takes the target's name
    sync_folder,
    // create_file, after sync_temp:
    place_target,   // a rename that does not replace
    link_target,    // where that is not supported: a hard link to the temporary file
    create_target,  // where neither is: the empty file that holds the name, then rename_target
};
using replace_hook_t = std::function<int(replace_point)>;
void set_replace_hook(replace_hook_t hook);
