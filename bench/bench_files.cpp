// Reading and writing calendar files and the text format, on books of 1,000,
// 10,000 and 100,000 appointments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "bench_books.h"
#include "format/calfile.h"
#include "fileio/safe_file.h"
#include "format/textfmt.h"
#include "model/appointment_lists.h"

namespace {

// The number given to Arg when the benchmark is registered.
std::size_t size_of(benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

// The process id keeps two runs at the same time off each other's files. Within one run the same
// extension gives the same path, so each benchmark removes its file at the end.
std::string bench_path(const char* ext)
{
    return (std::filesystem::temp_directory_path() / ("dravix-bench-" + std::to_string(::getpid()) + ext)).string();
}

// A plain counter, neither a rate nor an average: the size of one encoded book, however many
// iterations ran.
void bytes_counter(benchmark::State& state, std::size_t bytes)
{
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodeBook(benchmark::State& state)
{
    // Fetched before the loop, so building the book on first use isn't timed.
    const calendar_c& book = book_of(size_of(state));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string s = encode_book(book);
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    bytes_counter(state, bytes);
}

// The whole save: the stream, a temporary file flushed to disk, the backup
// and the renaming.
void BM_WriteBookFile(benchmark::State& state)
{
    calendar_c& book = book_of(size_of(state));
    const std::string path = bench_path(".dvx");
    std::string error;
    // After the first successful pass the path already exists, so later passes replace a file
    // where the first one creates it.
    for (auto _ : state) {
        if (write_book_file(path, book, true, error) != 0)
            state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
    std::remove(backup_name(path).c_str());
}

void BM_DecodeBook(benchmark::State& state)
{
    // Encoded once, outside the timing; the loop measures decoding from memory without file
    // access.
    const std::string bytes = encode_book(book_of(size_of(state)));
    for (auto _ : state) {
        // A new book for each pass, so that records don't pile up. Its construction and
        // destruction are part of the time.
        calendar_c book(false);
        if (read_book_bytes(bytes, book) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.onetime.size());
    }
    bytes_counter(state, bytes.size());
}

// Opening a calendar: the file read and the book built (and destroyed).
void BM_ReadBookFile(benchmark::State& state)
{
    const std::string path = bench_path(".dvx");
    std::string error;
    // One untimed write supplies the file that all passes read.
    if (write_book_file(path, book_of(size_of(state)), false, error) != 0)
        state.SkipWithError(error.c_str());
    for (auto _ : state) {
        calendar_c book(false);
        if (read_calendar_file(path, book) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.onetime.size());
    }
    std::remove(path.c_str());
}

// The read of dravix list: the one-time appointments of one day kept.
void BM_ReadBookFileForADay(benchmark::State& state)
{
    const std::string path = bench_path(".dvx");
    std::string error;
    if (write_book_file(path, book_of(size_of(state)), false, error) != 0)
        state.SkipWithError(error.c_str());
    const std::time_t day = bench_moment(2020, 6, 15);
    for (auto _ : state) {
        calendar_c book(true);
        // The range isn't passed to the read below, so it has to be in place before that call and
        // live until it returns. It covers 00:00:00 to 23:59:59, as 86399 is one second short of a
        // day.
        const read_range_scope_t range(day, day + 86399, false);
        if (read_calendar_file(path, book) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.onetime.size());
    }
    std::remove(path.c_str());
}

void BM_WriteText(benchmark::State& state)
{
    const calendar_c& book = book_of(size_of(state));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        write_text(out, book);
        // str() copies the whole text, and that copy is timed along with the writing.
        bytes = out.str().size();
    }
    bytes_counter(state, bytes);
}

void BM_ReadText(benchmark::State& state)
{
    std::ostringstream out;
    write_text(out, book_of(size_of(state)));
    const std::string text = out.str();
    for (auto _ : state) {
        // A stream that was read to its end yields nothing more, so each pass starts a new one.
        // Its copy of the text counts in the time.
        std::istringstream in(text);
        calendar_c book(false);
        if (read_text(in, book) != 0)
            state.SkipWithError(book.error_text().c_str());
        benchmark::DoNotOptimize(book.onetime.size());
    }
}

}  // namespace

// An import of N events at one moment (all alike but their summaries, made
// in one second): add_new into an empty list and into one that holds them
// already, where every one is found alike.
void BM_AddNewTies(benchmark::State& state)
{
    const std::size_t n = size_of(state);
    // Builds n records that tie on creation time, start and duration; the number in the summary
    // alone tells them apart. Two calls give equal but separate batches.
    const auto made = [n] {
        std::vector<std::unique_ptr<one_time_appointment_c>> rs;
        rs.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            auto r = std::make_unique<one_time_appointment_c>(false);
            r->set_created(1000);
            r->set_start(1600000000);
            r->set_duration(3600);
            r->set_summary("event " + std::to_string(i));
            rs.push_back(std::move(r));
        }
        return rs;
    };
    for (auto _ : state) {
        // Making the list and both batches is left out of the time. Their destruction at the end
        // of the pass comes after ResumeTiming and is counted.
        state.PauseTiming();
        one_time_list_c list(false);
        auto first = made();
        auto again = made();
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.add_new(first));
        // The order matters: the first call fills the empty list, and this one brings n records
        // that each have an equal already there.
        benchmark::DoNotOptimize(list.add_new(again));
    }
}

// Each Arg makes a separate benchmark, and the unit affects only how times are shown. Benchmarks
// of the same size share one book through book_of.
BENCHMARK(BM_EncodeBook)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBookFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBook)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBookFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBookFileForADay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Starts at 10,000, and builds its own records instead of using book_of.
BENCHMARK(BM_AddNewTies)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
