#include "model/appointment.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "datetime/check.h"
#include "datetime/clock.h"
#include "model/app_lists.h"
#include "model/mapped_pages.h"

namespace {
// Serial numbers have 48 bits (the record's flags and texts' room take the
// rest of their word): more records than a process can make in its life.
constexpr std::uint64_t SERIAL_MASK = (std::uint64_t{1} << 48) - 1;

// Records are also made on the window's worker thread (the caches of
// sharing) and on the threads of a large read, and two records with one
// serial would have no order between them. Each thread takes serials from
// the shared counter a few hundred at a time (an atomic step for every
// record costs as much as the rest of making a record read): a thread's
// records still get rising serials, though not above those of another
// thread's records made before them, unless it renews its serials.
constexpr std::uint64_t SERIAL_STEP = 256;
constinit std::atomic<std::uint64_t> serial_counter{0};
constinit thread_local serial_run_t thread_serials{};

std::uint64_t next_serial()
{
    serial_run_t& run = thread_serials;
    if (run.first == run.end) {
        run.first = serial_counter.fetch_add(SERIAL_STEP, std::memory_order_relaxed) + 1;
        run.end = run.first + SERIAL_STEP;
    }
    return run.first++ & SERIAL_MASK;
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

// Blocks of the pooled sizes, cut one after another from slabs that grow
// with use, whatever their size: a calendar's records, read one after
// another, lie side by side in the order they were made. A freed block goes
// to the stack of its size, which is taken first (last freed first). The
// caller holds pool_lock: records are also made and destroyed on the
// window's worker thread (the caches of sharing), and a large read makes
// them on several threads.
//
// The freed blocks' stacks are arrays of their addresses, not lists through
// the blocks: a list's next block is known only once its block is in the
// cache, and the threads of a read waited in turn for a cache miss a block
// while one of them took a few hundred under the lock.
class record_pools_c {
public:
    static constexpr std::size_t STEP = 8;
    static constexpr std::size_t LARGEST = 512;

    static bool pooled(std::size_t size) { return size > 0 && size <= LARGEST; }

    // size is pooled. None when the slab has too little left: the caller
    // then makes one (make_slab) without the lock and adds it.
    void* take(std::size_t size)
    {
        const std::size_t kind = kind_of(size);
        std::vector<void*>& freed = freed_[kind];
        if (!freed.empty()) {
            void* b = freed.back();
            freed.pop_back();
            // A large array's room goes once it is empty: after a large
            // book was freed and read again it would hold 8 bytes a record
            // or more. It is freed without the lock (take_pooled).
            if (freed.empty() && freed.capacity() > KEPT_ROOM && emptied_.capacity() == 0)
                emptied_.swap(freed);
            return b;
        }
        if (free_t* b = spilled_[kind]) {
            spilled_[kind] = b->next;
            return b;
        }
        const std::size_t block = (kind + 1) * STEP;
        if (static_cast<std::size_t>(end_ - next_) < block)
            return nullptr;
        void* b = next_;
        next_ += block;
        return b;
    }
    void give(void* p, std::size_t size) noexcept
    {
        const std::size_t kind = kind_of(size);
        try {
            freed_[kind].push_back(p);
        } catch (const std::bad_alloc&) {
            // Where the stack cannot grow, the block goes on a list through
            // the freed blocks themselves.
            auto* b = static_cast<free_t*>(p);
            b->next = spilled_[kind];
            spilled_[kind] = b;
        }
    }

    // The room of a freed blocks' array that take emptied, for the caller
    // to free once it has let go of the lock.
    std::vector<void*> take_emptied() { return std::exchange(emptied_, {}); }

    struct slab_t {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };
    // Slabs grow with use up to LARGEST_SLAB.
    std::size_t next_slab_size() const { return slabs_.empty() ? FIRST_SLAB : std::min(slab_bytes_ * 2, LARGEST_SLAB); }
    // Made without the lock, so that the threads of a read do not wait for
    // each other's.
    static slab_t make_slab(std::size_t size)
    {
        slab_t slab{std::make_unique_for_overwrite<std::byte[]>(size), size};
        map_pages(slab.bytes.get(), size);
        return slab;
    }
    // Blocks are cut from slab from now on, unless another thread added one
    // since take found too little left for a block of size: slab is left
    // to the caller then, to free without the lock. What is left of the
    // slab before is a few hundred bytes at most: the largest block.
    void add_slab(slab_t& slab, std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - next_) >= (kind_of(size) + 1) * STEP)
            return;
        slabs_.reserve(slabs_.size() + 1);
        next_ = slab.bytes.get();
        end_ = next_ + slab.size;
        slab_bytes_ = slab.size;
        slabs_.push_back(std::move(slab.bytes));
    }

private:
    struct free_t {
        free_t* next;
    };
    static constexpr std::size_t FIRST_SLAB = 4 * 1024;
    static constexpr std::size_t LARGEST_SLAB = 64 * 1024;
    static constexpr std::size_t KINDS = LARGEST / STEP;
    static constexpr std::size_t KEPT_ROOM = 1024;

