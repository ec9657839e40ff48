/*
 * Looks an appointment up by serial number: a linear scan of a book's one-time and repeating
 * records, then of the books it includes, ending at the first match.
 */
#include "dialogs/appedit_form.h"

#include <vector>

#include "model/calendar.h"

app_base_c* find_record(const app_book_c& book, std::uint64_t serial)
{
    // Zero stands for no appointment, so nothing is searched.
    if (serial == 0)
        return nullptr;
    // Included books may include others: a stack instead of recursion.
    std::vector<const app_book_c*> books{&book};
    while (!books.empty()) {
        const app_book_c* b = books.back();
        books.pop_back();
        for (app_1time_c* r : b->onetime)
            if (r->serial() == serial)
                return r;
        for (app_repeat_c* r : b->repeating)
            if (r->serial() == serial)
                return r;
        for (const auto& entry : b->includes.entries())
            if (entry->book)
                books.push_back(entry->book.get());
    }
    return nullptr;
}
