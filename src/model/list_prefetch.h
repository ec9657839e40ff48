// Walking a list of records for a writer: records lie scattered on the heap,
// and waiting for each in turn is most of the time a write of a large book
// takes, so each record, and then its texts, is fetched into the cache some
// records ahead.
#pragma once

#include <cstddef>

template <class L, class F>
void for_each_prefetched(const L& list, F&& f)
{
    constexpr std::size_t record_ahead = 16;
    constexpr std::size_t texts_ahead = 8;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + record_ahead < n)
            __builtin_prefetch(list.at(i + record_ahead));
        if (i + texts_ahead < n) {
            const auto* ahead = list.at(i + texts_ahead);
            __builtin_prefetch(ahead->texts_address());
        }
        f(*list.at(i));
    }
}