    static std::size_t kind_of(std::size_t size) { return (size - 1) / STEP; }

    std::array<std::vector<void*>, KINDS> freed_;
    std::vector<void*> emptied_;
    std::array<free_t*, KINDS> spilled_{};
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    std::size_t slab_bytes_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
};

// A lock of one atomic flag: it is held for a few instructions (a few
// hundred blocks' taking at most; slabs are made without it), seldom waited
// for, and taken for every record given back, where a mutex's lock and
// unlock cost more than the rest of giving a block.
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

// The pools of the record classes and of their texts' blocks. Never
// destroyed: a record held by a static object may be freed after every
// other static is gone.
record_pools_c* pools = nullptr;

void give_block(void* p, std::size_t size) noexcept
{
    if (p == nullptr)
        return;
    if (use_pools && record_pools_c::pooled(size)) {
        const std::lock_guard<pool_lock_t> hold(pool_lock);
        pools->give(p, size);
        return;
    }
    ::operator delete(p);
}

// Takes a block of sizes[i] for each i into blocks, n of them, with as few
// holds of the lock as there are slabs to add, plus one. Throws
// std::bad_alloc, having given back those taken.
void take_pooled(const std::size_t* sizes, std::size_t n, void** blocks)
{
    std::size_t i = 0;
    try {
        while (i < n) {
            std::size_t slab_size = 0;
            std::vector<void*> emptied;
            {
                const std::lock_guard<pool_lock_t> hold(pool_lock);
                if (pools == nullptr)
                    pools = new record_pools_c;
                for (; i < n; ++i) {
                    void* b = pools->take(sizes[i]);
                    if (b == nullptr) {
                        slab_size = pools->next_slab_size();
                        break;
                    }
                    blocks[i] = b;
                }
                emptied = pools->take_emptied();
            }
            if (i == n)
                return;
            record_pools_c::slab_t slab = record_pools_c::make_slab(slab_size);
            const std::lock_guard<pool_lock_t> hold(pool_lock);
            pools->add_slab(slab, sizes[i]);
        }
    } catch (const std::bad_alloc&) {
        for (std::size_t k = 0; k < i; ++k)
            give_block(blocks[k], sizes[k]);
        throw;
    }
}

void* take_block(std::size_t size)
{
    if (use_pools && record_pools_c::pooled(size)) {
        void* b = nullptr;
        take_pooled(&size, 1, &b);
        return b;
    }
    return ::operator new(size);
}

// A texts' block is [summary length][comments length][summary][comments]
// with a byte for each length, or where a length does not fit, LONG_TEXTS
// and then both lengths as 32-bit numbers.
//
// A record's block is its texts' room, then the record:
//   [texts room: a multiple of 8 bytes][record]
// The texts lie at the start of the room, in the short form, where they
// fit; otherwise they get a block of their own (OWN_TEXTS_BLOCK), whose
// address is kept in the room's last 8 bytes. The room is at least those 8
// bytes, so a record made by plain `new` (a copy, a new appointment) can
// take texts of any length. A reader makes each record with a room that
// fits its texts: one block a record, and no pointer to its texts.
constexpr std::size_t LONG_HEADER = 1 + 2 * sizeof(std::uint32_t);
constexpr std::size_t SHORT_HEADER = 2;
constexpr std::size_t LEAST_ROOM = 8;
// Longer texts get a block of their own even in a record made to fit them:
// the record's block stays within the pooled sizes.
constexpr std::size_t MOST_ROOM = 256;

bool short_texts(std::size_t summary, std::size_t comments)
{
    return summary < 0xFF && comments <= 0xFF;
}

std::size_t texts_bytes(std::string_view summary, std::string_view comments)
{
    const std::size_t header = short_texts(summary.size(), comments.size()) ? SHORT_HEADER : LONG_HEADER;
    return header + summary.size() + comments.size();
}

