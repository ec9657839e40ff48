#include "model/appointment.h"

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <new>
#include <stdexcept>
#include <vector>

#include "datetime/check.h"
#include "datetime/clock.h"
#include "model/app_lists.h"

namespace {
// Serial numbers have 56 bits (the record's flags take the rest of their
// word): more records than a process can make in its life.
constexpr std::uint64_t SERIAL_MASK = (std::uint64_t{1} << 56) - 1;

// Records are also made on the window's worker thread (the caches of
// sharing), and two records with one serial would have no order between them.
std::uint64_t next_serial()
{
    static std::atomic<std::uint64_t> serial{0};
    return (serial.fetch_add(1, std::memory_order_relaxed) + 1) & SERIAL_MASK;
}

// The address sanitizer sees every record's own allocation, so that it can
// tell a use of a destroyed one.
#if defined(__SANITIZE_ADDRESS__)
#define DVX_RECORD_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DVX_RECORD_POOLS 0
#endif
#endif
#ifndef DVX_RECORD_POOLS
#define DVX_RECORD_POOLS 1
#endif
constexpr bool use_pools = DVX_RECORD_POOLS != 0;

// Blocks of one size cut from slabs that grow with use; freed blocks form a
// list taken first. The caller holds pool_lock: records are also made and
// destroyed on the window's worker thread (the caches of sharing).
class record_pool_c {
public:
    explicit record_pool_c(std::size_t block) : block_(block) {}

    void* take()
    {
        if (free_) {
            free_t* b = free_;
            free_ = b->next;
            return b;
        }
        if (next_ == end_)
            add_slab();
        void* b = next_;
        next_ += block_;
        return b;
    }
    void give(void* p) noexcept
    {
        auto* b = static_cast<free_t*>(p);
        b->next = free_;
        free_ = b;
    }
    std::size_t block() const { return block_; }

private:
    struct free_t {
        free_t* next;
    };
    static constexpr std::size_t FIRST_SLAB = 64;
    static constexpr std::size_t LARGEST_SLAB = 1024;

    void add_slab()
    {
        const std::size_t blocks = slabs_.empty() ? FIRST_SLAB : std::min(slab_blocks_ * 2, LARGEST_SLAB);
        slabs_.reserve(slabs_.size() + 1);
        slabs_.push_back(std::make_unique_for_overwrite<std::byte[]>(blocks * block_));
        slab_blocks_ = blocks;
        next_ = slabs_.back().get();
        end_ = next_ + blocks * block_;
    }

