#include "cli/cli_files.h"

#include <ostream>

std::unique_ptr<calendar_lock_c> lock_for_command(const std::string& path, std::ostream& err)
{
    lock_failure_t failure;
    auto lock = calendar_lock_c::acquire(path, CALENDAR_LOCK_WAIT, failure);
    if (lock)
        return lock;
    err << "dravix: " << path << ": ";
    if (failure.kind == lock_failure::busy)
        err << "is in use by another Dravix process\n";
    else
        err << "cannot be locked: " << failure.where << ": " << failure.system_text << '\n';
    return nullptr;
}
