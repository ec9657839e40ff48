// Books for the benchmarks: n appointments with a fixed seed, 10 % of them
// recurring (daily, weekly, every two weeks, monthly, yearly; a quarter of
// those with an end), the rest one-time, all between 2010 and 2030 at
// 07:00-19:00 local time. The records are unchanged, as after reading a
// calendar file.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>

#include "model/calendar.h"

// The benchmarks run in a zone with daylight saving time.
void bench_time_zone();

std::unique_ptr<calendar_c> make_bench_book(std::size_t n, unsigned seed = 20240331);

// The book of n appointments of the default seed, made on first use and kept
// for the run.
calendar_c& book_of(std::size_t n);

// A local moment in the benchmark zone.
std::time_t bench_moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
