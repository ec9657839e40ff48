/*
 * Loads a book by handing path and book to read_calendar_file.
 */
#include "model/book_file.h"

#include "model/calfile.h"

int read_book_file(const std::string& path, app_book_c& book)
{
    return read_calendar_file(path, book);
}
