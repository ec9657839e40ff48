#include "model/appointment.h"

#include <array>
#include <mutex>
#include <new>
#include <vector>

#include "datetime/check.h"
#include "datetime/clock.h"
#include "model/app_lists.h"

namespace {
std::uint64_t next_serial()
{
    static std::uint64_t serial = 0;
    return ++serial;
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

std::mutex& pool_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Block sizes are rounded up to 16 bytes; one pool for each of the few
// sizes of the record classes. Never destroyed: a record in a static
// object may outlive every other static. The caller holds pool_lock.
record_pool_c* pool_for(std::size_t size)
{
    constexpr std::size_t kinds = 4;
    static std::array<record_pool_c*, kinds>* pools = new std::array<record_pool_c*, kinds>{};
    const std::size_t block = (size + 15) & ~std::size_t{15};
    for (auto& p : *pools) {
        if (p == nullptr)
            p = new record_pool_c(block);
        if (p->block() == block)
            return p;
    }
    return nullptr;
}
}  // namespace

void* app_base_c::operator new(std::size_t size)
{
    if (use_pools) {
        const std::lock_guard<std::mutex> hold(pool_lock());
        if (record_pool_c* pool = pool_for(size))
            return pool->take();
    }
    return ::operator new(size);
}

void app_base_c::operator delete(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    if (use_pools) {
        const std::lock_guard<std::mutex> hold(pool_lock());
        if (record_pool_c* pool = pool_for(size)) {
            pool->give(p);
            return;
        }
    }
    ::operator delete(p);
}

diagnosable_c::~diagnosable_c()
{
    // A plain store to a dying object may be optimised away.
    *const_cast<volatile std::uint32_t*>(&magic) = 0;
}

app_base_c::app_base_c(bool readonly) : app_base_c(readonly, false) {}

app_base_c::app_base_c(bool readonly, bool recurring) : created_(now()), start_(created_), serial_(next_serial())
{
    if (readonly)
        flags_ |= READONLY;
    if (recurring)
        flags_ |= RECURRING;
}

app_base_c::app_base_c(const app_base_c& other)
    : diagnosable_c(other),
      created_(other.created_),
      start_(other.start_),
      duration_(other.duration_),
      notice_lead_(other.notice_lead_),
      summary_(other.summary_),
      comments_(other.comments_),
      priority_(other.priority_),
      status_(other.status_),
      flags_(other.flags_),
      serial_(next_serial())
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
    summary_.assign(v);
    mark_changed();
}

void app_base_c::set_comments(std::string_view v)
{
    comments_.assign(v);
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
