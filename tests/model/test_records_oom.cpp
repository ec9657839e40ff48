// Text setters that fail: too long a text, or no memory for the texts'
// block. The record keeps its texts either way, wherever they lay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_env.h"

// This program's allocations above 1 GiB fail, as they would where memory
// is short; the setters below ask for more than that. While a test allows
// so many (allocations_left not below 0), those after them fail too.
namespace {
constexpr std::size_t MOST_BYTES = std::size_t{1} << 30;
long allocations_left = -1;

bool fails(std::size_t n)
{
    if (n > MOST_BYTES || allocations_left == 0)
        return true;
    if (allocations_left > 0)
        --allocations_left;
    return false;
}

void* allocate(std::size_t n)
{
    if (fails(n))
        throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n)
{
    return allocate(n);
}
void* operator new[](std::size_t n)
{
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return fails(n) ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return fails(n) ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

app_fields_t fields_with(std::string_view summary, std::string_view comments)
{
    app_fields_t f;
    f.summary = summary;
    f.comments = comments;
    return f;
}

struct start_case {
    const char* what;
    bool made;  // made to fit its texts, else by plain new
    std::string summary;
    std::string comments;
};

TEST(RecordsOutOfRoom, FailedTextSetterKeepsTheTexts)
{
    const start_case starts[] = {
        {"in the room of a made record", true, "Dentist", "bring the card"},
        {"in a block of their own", false, "Dentist", std::string(40, 'c')},
        {"in a block of their own, long form", false, std::string(300, 's'), "x"},
        {"made, too long for the room", true, std::string(260, 's'), std::string(20, 'c')},
    };
    static const char byte = 'x';
    // Views over one byte: a setter reads them only once it has room.
    const std::string_view no_memory(&byte, std::size_t{3} << 30);
    const std::string_view too_long(&byte, (std::size_t{1} << 32) + 1);
    for (const auto& c : starts) {
        SCOPED_TRACE(c.what);
        auto r = std::make_unique<app_1time_c>(false);
        if (c.made)
            r = app_1time_c::make(fields_with(c.summary, c.comments), false);
        else
            r->set_texts(c.summary, c.comments);
        EXPECT_THROW(r->set_summary(no_memory), std::bad_alloc);
        EXPECT_THROW(r->set_comments(no_memory), std::bad_alloc);
        EXPECT_THROW(r->set_texts("", no_memory), std::bad_alloc);
        EXPECT_THROW(r->set_summary(too_long), std::length_error);
        EXPECT_EQ(r->summary(), c.summary);
        EXPECT_EQ(r->comments(), c.comments);
        r->set_summary(r->comments());
        EXPECT_EQ(r->summary(), c.comments);
    }
}

// Records made many at a time (app_1time_c::make_all and the same of a
// series) where one cannot be made: those before it stay made, the rest are
// none, and every block taken for them and not used is given back (the
// address sanitizer's build, whose records are each allocated alone, finds
// one that is not).
template <class T, class F>
std::vector<std::string> made_until_failure(const std::vector<F>& fields, std::string& failure, long allocations = -1)
{
    std::vector<std::unique_ptr<T>> out(fields.size());
    failure = "none";
    allocations_left = allocations;
    try {
        T::make_all(fields.data(), fields.size(), false, out.data());
    } catch (const std::bad_alloc&) {
        failure = "bad_alloc";
    } catch (const std::length_error&) {
        failure = "length_error";
    }
    allocations_left = -1;
    // The summaries of those made, up to the first none; "?" for any after.
    std::vector<std::string> made;
    std::size_t i = 0;
    for (; i < out.size() && out[i]; ++i)
        made.push_back(std::string(out[i]->summary()));
    for (; i < out.size(); ++i)
        if (out[i])
            made.push_back("?");
    return made;
}

std::vector<app_series_fields_t> numbered_fields(std::size_t n)
{
    static std::vector<std::string> names;
    names.resize(std::max(names.size(), n));
    std::vector<app_series_fields_t> fields(n);
    for (std::size_t i = 0; i < n; ++i) {
        names[i] = std::to_string(i) + std::string(60, '.');
        fields[i].summary = names[i];
        fields[i].start = static_cast<std::time_t>(i);
        fields[i].unit = UNIT_DAY;
    }
    return fields;
}

std::vector<std::string> first_names(std::size_t n)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i)
        names.push_back(std::to_string(i) + std::string(60, '.'));
    return names;
}

