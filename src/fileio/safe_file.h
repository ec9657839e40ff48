// Safe replacement of a file: a save that fails or is interrupted never
// leaves a truncated file behind.
#pragma once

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

// The step at which a replacement failed, for callers that word their own
// messages; system_text is the system's text for the error, if any.
enum class replace_step { none, compose, create, write, backup, rename };
struct replace_failure_t {
    replace_step step = replace_step::none;
    std::string system_text;
    std::string target;  // the file replaced: the path, or the target of its link
};

// Writes `path` anew. The bytes that `write` puts into the stream go to a
// temporary file in the same folder, which is flushed and synced; then the
// old file (if any) becomes the backup when `make_backup` is set, and the
// temporary file takes the name. `write` returns false to abandon the save.
// A symbolic link is followed: its target is replaced (with the backup and
// the temporary file beside it) and the link stays. A path that names a
// folder, a device or anything else but a regular file, or ends in '/', is
// refused at the create step before anything is written.
// Returns 0, or -1 with a message in `error`; on failure the old file (or,
// after the backup step, its backup) is intact.
int replace_file(const std::string& path, const std::function<bool(std::ostream&)>& write,
                 bool make_backup, std::string& error, replace_failure_t* failure = nullptr);
