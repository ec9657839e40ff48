// Ownership of libical's objects, and the library's settings while the
// reader or the writer works. libical aborts the process on its own errors
// unless told otherwise, so every entry into it goes through
// ical_session_t.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>

#include <libical/ical.h>

struct ical_component_free_t {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ical_component_ptr = std::unique_ptr<icalcomponent, ical_component_free_t>;

struct ical_property_free_t {
    void operator()(icalproperty* p) const { icalproperty_free(p); }
};
using ical_property_ptr = std::unique_ptr<icalproperty, ical_property_free_t>;

struct ical_parser_free_t {
    void operator()(icalparser* p) const { icalparser_free(p); }
};
using ical_parser_ptr = std::unique_ptr<icalparser, ical_parser_free_t>;

struct ical_iterator_free_t {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using ical_iterator_ptr = std::unique_ptr<icalrecur_iterator, ical_iterator_free_t>;

// Strings that libical hands over (the *_r functions).
struct ical_buffer_free_t {
    void operator()(char* s) const { icalmemory_free_buffer(s); }
};
using ical_buffer_ptr = std::unique_ptr<char, ical_buffer_free_t>;

// While one lives: libical's errors do not end the process, its malformed-data
// errors are not fatal, and parameters it does not know are dropped instead
// of failing their line. The previous settings come back at its end.
// libical keeps these settings, its errno and its zones in globals, so one
// session at a time runs in the process: the window refreshes the caches of
// its subscriptions on a worker thread while its own thread may import or
// export.
class ical_session_t {
public:
    ical_session_t()
        : lock_(mutex()),
          fatal_(icalerror_get_errors_are_fatal()),
          malformed_(icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR)),
          unknown_(ical_get_unknown_token_handling_setting())
    {
        icalerror_set_errors_are_fatal(0);
        icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
        ical_set_unknown_token_handling_setting(ICAL_DISCARD_TOKEN);
        icalerror_clear_errno();
    }
    ~ical_session_t()
    {
        icalerror_clear_errno();
        ical_set_unknown_token_handling_setting(unknown_);
        icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, malformed_);
        icalerror_set_errors_are_fatal(fatal_);
    }
    ical_session_t(const ical_session_t&) = delete;
    ical_session_t& operator=(const ical_session_t&) = delete;

private:
    static std::recursive_mutex& mutex()
    {
        static std::recursive_mutex m;
        return m;
    }

    std::lock_guard<std::recursive_mutex> lock_;
    int fatal_;
    icalerrorstate malformed_;
    ical_unknown_token_handling unknown_;
};
