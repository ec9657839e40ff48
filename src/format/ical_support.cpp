// The functions of ical.h: those that need libical call the iCalendar
// module through its table, loaded here on first use (ical_module.h).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "fileio/own_folder.h"
#include "fileio/safe_file.h"
#include "format/ical.h"
#include "format/ical_merge.h"
#include "format/ical_module.h"
#include "format/import.h"

// Defined only when the program links the module itself.
extern "C" const ical_module_t* dravix_ical_module() __attribute__((weak));

namespace {

constexpr const char* LOAD_FAILED = "cannot load the iCalendar support: ";

// The outcome of one attempt to load: either table is set and error is empty, or table is null and
// error holds the whole message for the user.
struct loaded_t {
    const ical_module_t* table = nullptr;
    std::string error;
};

// Passes the table through only when its version equals the one this program was built with; the
// version is compared before any function of the table is called. On refusal error gets the bare
// reason, and load() puts LOAD_FAILED in front.
const ical_module_t* checked(const ical_module_t* table, const std::string& file, std::string& error)
{
    if (!table) {
        error = file + " gives no table";
        return nullptr;
    }
    if (table->version != ICAL_MODULE_VERSION) {
        error = file + " is of version " + std::to_string(table->version) + ", this program needs version " +
                std::to_string(ICAL_MODULE_VERSION);
        return nullptr;
    }
    return table;
}

loaded_t load()
{
    loaded_t l;
    // A weak symbol that nothing defines has a null address, so this test tells whether the module
    // is linked in; if it is, no file is looked for.
    if (dravix_ical_module) {
        l.table = checked(dravix_ical_module(), "the linked iCalendar module", l.error);
        if (!l.table)
            l.error = LOAD_FAILED + l.error;
        return l;
    }
    const std::string folder = own_folder();
    // With an empty folder the path built below would begin at the root directory.
    if (folder.empty()) {
        l.error = std::string(LOAD_FAILED) + "the folder of this program is unknown";
        return l;
    }
    // Beside this program in the build tree and beside the window's program
    // once installed; from the installed dravix, in that libexec folder.
    std::string file = folder + "/" DRAVIX_ICAL_MODULE;
    // Only existence decides between the two places: a file that is here but does not load is
    // reported as an error, and the installed one is not tried.
    if (::access(file.c_str(), F_OK) != 0)
        file = folder + "/" DRAVIX_ICAL_INSTALLED;
    // Never unloaded: the tables point into it for the rest of the process.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when it returns it, so it is called once and the result
        // kept; it may also be null.
        const char* why = ::dlerror();
        l.error = std::string(LOAD_FAILED) + (why ? why : file + ": not loaded");
        return l;
    }
    using entry_fn = const ical_module_t* (*)();
    const auto entry = reinterpret_cast<entry_fn>(::dlsym(handle, ICAL_MODULE_ENTRY));
    if (!entry) {
        l.error = std::string(LOAD_FAILED) + file + " has no " + ICAL_MODULE_ENTRY;
        return l;
    }
    l.table = checked(entry(), file, l.error);
    if (!l.table)
        l.error = LOAD_FAILED + l.error;
    return l;
}

}  // namespace

const ical_module_t* ical_support(std::string& error)
{
    // The static runs load() once, on the first call, even with several threads. A failure is kept
    // as well: later calls give the same error without another attempt.
    static const loaded_t loaded = load();
    if (!loaded.table)
        error = loaded.error;
    return loaded.table;
}

int read_ical(std::istream& in, int first_line, calendar_c& book, import_state_t& state)
{
    std::string error;
    const ical_module_t* m = ical_support(error);
    if (!m) {
        // The reason reaches the caller through state, the book stays as it was, and the line
        // returned is the one reading would have begun at.
        state.reader_detail = error;
        return first_line;
    }
    return m->read(in, first_line, book, state);
}

int write_ical(std::ostream& out, const calendar_c& book, const ical_export_options_t& options)
{
    std::string error;
    const ical_module_t* m = ical_support(error);
    if (!m) {
        // The failed stream shows the error also to a caller that checks only out; the text of the
        // reason is dropped here.
        out.setstate(std::ios::failbit);
        return -1;
    }
    return m->write(out, book, options);
}

std::vector<ical_object_t> ical_objects_of(const calendar_c& book, const ical_export_options_t& options)
{
    std::string error;
    const ical_module_t* m = ical_support(error);
    if (!m) {
        // Only the programs that link the module call this (sharing); an
        // empty list would tell a server to drop every event.
        std::fprintf(stderr, "dravix: %s\n", error.c_str());
        std::abort();
    }
    std::vector<ical_object_t> objects;
    m->objects(book, options, objects);
    return objects;
}

// Checks the shape only, not whether the digits form a real date. Each moment with its dash takes
// 17 characters, as in "20240105T090000Z-", so the second begins at 17 and the hash at 34; with 8
// hash characters and "@dravix" the shortest UID has 49.
bool is_export_uid(const std::string& uid)
{
    // The two moments of derived_uid, then the hash, then perhaps "-N".
    const auto digits = [&](std::size_t at, std::size_t n) {
        for (std::size_t i = at; i < at + n; ++i)
            if (i >= uid.size() || uid[i] < '0' || uid[i] > '9')
                return false;
        return true;
    };
    // Indexes uid without a bounds check of its own, so it may run only after the length test
    // below.
    const auto moment = [&](std::size_t at) {
        return digits(at, 8) && uid[at + 8] == 'T' && digits(at + 9, 6) && uid[at + 15] == 'Z' && uid[at + 16] == '-';
    };
    constexpr std::size_t HASH_AT = 34, SUFFIX = 7;  // "@dravix"
    if (uid.size() < HASH_AT + 8 + SUFFIX || !uid.ends_with("@dravix") || !moment(0) || !moment(17))
        return false;
    for (std::size_t i = HASH_AT; i < HASH_AT + 8; ++i)
        if (!((uid[i] >= '0' && uid[i] <= '9') || (uid[i] >= 'a' && uid[i] <= 'f')))
            return false;
    const std::size_t rest = HASH_AT + 8, end = uid.size() - SUFFIX;
    if (rest == end)
        return true;
    // The dash and one to ten digits without a leading zero: "-12" gives a length of 3 and two
    // digits to check, while "-" and "-02" are refused.
    return uid[rest] == '-' && end - rest >= 2 && end - rest <= 11 && uid[rest + 1] != '0' &&
           digits(rest + 1, end - rest - 1);
}

int write_ical_file(const std::string& path, const calendar_c& book, bool make_backup, std::string& error,
                    replace_failure_t* failure, const ical_export_options_t& options)
{
    // Loading comes before replace_file, so without the module the file at path is not touched.
    const ical_module_t* m = ical_support(error);
    if (!m)
        return -1;
    const auto writer = [&](std::ostream& out) { return m->write(out, book, options) == 0; };
    return replace_file(path, writer, make_backup, error, failure);
}

int ical_merge_changes(const std::string& server, const std::string& agreed, const std::string& ours, std::time_t now,
                       std::string& merged)
{
    std::string error;
    const ical_module_t* m = ical_support(error);
    // Without the module the answer is -1 and merged keeps what it held.
    return m ? m->merge(server, agreed, ours, now, merged) : -1;
}

std::map<std::string, std::string> ical_parts_of(const std::string& text)
{
    std::string error;
    const ical_module_t* m = ical_support(error);
    std::map<std::string, std::string> parts;
    // Without the module the map stays empty and the reason is dropped.
    if (m)
        m->parts(text, parts);
    return parts;
}
