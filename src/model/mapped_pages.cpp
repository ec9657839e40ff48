/*
 * Prefaults, for writing, only the pages that lie wholly inside the given range.
 */
#include "model/mapped_pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void map_pages(void* begin, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(begin);
    // Rounds inward: with 4096-byte pages, 10000 bytes at address 5000 give 8192 to 12288.
    const auto first = (at + page - 1) / page * page;
    const auto end = (at + bytes) / page * page;
    // With no whole page inside, end can fall below first and the unsigned length would wrap.
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}
