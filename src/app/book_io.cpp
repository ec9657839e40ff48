/*
 * Refuses each write with -1 and a reason in the book, leaving the stream untouched.
 */
#include "app/book_io.h"

#include "model/calendar.h"

int write_book_stream(std::ostream&, app_book_c& book)
{
    book.set_error_text("The calendar file writer is not available.");
    return -1;
}
