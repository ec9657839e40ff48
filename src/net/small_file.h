// A whole small file read with a bound: for files that name settings or
// secrets (a sharing file, its state, ~/.netrc), which a mistake or another
// user may have made a FIFO (a read that never ends) or a link to a device
// such as /dev/zero (one that never stops growing).
#pragma once

#include <cstddef>
#include <string>

enum class small_file_read { read, missing, not_regular, too_large, failed };

// Reads the regular file at path whole when it holds at most max bytes.
// Anything else (a FIFO, a device, a folder, also behind a link) is refused
// before a byte of it is read, and so is a file that grows past max while it
// is read. failed: system_text says why (open or read). mode, when given,
// gets the file's permission bits once it was opened.
small_file_read read_small_file(const std::string& path, std::size_t max, std::string& bytes, std::string& system_text,
                                unsigned* mode = nullptr);
