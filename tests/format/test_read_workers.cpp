// The threads kept for the reads of large calendars: every call of a task
// made once, by whichever caller, a second caller at the same time or a
// task's own call served by itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "format/read_workers.h"

namespace {

// How often task(k) was called, for each k of n.
class call_counts_t {
public:
    explicit call_counts_t(std::size_t n) : counts_(std::make_unique<std::atomic<int>[]>(n)), n_(n) {}
    void reset()
    {
        for (std::size_t k = 0; k < n_; ++k)
            counts_[k] = 0;
        beyond_ = 0;
    }
    void called(std::size_t k)
    {
        if (k < n_)
            ++counts_[k];
        else
            ++beyond_;
    }
    // The k called other than once each, and the calls beyond n.
    std::vector<std::size_t> not_once() const
    {
        std::vector<std::size_t> ks;
        for (std::size_t k = 0; k < n_; ++k)
            if (counts_[k] != 1)
                ks.push_back(k);
        for (int i = 0; i < beyond_; ++i)
            ks.push_back(n_);
        return ks;
    }

private:
    std::unique_ptr<std::atomic<int>[]> counts_;
    std::size_t n_;
    std::atomic<int> beyond_{0};
};

// Waits until ready() holds, 30 seconds at most; whether it held.
template <class F>
bool wait_until(F ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(ReadWorkers, CallEveryTaskOnce)
{
    ASSERT_GE(read_workers_count(), 1u);
    for (const std::size_t n : {0u, 1u, 2u, 1000u}) {
        SCOPED_TRACE(n);
        call_counts_t counts(n);
        run_on_read_workers(n, [&](std::size_t k) { counts.called(k); });
        EXPECT_EQ(counts.not_once(), std::vector<std::size_t>{});
    }
}

// The calls are made on the kept threads as well as on the caller's: one
// call waits until another thread has made one (none would, were they made
// on the caller's alone). With one processor the caller makes them all.
TEST(ReadWorkers, CallsAreMadeOnSeveralThreads)
{
    const bool several = read_workers_count() > 1;
    call_counts_t counts(64);
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<bool> waited = true;
    run_on_read_workers(64, [&](std::size_t k) {
        {
            const std::lock_guard<std::mutex> hold(m);
            threads.insert(std::this_thread::get_id());
        }
        counts.called(k);
        if (k == 0 && several) {
            waited = wait_until([&] {
                const std::lock_guard<std::mutex> hold(m);
                return threads.size() >= 2;
            });
        }
    });
    EXPECT_TRUE(waited);
    if (several)
        EXPECT_GE(threads.size(), 2u);
    else
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(counts.not_once(), std::vector<std::size_t>{});
}

// Two callers at once: each one's calls wait until the other's have begun,
// so neither may wait for the other to finish; each gets every call once.
TEST(ReadWorkers, TwoCallersAtOnceBothComplete)
{
    constexpr std::size_t N = 500;
    call_counts_t counts[2] = {call_counts_t(N), call_counts_t(N)};
    std::atomic<bool> begun[2] = {false, false};
    std::atomic<bool> gave_up = false;
    const auto caller = [&](int self) {
        run_on_read_workers(N, [&, self](std::size_t k) {
            counts[self].called(k);
            begun[self] = true;
            if (!wait_until([&] { return begun[1 - self] || gave_up; }))
                gave_up = true;
        });
    };
    for (int round = 0; round < 20 && !gave_up; ++round) {
        SCOPED_TRACE(round);
        counts[0].reset();
        counts[1].reset();
        begun[0] = begun[1] = false;
        std::thread other(caller, 1);
        caller(0);
        other.join();
        EXPECT_FALSE(gave_up);
        EXPECT_EQ(counts[0].not_once(), std::vector<std::size_t>{});
        EXPECT_EQ(counts[1].not_once(), std::vector<std::size_t>{});
    }
}

// A task that calls again, from the kept threads or the caller's, has its
// own calls made by itself.
TEST(ReadWorkers, ACallFromATaskCompletes)
{
    constexpr std::size_t OUTER = 16;
    constexpr std::size_t INNER = 50;
    call_counts_t outer(OUTER);
    std::vector<std::unique_ptr<call_counts_t>> inner;
    for (std::size_t k = 0; k < OUTER; ++k)
        inner.push_back(std::make_unique<call_counts_t>(INNER));
    run_on_read_workers(OUTER, [&](std::size_t k) {
        outer.called(k);
        run_on_read_workers(INNER, [&, k](std::size_t j) { inner[k]->called(j); });
    });
    EXPECT_EQ(outer.not_once(), std::vector<std::size_t>{});
    for (std::size_t k = 0; k < OUTER; ++k)
        EXPECT_EQ(inner[k]->not_once(), std::vector<std::size_t>{}) << k;
}

}  // namespace
