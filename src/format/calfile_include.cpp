// Include resolution: the bounds of one read with every calendar it
// includes, the scopes that set them, and the reading of an included
// calendar by its name.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>

#include "format/calfile.h"
#include "format/calfile_bounds.h"
#include "model/calendar.h"

namespace calfile_internal {

namespace {

thread_local read_context_t context;
std::uint64_t bytes_limit = MAX_INCLUDED_BYTES;

}  // namespace

read_context_t& read_context()
{
    return context;
}

// Takes n more bytes for the read; false when that would exceed the bound.
bool hold(read_context_t& ctx, std::uint64_t n)
{
    if (ctx.held > bytes_limit || n > bytes_limit - ctx.held)
        return false;
    ctx.held += n;
    return true;
}

bool hold(std::uint64_t n)
{
    return hold(context, n);
}

std::uint64_t left_to_hold()
{
    return context.held < bytes_limit ? bytes_limit - context.held : 0;
}

// The first failure of a read is the innermost: the file it is in, and why.
void note_failure(const std::string& file, const std::string& reason)
{
    if (context.failed_file.empty() && context.failed_reason.empty()) {
        context.failed_file = file;
        context.failed_reason = reason;
    }
}

bool contains(const std::vector<calendar_file_id_t>& ids, const calendar_file_id_t& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives the report the first failure of the read when the scope is the
// outermost one.
void report_failure(calfile_report_t& report)
{
    if (context.scopes == 1) {
        report.failed_file = context.failed_file;
        report.failed_reason = context.failed_reason;
    }
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace calfile_internal

using namespace calfile_internal;

int read_included_book(const std::string& name, calendar_c& book)
{
    const include_scope_t scope;
    if (name.size() > MAX_INCLUDE_NAME || name.find('\0') != std::string::npos) {
        note_failure(name + ".dvx", "not a calendar name");
        return -1;
    }
    // The outermost book and its includes, one in another.
    if (context.depth + 1 >= MAX_INCLUDE_DEPTH) {
        book.set_error_text("Calendar includes are nested too deeply.");
        note_failure(name + ".dvx", "calendar includes are nested too deeply");
        return -1;
    }
    if (++context.included_reads > MAX_INCLUDED_READS) {
        book.set_error_text(TOO_MANY_INCLUDED);
        note_failure(name + ".dvx", "includes too many calendars");
        return -1;
    }
    // The caller drops a book that failed: what it held is free again.
    const std::uint64_t held = context.held;
    calfile_report_t report;
    int result = -1;
    {
        const level_t level;
        result = read_calendar_file(included_file_path(name), book, &report);
    }
    // The included book is dropped on failure; its message is all that
    // tells the user why, so a raised one takes the place of error_text.
    if (result != 0 && !report.raised.empty())
        book.set_error_text(report.raised);
    if (result != 0)
        context.held = held;
    return result;
}

std::uint64_t included_bytes_limit()
{
    return bytes_limit;
}

void set_included_bytes_limit(std::uint64_t limit)
{
    bytes_limit = limit;
}

read_range_scope_t::read_range_scope_t(std::time_t from, std::time_t to, bool notice)
    : range_{from, to, notice}, outer_(context.range)
{
    context.range = &range_;
}

read_range_scope_t::~read_range_scope_t()
{
    context.range = outer_;
}

include_scope_t::include_scope_t(const calendar_file_id_t* calendar) : pushed_(calendar != nullptr)
{
    if (context.scopes++ == 0) {
        context.included_reads = 0;
        context.held = 0;
        context.led_back = false;
        context.failed_file.clear();
        context.failed_reason.clear();
    }
    if (calendar)
        context.calendars.push_back(*calendar);
}

include_scope_t::~include_scope_t()
{
    if (pushed_)
        context.calendars.pop_back();
    --context.scopes;
}

bool include_scope_t::led_back() const
{
    return context.led_back;
}

const std::string& include_scope_t::failed_file() const
{
    return context.failed_file;
}

const std::string& include_scope_t::failed_reason() const
{
    return context.failed_reason;
}

bool calendar_file_id(const std::string& path, calendar_file_id_t& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::string included_file_path(const std::string& name)
{
    const std::string file = name + ".dvx";
    if (name.starts_with('/') || context.folders.empty() || context.folders.back().empty())
        return file;
    const std::string& folder = context.folders.back();
    std::string beside = folder == "/" ? folder + file : folder + "/" + file;
    struct stat st {};
    return ::stat(beside.c_str(), &st) == 0 ? beside : file;
}

include_base_t::include_base_t(const std::string& calendar_path)
{
    context.folders.push_back(folder_of(calendar_path));
}

include_base_t::~include_base_t()
{
    context.folders.pop_back();
}

bool included_file_id(const std::string& name, calendar_file_id_t& id)
{
    if (name.size() > MAX_INCLUDE_NAME || name.find('\0') != std::string::npos)
        return false;
    return calendar_file_id(included_file_path(name), id);
}

int include_book(calendar_c& book, const std::string& name, const calendar_file_id_t* calendar)
{
    if (book.find_included(name)) {
        book.set_error_text("Appointment book is already included.");
        return -1;
    }
    calendar_file_id_t id;
    if (included_file_id(name, id)) {
        for (const auto& e : book.includes.entries()) {
            calendar_file_id_t other;
            if (included_file_id(e->name, other) && other == id) {
                book.set_error_text("Appointment book is already included.");
                return -1;
            }
        }
    }
    try {
        auto included = std::make_unique<calendar_c>(true);
        // Read as it is when the book's file is read: one level down.
        const include_scope_t scope(calendar);
        if (read_included_book(name, *included) != 0) {
            book.set_error_text(scope.led_back() ? INCLUDES_ITSELF : "Error reading file.");
            return -1;
        }
        return book.add_included(name, std::move(included));
    } catch (const std::bad_alloc&) {
        book.set_error_text("Out of memory.");
        return -1;
    } catch (...) {
        book.set_error_text("Error reading file.");
        return -1;
    }
}