// Writes both texts as a texts' block at `block`, which has texts_bytes of
// room; neither text may lie in it.
void write_texts(unsigned char* block, std::string_view summary, std::string_view comments)
{
    std::size_t header = SHORT_HEADER;
    if (short_texts(summary.size(), comments.size())) {
        block[0] = static_cast<unsigned char>(summary.size());
        block[1] = static_cast<unsigned char>(comments.size());
    } else {
        block[0] = 0xFF;  // LONG_TEXTS
        const std::uint32_t n[2] = {static_cast<std::uint32_t>(summary.size()),
                                    static_cast<std::uint32_t>(comments.size())};
        std::memcpy(block + 1, n, sizeof n);
        header = LONG_HEADER;
    }
    // An empty view may have no bytes at all to copy from.
    if (!summary.empty())
        std::memcpy(block + header, summary.data(), summary.size());
    if (!comments.empty())
        std::memcpy(block + header + summary.size(), comments.data(), comments.size());
}

bool lies_in(std::string_view text, const unsigned char* begin, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return !text.empty() && std::less_equal<>()(begin, p) && std::less<>()(p, begin + size);
}

void check_lengths(std::string_view summary, std::string_view comments)
{
    constexpr std::size_t largest = std::numeric_limits<std::uint32_t>::max();
    if (summary.size() > largest || comments.size() > largest)
        throw std::length_error("appointment text too long");
}
}  // namespace

serial_run_t take_serials(std::size_t n)
{
    const std::uint64_t first = serial_counter.fetch_add(n, std::memory_order_relaxed) + 1;
    return {first, first + n};
}

void renew_thread_serials()
{
    thread_serials = {};
}

serial_run_scope_t::serial_run_scope_t(serial_run_t run) : saved_(thread_serials)
{
    thread_serials = run;
}

serial_run_scope_t::~serial_run_scope_t()
{
    thread_serials = saved_;
}

void* app_base_c::operator new(std::size_t size)
{
    return static_cast<unsigned char*>(take_block(LEAST_ROOM + size)) + LEAST_ROOM;
}

void app_base_c::operator delete(void* p, std::size_t size) noexcept
{
    give_block(static_cast<unsigned char*>(p) - LEAST_ROOM, LEAST_ROOM + size);
}

void* app_base_c::operator new(std::size_t, texts_room_t room, void* block)
{
    return static_cast<unsigned char*>(block) + room.bytes;
}

void app_base_c::operator delete(void*, texts_room_t room, void* block) noexcept
{
    give_block(block, room.bytes + room.record);
}

void app_base_c::take_blocks(const texts_room_t* rooms, std::size_t n, void** blocks)
{
    DVX_ASSERT(n <= MOST_BLOCKS);
    std::size_t sizes[MOST_BLOCKS];
    bool pooled = use_pools;
    for (std::size_t i = 0; i < n; ++i) {
        sizes[i] = rooms[i].bytes + rooms[i].record;
        pooled = pooled && record_pools_c::pooled(sizes[i]);
    }
    if (pooled) {
        take_pooled(sizes, n, blocks);
        return;
    }
    std::size_t i = 0;
    try {
        for (; i < n; ++i)
            blocks[i] = take_block(sizes[i]);
    } catch (...) {
        give_blocks(rooms, i, blocks);
        throw;
    }
}

void app_base_c::give_blocks(const texts_room_t* rooms, std::size_t n, void** blocks) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        give_block(blocks[i], rooms[i].bytes + rooms[i].record);
}

void app_base_c::operator delete(app_base_c* p, std::destroying_delete_t) noexcept
{
    const std::size_t room = p->room_bytes();
    auto* block = reinterpret_cast<unsigned char*>(p) - room;
    std::size_t size = 0;
    if (p->is_recurring()) {
        static_cast<app_repeat_c*>(p)->~app_repeat_c();
        size = sizeof(app_repeat_c);
    } else {
        static_cast<app_1time_c*>(p)->~app_1time_c();
        size = sizeof(app_1time_c);
    }
    give_block(block, room + size);
}

app_base_c::texts_room_t app_base_c::room_for(std::string_view summary, std::string_view comments, std::size_t record)
{
    check_lengths(summary, comments);
    const std::size_t need = texts_bytes(summary, comments);
    if (!short_texts(summary.size(), comments.size()) || need > MOST_ROOM)
        return {LEAST_ROOM, record};
    return {std::max(LEAST_ROOM, (need + ROOM_UNIT - 1) / ROOM_UNIT * ROOM_UNIT), record};
}

std::size_t app_base_c::own_block_bytes() const
{
    if (!has(OWN_TEXTS_BLOCK))
        return 0;
    const unsigned char* block = texts_block();
    return texts_bytes(text_in(block, false), text_in(block, true));
}

void app_base_c::drop_own_block()
{
    const std::size_t bytes = own_block_bytes();
    give_block(release_own_block(), bytes);
}

