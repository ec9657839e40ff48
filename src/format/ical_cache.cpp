#include "format/ical_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "format/calfile.h"
#include "format/ical.h"
#include "format/import.h"
#include "model/calendar.h"

namespace {

long appointments_of(const calendar_c& book)
{
    return static_cast<long>(book.onetime.size() + book.repeating.size());
}

// The folder part of path, "" for a name in the current directory.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

void add_passed_over(cache_passed_over_t& passed, const std::string& where, const import_state_t& state)
{
    for (std::size_t i = 0; i < state.not_imported.size() && passed.named.size() < CACHE_NAMED_MAX; ++i)
        passed.named.push_back(where + ": " + state.not_imported[i]);
    passed.count += state.not_imported_count;
}

// Moves every record of from to the end of to.
template <class List, class Record>
void take_records(List& from, std::vector<std::unique_ptr<Record>>& to)
{
    while (from.size() > 0)
        to.push_back(from.remove(from.back()));
}

// Reads every text into book. Each text is read into a book of its own and
// its records added to book in one merge at the end: adding them text by
// text would sort the whole book again for each of thousands of texts. On
// failure book holds none of them.
int read_texts(const std::vector<ical_source_text_t>& texts, calendar_c& book, std::string& error,
               cache_passed_over_t& passed_over)
{
    std::vector<std::unique_ptr<one_time_appointment_c>> onetime;
    std::vector<std::unique_ptr<recurring_appointment_c>> repeating;
    for (const ical_source_text_t& source : texts) {
        std::string_view text = source.text;
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        std::istringstream in{std::string(text)};
        import_state_t state;
        calendar_c one(book.title, false);
        const int line = read_ical(in, 1, one, state);
        if (line != 0) {
            error = source.where + ": cannot be read at line " + std::to_string(line) +
                    (state.reader_detail.empty() ? std::string(".") : ": " + state.reader_detail);
            return -1;
        }
        add_passed_over(passed_over, source.where, state);
        take_records(one.onetime, onetime);
        take_records(one.repeating, repeating);
        if (static_cast<long>(onetime.size() + repeating.size()) > CACHE_MAX_APPOINTMENTS) {
            error = source.where + ": the calendar holds more than " + std::to_string(CACHE_MAX_APPOINTMENTS) +
                    " appointments.";
            return -1;
        }
    }
    book.onetime.add_new(onetime);
    book.repeating.add_new(repeating);
    return 0;
}

}  // namespace

std::vector<std::string> passed_over_lines(const cache_passed_over_t& passed)
{
    std::vector<std::string> lines = passed.named;
    const long unnamed = passed.count - static_cast<long>(passed.named.size());
    if (unnamed > 0)
        lines.push_back("and " + std::to_string(unnamed) + " more.");
    return lines;
}

int write_cache_calendar(const std::string& path, const std::string& title,
                         const std::vector<ical_source_text_t>& texts, long& count, std::string& error,
                         cache_passed_over_t* passed_over)
{
    calendar_c book(title, false);
    cache_passed_over_t passed;
    if (read_texts(texts, book, error, passed) != 0)
        return -1;
    const std::string folder = folder_of(path);
    if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "Cannot make the folder " + folder + ": " + std::strerror(errno);
        return -1;
    }
    if (write_book_file(path, book, false, error) != 0) {
        error = path + ": " + error;
        return -1;
    }
    count = appointments_of(book);
    if (passed_over)
        *passed_over = std::move(passed);
    return 0;
}
