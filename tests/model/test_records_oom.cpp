// Text setters that fail: too long a text, or no memory for the new
// texts. The record keeps its texts either way.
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

appointment_fields_t fields_with(std::string_view summary, std::string_view comments)
{
    appointment_fields_t f;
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
        auto r = std::make_unique<one_time_appointment_c>(false);
        if (c.made)
            r = one_time_appointment_c::make(fields_with(c.summary, c.comments), false);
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

}  // namespace
