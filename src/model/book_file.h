// Reading a calendar file into a book: the one way the model loads a book
// from a file (include_book and the reader of included books go through it).
#pragma once

#include <string>

class app_book_c;

// Reads the calendar file at path into book (a freshly constructed one).
// 0 on success; -1 on failure, with the reason in the book's error_text
// (and includes_read_ok) as the calendar file reader sets them.
int read_book_file(const std::string& path, app_book_c& book);
