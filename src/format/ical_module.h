// The iCalendar support is a module of its own, dravix-ical.so, linked to
// libical (which brings ICU), so that a subcommand that never reads or
// writes iCalendar does not load them. The functions of ical.h load it on
// first use through ical_support(); a program that links the module itself
// (the window, dravix-sync, the tests) uses it as it is.
//
// The module calls the program's own code (the book, the import's state,
// the clock) and holds no copy of it: the program that loads it exports its
// symbols.
#pragma once

#include <ctime>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "format/ical.h"

// Raised whenever the table or the types it passes change; the module and
// the program are built together, so a mismatch is a module of another
// build.
inline constexpr int ICAL_MODULE_VERSION = 2;

// The module's entry points (the functions of ical.h that need libical).
struct ical_module_t {
    int version;
    int (*read)(std::istream& in, int first_line, calendar_c& book, import_state_t& state);
    int (*write)(std::ostream& out, const calendar_c& book, const ical_export_options_t& options);
    void (*objects)(const calendar_c& book, const ical_export_options_t& options, std::vector<ical_object_t>& out);
    // ical_merge.h
    int (*merge)(const std::string& server, const std::string& agreed, const std::string& ours, std::time_t now,
                 std::string& merged);
    void (*parts)(const std::string& text, std::map<std::string, std::string>& out);
};

// The one symbol the loader looks up in the module.
extern "C" const ical_module_t* dravix_ical_module();
inline constexpr const char* ICAL_MODULE_ENTRY = "dravix_ical_module";

// The module's table, loaded on the first call (RTLD_NOW | RTLD_LOCAL) from
// the folder of the running program, else from the installed place relative
// to it; nothing from the environment or the current directory decides
// which file that is. Null when it cannot be loaded, with error set to
// "cannot load the iCalendar support: " and why; the outcome of the first
// call stands for the process.
const ical_module_t* ical_support(std::string& error);

// In the module: what the table points to.
int ical_module_read(std::istream& in, int first_line, calendar_c& book, import_state_t& state);
int ical_module_write(std::ostream& out, const calendar_c& book, const ical_export_options_t& options);
void ical_module_objects(const calendar_c& book, const ical_export_options_t& options, std::vector<ical_object_t>& out);
int ical_module_merge(const std::string& server, const std::string& agreed, const std::string& ours, std::time_t now,
                      std::string& merged);
void ical_module_parts(const std::string& text, std::map<std::string, std::string>& out);
