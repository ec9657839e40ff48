// The part of the calendar file after the object's closing "]": what the
// record layout cannot hold (see calfile.h for the layout). For the reader
// and the writer only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/calfile_codec.h"

class appointment_c;
class calendar_c;

namespace calfile_internal {

constexpr std::string_view EXTENSION_TAG = "DVX+";
constexpr std::uint32_t EXTENSION_VERSION = 1;

// The records of a read in the order of the file, each list on its own:
// what an entry's index names. nullptr for one a range read left out.
struct file_records_t {
    std::vector<appointment_c*> onetime;
    std::vector<appointment_c*> repeating;
};

// Appends the extension of book to bytes, none when no record needs one.
void put_extension(std::string& bytes, const calendar_c& book);

enum class extension_read { none, read, damaged, newer, too_large };

// Reads the extension at in's position (just after the object's "]"), and
// gives its fields to the records only once the whole of it has been read
// and checked. none: the data end at the "]" (a file without one).
extension_read read_extension(in_bytes& in, const file_records_t& records);

}  // namespace calfile_internal
