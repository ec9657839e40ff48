#include "model/book_file.h"

// Placeholder until the calendar file reader exists: no file can be read.
int read_book_file(const std::string&, app_book_c&)
{
    return -1;
}