    std::size_t block_;
    free_t* free_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    std::size_t slab_blocks_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
};

// A lock of one atomic flag: it is held for a few instructions (a slab's
// allocation at most), almost never waited for, and taken twice for every
// record read, where a mutex's lock and unlock cost more than the rest of
// taking a block.
class pool_lock_t {
public:
    void lock() noexcept
    {
        while (held_.test_and_set(std::memory_order_acquire)) {
            while (held_.test(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    void unlock() noexcept { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_;
};

constinit pool_lock_t pool_lock;

// One pool for each size up to LARGEST_POOLED, in steps of 8 bytes: the
// record classes, and the texts' blocks of records. Never destroyed: a
// record in a static object may outlive every other static. The caller
// holds pool_lock.
constexpr std::size_t POOL_STEP = 8;
constexpr std::size_t LARGEST_POOLED = 512;

constinit std::array<record_pool_c*, LARGEST_POOLED / POOL_STEP> pools{};

record_pool_c* pool_for(std::size_t size)
{
    if (size == 0 || size > LARGEST_POOLED)
        return nullptr;
    const std::size_t kind = (size - 1) / POOL_STEP;
    record_pool_c*& p = pools[kind];
    if (p == nullptr)
        p = new record_pool_c((kind + 1) * POOL_STEP);
    return p;
}

void* take_block(std::size_t size)
{
    if (use_pools) {
        const std::lock_guard<pool_lock_t> hold(pool_lock);
        if (record_pool_c* pool = pool_for(size))
            return pool->take();
    }
    return ::operator new(size);
}

void give_block(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    if (use_pools) {
        const std::lock_guard<pool_lock_t> hold(pool_lock);
        if (record_pool_c* pool = pool_for(size)) {
            pool->give(p);
            return;
        }
    }
    ::operator delete(p);
}

// A texts' block is [summary length][comments length][summary][comments]
// with a byte for each length, or where a length does not fit, LONG_TEXTS
// and then both lengths as 32-bit numbers.
constexpr std::size_t LONG_HEADER = 1 + 2 * sizeof(std::uint32_t);

bool short_texts(std::size_t summary, std::size_t comments)
{
    return summary < 0xFF && comments <= 0xFF;
}
}  // namespace

void* app_base_c::operator new(std::size_t size)
{
    return take_block(size);
}

void app_base_c::operator delete(void* p, std::size_t size) noexcept
{
    give_block(p, size);
}

void app_base_c::texts_free_t::operator()(unsigned char* block) const noexcept
{
    const std::size_t header = block[0] != LONG_TEXTS ? 2 : LONG_HEADER;
    give_block(block, header + text_in(block, false).size() + text_in(block, true).size());
}

app_base_c::texts_t app_base_c::make_texts(std::string_view summary, std::string_view comments)
{
    if (summary.empty() && comments.empty())
        return nullptr;
    constexpr std::size_t largest = std::numeric_limits<std::uint32_t>::max();
    if (summary.size() > largest || comments.size() > largest)
        throw std::length_error("appointment text too long");
    const bool is_short = short_texts(summary.size(), comments.size());
    const std::size_t header = is_short ? 2 : LONG_HEADER;
    texts_t block(static_cast<unsigned char*>(take_block(header + summary.size() + comments.size())));
    if (is_short) {
        block[0] = static_cast<unsigned char>(summary.size());
        block[1] = static_cast<unsigned char>(comments.size());
    } else {
        block[0] = LONG_TEXTS;
        const std::uint32_t n[2] = {static_cast<std::uint32_t>(summary.size()),
                                    static_cast<std::uint32_t>(comments.size())};
        std::memcpy(block.get() + 1, n, sizeof n);
    }
    // Copied before the old block goes: either text may be a view into it.
    // An empty view may have no bytes at all to copy from.
    if (!summary.empty())
        std::memcpy(block.get() + header, summary.data(), summary.size());
    if (!comments.empty())
        std::memcpy(block.get() + header + summary.size(), comments.data(), comments.size());
    return block;
}

diagnosable_c::~diagnosable_c()
{
    // A plain store to a dying object may be optimised away.
    *const_cast<volatile std::uint32_t*>(&magic) = 0;
}

app_base_c::app_base_c(bool readonly) : app_base_c(readonly, false) {}

app_base_c::app_base_c(bool readonly, bool recurring)
    : created_(now()), start_(created_), flags_(0), serial_(next_serial() & SERIAL_MASK)
{
    if (readonly)
        flags_ |= READONLY;
    if (recurring)
        flags_ |= RECURRING;
}

app_base_c::app_base_c(const app_base_c& other)
    : diagnosable_c(other),
      priority_(other.priority_),
      status_(other.status_),
      created_(other.created_),
      start_(other.start_),
      duration_(other.duration_),
      notice_lead_(other.notice_lead_),
      texts_(make_texts(other.summary(), other.comments())),
      flags_(other.flags_),
      serial_(next_serial() & SERIAL_MASK)
{
}

app_base_c::~app_base_c()
{
    // Only the holding list may destroy a record it holds.
    DVX_ASSERT(owner_ == nullptr);
}

void app_base_c::key_changed(bool order)
{
    if (owner_)
        owner_->record_key_changed(this, order);
}

void app_base_c::mark_changed()
{
    if (is_changed())
        return;
    flags_ |= CHANGED;
    if (owner_)
        owner_->record_flag_changed(true);
}

void app_base_c::clear_changed()
{
    if (!is_changed())
        return;
    flags_ &= static_cast<std::uint8_t>(~CHANGED);
    if (owner_)
        owner_->record_flag_changed(false);
}

void app_base_c::set_created(std::time_t v)
{
    created_ = v;
    mark_changed();
    key_changed(true);
}

void app_base_c::set_start(std::time_t v)
{
    start_ = v;
    mark_changed();
    key_changed(true);
}

void app_base_c::set_duration(std::int32_t v)
{
    duration_ = v;
    mark_changed();
    key_changed(true);
}

void app_base_c::set_notice_lead(std::int32_t v)
{
    notice_lead_ = v;
    mark_changed();
    key_changed(false);
}

void app_base_c::set_summary(std::string_view v)
{
    texts_ = make_texts(v, comments());
    mark_changed();
}

void app_base_c::set_comments(std::string_view v)
{
    texts_ = make_texts(summary(), v);
    mark_changed();
}

void app_base_c::set_texts(std::string_view summary, std::string_view comments)
{
    texts_ = make_texts(summary, comments);
    mark_changed();
}

void app_base_c::set_priority(std::int16_t v)
{
    priority_ = v;
    mark_changed();
}

void app_base_c::set_status(std::int16_t v)
{
    status_ = v;
    mark_changed();
}

app_1time_c::app_1time_c(bool readonly) : app_base_c(readonly, false) {}

app_1time_c::~app_1time_c() = default;

std::time_t app_1time_c::next_time(std::time_t t, bool notice) const
{
    const std::time_t v = notice ? start() - notice_lead() : start();
    return v >= t ? v : 0;
}

bool is_equal(const app_base_c& a, const app_base_c& b)
{
    if (&a == &b)
        return true;
    return a.start() == b.start() && a.duration() == b.duration() && a.notice_lead() == b.notice_lead() &&
           a.summary() == b.summary() && a.comments() == b.comments();
}

bool is_less(const app_base_c& a, const app_base_c& b)
{
    if (a.start() != b.start())
        return a.start() < b.start();
    if (a.duration() != b.duration())
        return a.duration() < b.duration();
    if (a.created() != b.created())
        return a.created() < b.created();
    return a.serial() < b.serial();
}
