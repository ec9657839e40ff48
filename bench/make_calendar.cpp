// Writes the benchmark book of N appointments (bench_books.h) as a calendar
// file, for the scripts that time whole processes on it.
//   make_calendar N FILE
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_books.h"
#include "format/calfile.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_calendar N FILE\n");
        return 2;
    }
    std::size_t n = 0;
    const char* end = argv[1] + std::strlen(argv[1]);
    const auto [p, ec] = std::from_chars(argv[1], end, n);
    if (ec != std::errc() || p != end) {
        std::fprintf(stderr, "make_calendar: not a count: %s\n", argv[1]);
        return 2;
    }
    auto book = make_bench_book(n);
    std::string error;
    if (write_book_file(argv[2], *book, false, error) != 0) {
        std::fprintf(stderr, "make_calendar: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
