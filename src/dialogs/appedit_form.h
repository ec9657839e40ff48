// What the Appointment Editor does without widgets: finding the appointment
// of a row of its day list.
#pragma once

#include <cstdint>

class app_base_c;
class app_book_c;

// The appointment with this serial number in the book or in a book it
// includes, or nullptr when none has it (it was destroyed since the row was
// made). Rows keep serial numbers, not pointers, so a row never reaches a
// record that is gone.
app_base_c* find_record(const app_book_c& book, std::uint64_t serial);
