// The occurrence search as the views, the command line and the alarm use
// it, on books of 1,000, 10,000 and 100,000 appointments.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench_books.h"

namespace {

// reset_search, then find_next from `from` and from each answer until past
// `to`; the number of answers.
long enumerate(calendar_c& book, std::time_t from, std::time_t to, bool notice = false)
{
    long count = 0;
    book.reset_search();
    std::time_t t = from;
    std::time_t when = 0;
    while (appointment_c* r = book.find_next(t, when, notice)) {
        if (when > to)
            break;
        benchmark::DoNotOptimize(r);
        ++count;
        t = when;
    }
    return count;
}

void report(benchmark::State& state, long answers)
{
    state.counters["answers"] = static_cast<double>(answers);
}

void BM_Day(benchmark::State& state)
{
    calendar_c& book = book_of(static_cast<std::size_t>(state.range(0)));
    const std::time_t day = bench_moment(2020, 6, 10);
    long answers = 0;
    for (auto _ : state)
        answers = enumerate(book, day, day + 86399);
    report(state, answers);
}

void BM_Week(benchmark::State& state)
{
    calendar_c& book = book_of(static_cast<std::size_t>(state.range(0)));
    const std::time_t monday = bench_moment(2020, 6, 8);
    long answers = 0;
    for (auto _ : state)
        answers = enumerate(book, monday, bench_moment(2020, 6, 15) - 1);
    report(state, answers);
}

// The month view: 42 day listings from the Monday before the 1st.
void BM_MonthView(benchmark::State& state)
{
    calendar_c& book = book_of(static_cast<std::size_t>(state.range(0)));
    long answers = 0;
    for (auto _ : state) {
        answers = 0;
        for (int d = 0; d < 42; ++d) {
            const std::time_t day = bench_moment(2020, 6, 1 + d);
            answers += enumerate(book, day, bench_moment(2020, 6, 2 + d) - 1);
        }
    }
    report(state, answers);
}

void BM_WholeMonth(benchmark::State& state)
{
    calendar_c& book = book_of(static_cast<std::size_t>(state.range(0)));
    long answers = 0;
    for (auto _ : state)
        answers = enumerate(book, bench_moment(2020, 6, 1), bench_moment(2020, 7, 1) - 1);
    report(state, answers);
}

void BM_Year(benchmark::State& state)
{
    calendar_c& book = book_of(static_cast<std::size_t>(state.range(0)));
    long answers = 0;
    for (auto _ : state)
        answers = enumerate(book, bench_moment(2020, 1, 1), bench_moment(2021, 1, 1) - 1);
    report(state, answers);
}

// The first month listed in a book just loaded: the search builds its
// index and the series their caches (as `dravix list` does once).
void BM_FirstMonth(benchmark::State& state)
{
    long answers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto book = make_bench_book(static_cast<std::size_t>(state.range(0)), 777);
        state.ResumeTiming();
        answers = enumerate(*book, bench_moment(2020, 6, 1), bench_moment(2020, 7, 1) - 1);
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    report(state, answers);
}

// The alarm's scan of one minute in notice mode, a minute later each time.
void BM_NoticeMinute(benchmark::State& state)
{
    calendar_c& book = book_of(static_cast<std::size_t>(state.range(0)));
    const std::time_t first = bench_moment(2020, 6, 10, 7, 0, 1);
    std::time_t from = first;
    long answers = 0, scans = 0;
    for (auto _ : state) {
        answers += enumerate(book, from, from + 59, true);
        ++scans;
        from += 60;
        if (from > first + 12 * 3600)
            from = first;
    }
    state.counters["answers"] = static_cast<double>(answers) / static_cast<double>(scans);
}

// The benchmark book with the newer forms of series: every third
// occurrence of each series in May to July 2020 left out, or every weekly
// series on Monday, Wednesday and Friday and every month or year series on
// the last (monthly: the second) Tuesday.
enum class book_form { exclusions, weekdays };

calendar_c& book_with(std::size_t n, book_form form)
{
    static std::map<std::pair<std::size_t, book_form>, std::unique_ptr<calendar_c>> books;
    auto& book = books[{n, form}];
    if (book)
        return *book;
    book = make_bench_book(n);
    for (recurring_appointment_c* r : book->repeating) {
        if (form == book_form::weekdays) {
            if (r->unit() == UNIT_WEEK)
                r->set_weekdays(1 | 4 | 16);
            else if (r->unit() == UNIT_MONTH)
                r->set_nth_weekday(2, 1);
            else if (r->unit() == UNIT_YEAR)
                r->set_nth_weekday(-1, 1);
        } else {
            std::vector<std::time_t> left_out;
            long k = 0;
            for (std::time_t t = r->next_time(bench_moment(2020, 5, 1), false); t != 0 && t < bench_moment(2020, 8, 1);
                 t = r->next_time(t + 1, false))
                if (k++ % 3 == 0)
                    left_out.push_back(t);
            r->set_exclusions(std::move(left_out));
        }
        r->clear_changed();
    }
    return *book;
}

// The month view's 42 day listings in such a book.
void month_view_of(benchmark::State& state, book_form form)
{
    calendar_c& book = book_with(static_cast<std::size_t>(state.range(0)), form);
    long answers = 0;
    for (auto _ : state) {
        answers = 0;
        for (int d = 0; d < 42; ++d) {
            const std::time_t day = bench_moment(2020, 6, 1 + d);
            answers += enumerate(book, day, bench_moment(2020, 6, 2 + d) - 1);
        }
    }
    report(state, answers);
}

void BM_MonthViewExclusions(benchmark::State& state)
{
    month_view_of(state, book_form::exclusions);
}

void BM_MonthViewWeekdayForms(benchmark::State& state)
{
    month_view_of(state, book_form::weekdays);
}

#define BOOK_SIZES Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Day)->BOOK_SIZES;
BENCHMARK(BM_Week)->BOOK_SIZES;
BENCHMARK(BM_MonthView)->BOOK_SIZES;
BENCHMARK(BM_MonthViewExclusions)->BOOK_SIZES;
BENCHMARK(BM_MonthViewWeekdayForms)->BOOK_SIZES;
BENCHMARK(BM_WholeMonth)->BOOK_SIZES;
BENCHMARK(BM_Year)->BOOK_SIZES;
BENCHMARK(BM_FirstMonth)->BOOK_SIZES->Iterations(5);
BENCHMARK(BM_NoticeMinute)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
