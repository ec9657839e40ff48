#include "format/read_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// More threads than this gain little: the records' memory, not the
// decoding, bounds the speed.
constexpr std::size_t MOST_THREADS = 8;

// Whether the thread makes a call of a run now: a call from a task runs
// on its own thread (the threads are busy, and the caller holds the lock of
// callers).
thread_local bool in_task = false;

class read_workers_c {
public:
    // Starts one thread, which starts the others: the caller goes on with
    // its read meanwhile, and a run takes those started by then.
    read_workers_c()
    {
        const std::size_t want = std::min<std::size_t>(std::thread::hardware_concurrency(), MOST_THREADS);
        if (want > 1) {
            starting_ = want - 1;
            start(want - 1);
        }
    }

    // Once every thread has started or failed to.
    std::size_t count()
    {
        std::unique_lock<std::mutex> hold(m_);
        started_.wait(hold, [this] { return starting_ == 0; });
        return threads_ + 1;
    }
    bool is_own() const { return pid_ == ::getpid(); }

    // One caller at a time; false when another has the threads.
    bool run(std::size_t n, const std::function<void(std::size_t)>& task)
    {
        const std::unique_lock<std::mutex> caller(callers_, std::try_to_lock);
        if (!caller.owns_lock())
            return false;
        {
            const std::lock_guard<std::mutex> hold(m_);
            if (threads_ == 0)
                return false;
            task_ = &task;
            n_ = n;
            next_.store(0, std::memory_order_relaxed);
            busy_ = threads_;
            ++generation_;
        }
        wake_.notify_all();
        take_calls(task, n);
        std::unique_lock<std::mutex> hold(m_);
        done_.wait(hold, [this] { return busy_ == 0; });
        task_ = nullptr;
        return true;
    }

private:
    // Starts a thread that starts `more` - 1 after it and then serves.
    void start(std::size_t more)
    {
        try {
            std::thread([this, more] {
                if (more > 1)
                    start(more - 1);
                serve();
            }).detach();
        } catch (...) {
            // Fewer threads do the same (std::system_error, std::bad_alloc).
            {
                const std::lock_guard<std::mutex> hold(m_);
                starting_ -= more;
            }
            started_.notify_all();
        }
    }

    void take_calls(const std::function<void(std::size_t)>& task, std::size_t n)
    {
        in_task = true;
        for (std::size_t k; (k = next_.fetch_add(1, std::memory_order_relaxed)) < n;)
            task(k);
        in_task = false;
    }

    // A thread takes part from the next run on.
    void serve()
    {
        std::uint64_t seen = 0;
        {
            const std::lock_guard<std::mutex> hold(m_);
            ++threads_;
            --starting_;
            seen = generation_;
        }
        started_.notify_all();
        for (;;) {
            const std::function<void(std::size_t)>* task = nullptr;
            std::size_t n = 0;
            {
                std::unique_lock<std::mutex> hold(m_);
                wake_.wait(hold, [&] { return generation_ != seen; });
                seen = generation_;
                task = task_;
                n = n_;
            }
            take_calls(*task, n);
            bool last = false;
            {
                const std::lock_guard<std::mutex> hold(m_);
                last = --busy_ == 0;
            }
            if (last)
                done_.notify_one();
        }
    }

    const pid_t pid_ = ::getpid();
    std::size_t threads_ = 0;
    std::mutex callers_;
    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::condition_variable started_;
    std::size_t starting_ = 0;  // threads not started yet, nor failed to
    std::uint64_t generation_ = 0;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t n_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
};

// Never destroyed: its threads wait for work until the process ends.
read_workers_c* workers()
{
    static read_workers_c* const kept = new read_workers_c;
    return kept->is_own() ? kept : nullptr;
}

}  // namespace

void run_on_read_workers(std::size_t n, const std::function<void(std::size_t)>& task)
{
    read_workers_c* w = workers();
    if (w != nullptr && n > 1 && !in_task && w->run(n, task))
        return;
    for (std::size_t k = 0; k < n; ++k)
        task(k);
}

std::size_t read_workers_count()
{
    read_workers_c* w = workers();
    return w ? w->count() : 1;
}

void start_read_workers()
{
    workers();
}