TEST(RecordsOutOfRoom, MakeAllKeepsTheRecordsMadeBeforeTheFailedOne)
{
    static const char byte = 'x';
    const std::string_view no_memory(&byte, std::size_t{3} << 30);
    const std::string_view too_long(&byte, (std::size_t{1} << 32) + 1);
    struct failure_case {
        const char* what;
        std::size_t n;
        std::size_t failing;  // the record whose texts fail
        std::string_view summary;
        const char* failure;
        std::size_t made;
    };
    // Blocks are taken 256 at a time, the lengths of each take's texts
    // checked first.
    const failure_case cases[] = {
        {"no memory for the texts of the first", 10, 0, no_memory, "bad_alloc", 0},
        {"no memory for the texts of one", 10, 5, no_memory, "bad_alloc", 5},
        {"no memory for the texts of the last of a take", 300, 255, no_memory, "bad_alloc", 255},
        {"no memory for the texts of the first of the next take", 300, 256, no_memory, "bad_alloc", 256},
        {"too long a text in the next take", 300, 280, too_long, "length_error", 256},
        {"too long a text in the first take", 300, 3, too_long, "length_error", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fields = numbered_fields(c.n);
        fields[c.failing].summary = c.summary;
        const std::vector<app_fields_t> onetime(fields.begin(), fields.end());
        std::string failure;
        EXPECT_EQ(made_until_failure<app_1time_c>(onetime, failure), first_names(c.made));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(made_until_failure<app_repeat_c>(fields, failure), first_names(c.made));
        EXPECT_EQ(failure, c.failure);
    }
}

// Without memory for the records' blocks themselves, from the first or
// from one within the second take: whole takes of 256 are made, or none of
// a take, and a take gives back the blocks it took before the one that
// failed. With the pools, memory is asked for a slab at a time, so a take
// fails only where it needs a new slab.
TEST(RecordsOutOfRoom, MakeAllWithoutMemoryForBlocksMakesWholeTakesOnly)
{
    constexpr std::size_t N = 3000;
    const auto fields = numbered_fields(N);
    const std::vector<app_fields_t> onetime(fields.begin(), fields.end());
    for (const long allowed : {0L, 300L}) {
        for (const bool series : {false, true}) {
            SCOPED_TRACE(std::to_string(allowed) + (series ? " series" : " one-time"));
            std::string failure;
            const std::vector<std::string> made = series ? made_until_failure<app_repeat_c>(fields, failure, allowed)
                                                         : made_until_failure<app_1time_c>(onetime, failure, allowed);
            EXPECT_EQ(failure, made.size() == N ? "none" : "bad_alloc");
            EXPECT_TRUE(made.size() % 256 == 0 || made.size() == N) << made.size();
            if (allowed == 0) {
                EXPECT_LT(made.size(), N);
            }
            EXPECT_EQ(made, first_names(made.size()));
            // The pools still serve once memory is back.
            const std::vector<std::string> again = series ? made_until_failure<app_repeat_c>(fields, failure)
                                                          : made_until_failure<app_1time_c>(onetime, failure);
            EXPECT_EQ(failure, "none");
            EXPECT_EQ(again, first_names(N));
        }
    }
}

// A claimed run whose list cannot grow for it: nothing is taken, the run
// stays whole and claimed, and can still be given back or dropped.
TEST(RecordsOutOfRoom, FailedAppendOfAClaimedRunTakesNothing)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "released");
        list_1time_c list(false);
        list.reserve(2);  // room for a part of the run
        std::vector<std::unique_ptr<app_1time_c>> rs;
        for (int i = 0; i < 8; ++i) {
            auto r = std::make_unique<app_1time_c>(false);
            r->set_start(1000 + i);
            rs.push_back(std::move(r));
        }
        app_list_base::records_t run;
        ASSERT_TRUE(list.claim_loaded(rs, run));
        allocations_left = 0;
        EXPECT_THROW(list.append_claimed(run), std::bad_alloc);
        allocations_left = -1;
        EXPECT_EQ(list.size(), 0u);
        ASSERT_EQ(run.size(), 8u);
        for (const auto& r : run) {
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(list.holds(r.get()));
        }
        if (drop) {
            list_1time_c::drop_claimed(run);
            EXPECT_TRUE(run.empty());
        } else {
            list.release_claimed(run, rs);
            ASSERT_EQ(rs.size(), 8u);
            EXPECT_EQ(rs[0]->owner(), nullptr);
            list.insert_loaded_all(rs);
            EXPECT_EQ(list.size(), 8u);
        }
    }
}

}  // namespace