unsigned char* app_base_c::release_own_block()
{
    if (!has(OWN_TEXTS_BLOCK))
        return nullptr;
    auto* block = const_cast<unsigned char*>(texts_block());
    drop_flag(OWN_TEXTS_BLOCK);
    return block;
}

// Either text may be a view into the record's texts, in its room or in its
// own block: the room is written from a copy where a text lies in it, and
// the old block goes only once the new texts are written. Whatever may
// throw (the lengths, the new block, the copy) comes before the record is
// touched, so a failed setter leaves its texts as they were.
void app_base_c::store_texts(std::string_view summary, std::string_view comments)
{
    check_lengths(summary, comments);
    const std::size_t need = texts_bytes(summary, comments);
    unsigned char* room = room_begin();
    const bool in_room = short_texts(summary.size(), comments.size()) && need <= room_bytes();
    unsigned char* const block = in_room ? nullptr : static_cast<unsigned char*>(take_block(need));
    std::string copy;
    if (in_room && (lies_in(summary, room, room_bytes()) || lies_in(comments, room, room_bytes()))) {
        copy.append(summary).append(comments);
        const std::string_view c(copy);
        summary = c.substr(0, summary.size());
        comments = c.substr(summary.size());
    }
    const std::size_t old_bytes = own_block_bytes();
    unsigned char* const old = release_own_block();
    if (in_room) {
        write_texts(room, summary, comments);
    } else {
        write_texts(block, summary, comments);
        std::memcpy(room + room_bytes() - sizeof block, &block, sizeof block);
        set_flag(OWN_TEXTS_BLOCK);
    }
    give_block(old, old_bytes);
}

diagnosable_c::~diagnosable_c()
{
    // A plain store to a dying object may be optimised away.
    *const_cast<volatile std::uint32_t*>(&magic) = 0;
}

app_base_c::app_base_c(bool readonly, bool recurring)
    : created_(now()), start_(created_), word_(word_of(kind_flags(readonly, recurring), LEAST_ROOM, next_serial()))
{
    write_texts(room_begin(), {}, {});
}

app_base_c::app_base_c(const app_fields_t& f, bool readonly, bool recurring, texts_room_t room)
    : priority_(f.priority),
      status_(f.status),
      created_(f.created),
      start_(f.start),
      duration_(f.duration),
      notice_lead_(f.notice_lead),
      word_(word_of(kind_flags(readonly, recurring), room.bytes, next_serial()))
{
    store_texts(f.summary, f.comments);
}

app_base_c::app_base_c(const app_base_c& other)
    : diagnosable_c(other),
      priority_(other.priority_),
      status_(other.status_),
      created_(other.created_),
      start_(other.start_),
      duration_(other.duration_),
      notice_lead_(other.notice_lead_),
      word_(
          word_of(static_cast<std::uint8_t>(other.word_ & (READONLY | CHANGED | RECURRING)), LEAST_ROOM, next_serial()))
{
    store_texts(other.summary(), other.comments());
}

app_base_c::~app_base_c()
{
    // Only the holding list may destroy a record it holds.
    DVX_ASSERT(owner_ == nullptr);
    drop_own_block();
}

std::time_t app_base_c::next_time(std::time_t t, bool notice) const
{
    if (is_recurring())
        return static_cast<const app_repeat_c*>(this)->next_time(t, notice);
    return static_cast<const app_1time_c*>(this)->next_time(t, notice);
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
    set_flag(CHANGED);
    if (owner_)
        owner_->record_flag_changed(true);
}

void app_base_c::clear_changed()
{
    if (!is_changed())
        return;
    drop_flag(CHANGED);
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
    store_texts(v, comments());
    mark_changed();
}

void app_base_c::set_comments(std::string_view v)
{
    store_texts(summary(), v);
    mark_changed();
}

void app_base_c::set_texts(std::string_view summary, std::string_view comments)
{
    store_texts(summary, comments);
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

app_1time_c::app_1time_c(const app_fields_t& f, bool readonly, texts_room_t room) : app_base_c(f, readonly, false, room)
{
}

std::unique_ptr<app_1time_c> app_1time_c::make(const app_fields_t& f, bool readonly)
{
    std::unique_ptr<app_1time_c> r;
    make_all(&f, 1, readonly, &r);
    return r;
}

void app_1time_c::make_all(const app_fields_t* f, std::size_t n, bool readonly, std::unique_ptr<app_1time_c>* out)
{
    make_each(f, n, out, [readonly](const app_fields_t& fields, texts_room_t room, void* block) {
        return std::unique_ptr<app_1time_c>(new (room, block) app_1time_c(fields, readonly, room));
    });
}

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
