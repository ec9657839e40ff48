// Reads a calendar file as a subcommand does and exits: the whole process is
// what the scale table sets beside `cat` of the file.
//
//   read_calendar FILE
//
// Prints "appointments N book_bytes B indexed_bytes I": the heap in use for
// the book once read, and once its search has answered one question (the
// search builds its index on first use), both less the heap before.
#include <cstdio>
#include <malloc.h>
#include <string>

#include "format/calfile.h"
#include "model/calendar.h"

namespace {

std::size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_calendar FILE\n");
        return 2;
    }
    const std::size_t before = heap_in_use();
    calendar_c book(true);
    std::string message;
    if (load_calendar(argv[1], book, message) != 0) {
        std::fprintf(stderr, "read_calendar: %s: %s\n", argv[1], message.c_str());
        return 1;
    }
    const std::size_t read = heap_in_use();
    book.reset_search();
    std::time_t when = 0;
    book.find_next(0, when);
    const std::size_t indexed = heap_in_use();
    std::printf("appointments %zu book_bytes %zu indexed_bytes %zu\n", book.onetime.size() + book.repeating.size(),
                read - before, indexed - before);
    return 0;
}
