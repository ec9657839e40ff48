// Memory about to be filled front to back (a slab of records, a file's
// bytes): its pages mapped in one call rather than one fault each, which
// cost a large book's read a third of its time. Where the system cannot,
// they fault in as they are written.
#pragma once

#include <cstddef>

void map_pages(void* begin, std::size_t bytes) noexcept;
