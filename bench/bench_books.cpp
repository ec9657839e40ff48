/*
 * Fills calendars with pseudo-random appointments that follow from the count and the seed, so that
 * runs can be compared. make_bench_book sets the time zone before it computes a local time, draws
 * the fields of the records from one generator, sorts the one-time and the recurring ones apart
 * and moves them into the book. book_of keeps one such book per size and hands the same object to
 * each caller, so a change made through it shows in later benchmarks.
 */
#include "bench_books.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datetime/test_env.h"

void bench_time_zone()
{
    set_tz("Europe/Berlin");
}

std::time_t bench_moment(int year, int month, int day, int hour, int minute, int second)
{
    return local_moment(year, month, day, hour, minute, second);
}

std::unique_ptr<calendar_c> make_bench_book(std::size_t n, unsigned seed)
{
    bench_time_zone();
    std::mt19937 rng(seed);
    // Both bounds are included. Every call advances the one generator, so adding, dropping or
    // reordering a draw changes all records after it.
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    const std::time_t first_day = bench_moment(2010, 1, 1, 12);
    const long days = 21 * 365 + 5;  // 2010-01-01 .. 2030-12-31
    // A local moment on a random day between 07:00 and 19:00, in quarter hours.
    auto random_moment = [&]() {
        std::tm f{};
        // Steps of 86400 s from noon stay on the intended date: in summer they land on 13:00,
        // while steps from midnight could slip over a date line in a zone that shifts the other
        // way.
        const std::time_t day = first_day + pick(0, days - 1) * 86400;
        localtime_r(&day, &f);
        f.tm_hour = static_cast<int>(pick(7, 18));
        f.tm_min = static_cast<int>(pick(0, 3) * 15);
        f.tm_sec = 0;
        f.tm_isdst = -1;
        return std::mktime(&f);
    };
    static const char* const words[] = {"Dentist", "Meeting", "Lunch", "Call", "Review", "Training", "Visit"};

    std::vector<std::unique_ptr<one_time_appointment_c>> onetime;
    std::vector<std::unique_ptr<recurring_appointment_c>> repeating;
    for (std::size_t i = 0; i < n; ++i) {
        appointment_c* r = nullptr;
        if (i % 10 == 0) {
            auto a = std::make_unique<recurring_appointment_c>(false);
            a->set_start(random_moment());
            // The tens digit picks the unit: i = 20 gives every two weeks, i = 30 monthly, i = 50
            // daily again.
            switch ((i / 10) % 5) {
            case 0: a->set_unit(UNIT_DAY); break;
            case 1: a->set_unit(UNIT_WEEK); break;
            case 2:
                a->set_unit(UNIT_WEEK);
                a->set_count(2);
                break;
            case 3: a->set_unit(UNIT_MONTH); break;
            default: a->set_unit(UNIT_YEAR); break;
            }
            if (pick(0, 3) == 0) {
                static const int lengths[] = {90, 52, 26, 24, 5};  // in the series' unit
                // The unit must be set by now, as it is read back here. For i = 30 the length is 1
                // to 24 months.
                a->set_for(static_cast<int>(pick(1, lengths[(i / 10) % 5])), a->unit());
            }
            r = a.get();
            repeating.push_back(std::move(a));
        } else {
            auto a = std::make_unique<one_time_appointment_c>(false);
            a->set_start(random_moment());
            // The record stays where it is on the heap when its unique_ptr moves, so r remains
            // valid below.
            r = a.get();
            onetime.push_back(std::move(a));
        }
        r->set_created(first_day + static_cast<std::time_t>(i));
        r->set_duration(static_cast<std::int32_t>(pick(1, 8) * 900));
        r->set_notice_lead(static_cast<std::int32_t>(pick(0, 4) * 900));
        r->set_summary(std::string(words[pick(0, 6)]) + " " + std::to_string(i));
        if (pick(0, 3) == 0)
            r->set_comments("Room " + std::to_string(pick(1, 400)) + "\r\nBring the papers");
        r->set_priority(static_cast<std::int16_t>(pick(0, 2)));
    }
    // In sorted order, as a calendar file holds them.
    auto less = [](const auto& a, const auto& b) { return is_less(*a, *b); };
    std::sort(onetime.begin(), onetime.end(), less);
    std::sort(repeating.begin(), repeating.end(), less);
    auto book = std::make_unique<calendar_c>("Benchmark", false);
    for (auto& r : onetime)
        book->onetime.insert_loaded(std::move(r));
    for (auto& r : repeating)
        book->repeating.insert_loaded(std::move(r));
    return book;
}

calendar_c& book_of(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<calendar_c>> books;
    // A new size gets a null entry, filled just below. The returned reference outlives later
    // insertions, since the map holds pointers.
    auto& b = books[n];
    if (!b)
        b = make_bench_book(n);
    return *b;
}
