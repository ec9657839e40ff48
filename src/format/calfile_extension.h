// The part of the calendar file after the object's closing "]": what the
// record layout cannot hold (see calfile.h for the layout). For the reader
// and the writer only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "format/calfile_codec.h"

class appointment_c;
class calendar_c;
class recurring_appointment_c;

namespace calfile_internal {

constexpr std::string_view EXTENSION_TAG = "DVX+";
constexpr std::uint32_t EXTENSION_VERSION = 1;

// The records of a read in the order of the file, each list on its own:
// what an entry's index names. nullptr for one a range read left out.
struct file_records_t {
    std::vector<appointment_c*> onetime;
    std::vector<appointment_c*> repeating;
};

// A weekly record that shows one weekday of a series of several to a
// reader of the layout alone: the series' fields, starting at its first
// occurrence on that weekday. It follows the book's series in the file.
struct plain_part_t {
    const recurring_appointment_c* series;
    std::uint32_t series_index;  // in the book's list
    std::time_t start;
};
std::vector<plain_part_t> plain_parts(const calendar_c& book);

// Appends the extension of book, whose series list in the file ends with
// parts, to bytes; none when no record needs one.
void put_extension(std::string& bytes, const calendar_c& book, const std::vector<plain_part_t>& parts);

enum class extension_read { none, read, damaged, newer, too_large };

// Reads the extension at in's position (just after the object's "]"), and
// gives its fields to the records only once the whole of it has been read
// and checked; the plain parts of series leave book's list. none: the data
// end at the "]" (a file without one).
extension_read read_extension(in_bytes& in, const file_records_t& records, calendar_c& book);

}  // namespace calfile_internal
