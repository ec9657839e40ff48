#include "format/ical_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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

// Reads every text into book; on failure book holds part of them.
int read_texts(const std::vector<ical_source_text_t>& texts, calendar_c& book, std::string& error,
               cache_passed_over_t& passed_over)
{
    for (const ical_source_text_t& source : texts) {
        std::string_view text = source.text;
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        std::istringstream in{std::string(text)};
        import_state_t state;
        const int line = read_ical(in, 1, book, state);
        if (line != 0) {
            error = source.where + ": cannot be read at line " + std::to_string(line) +
                    (state.reader_detail.empty() ? std::string(".") : ": " + state.reader_detail);
            return -1;
        }
        if (state.not_imported_count > 0 && passed_over.first.empty() && !state.not_imported.empty())
            passed_over.first = source.where + ": " + state.not_imported.front();
        passed_over.count += state.not_imported_count;
        if (appointments_of(book) > CACHE_MAX_APPOINTMENTS) {
            error = source.where + ": the calendar holds more than " + std::to_string(CACHE_MAX_APPOINTMENTS) +
                    " appointments.";
            return -1;
        }
    }
    return 0;
}

}  // namespace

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
