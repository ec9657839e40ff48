// The calendar file stream of a book, as the frame writes it.
#pragma once

#include <iosfwd>

class app_book_c;

// Writes the book as a calendar file stream; 0, or -1 with the reason in the
// book's error_text. The change marks are left as they are.
int write_book_stream(std::ostream& out, app_book_c& book);
