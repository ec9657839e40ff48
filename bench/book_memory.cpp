// What a calendar takes in memory and how long its read takes, beside its
// file: the heap the book holds with its search indexes built (a search
// from the start of 2020, and one of notice times), in all and per
// appointment, and the median time of reading the book against reading
// the file's bytes alone.
//   book_memory FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_books.h"
#include "format/calfile.h"
#include "model/calendar.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads the file's bytes into one buffer of its size, as a plain reader would.
std::size_t read_bytes_only(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got;
}

std::size_t heap_in_use()
{
    // Large blocks are mapped on their own and counted apart.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: book_memory FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    bench_time_zone();
    // First, while nothing was read: freed records are kept for the next.
    const std::size_t before = heap_in_use();
    std::size_t appointments = 0;
    std::size_t held = 0;
    {
        calendar_c book(false);
        if (read_calendar_file(argv[1], book) != 0)
            return 1;
        std::time_t when = 0;
        book.reset_search();
        book.find_next(bench_moment(2020, 1, 1), when);
        book.reset_search();
        book.find_next(bench_moment(2020, 1, 1), when, true);
        appointments = book.onetime.size() + book.repeating.size();
        held = heap_in_use() - before;
    }
    std::vector<double> bytes_times, book_times;
    std::size_t file_size = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        file_size = read_bytes_only(argv[1]);
        bytes_times.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        calendar_c book(false);
        if (read_calendar_file(argv[1], book) != 0) {
            std::fprintf(stderr, "book_memory: %s\n", book.error_text().c_str());
            return 1;
        }
        book_times.push_back(seconds_since(start));
    }

    std::printf("file              %10zu bytes  %6.1f per appointment\n", file_size,
                static_cast<double>(file_size) / static_cast<double>(std::max<std::size_t>(appointments, 1)));
    std::printf("book with indexes %10zu bytes  %6.1f per appointment  %.2fx the file\n", held,
                static_cast<double>(held) / static_cast<double>(std::max<std::size_t>(appointments, 1)),
                static_cast<double>(held) / static_cast<double>(std::max<std::size_t>(file_size, 1)));
    std::printf("record            %10zu bytes one-time, %zu recurring\n", sizeof(one_time_appointment_c),
                sizeof(recurring_appointment_c));
    const double b = median(bytes_times), r = median(book_times);
    std::printf("read of the bytes %10.2f ms\nread of the book  %10.2f ms  %.1fx the bytes\n", b * 1e3, r * 1e3, r / b);
    return 0;
}
