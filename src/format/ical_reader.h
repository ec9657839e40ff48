// One read of an iCalendar file into a book (read_ical in ical.h). The
// content lines go to libical's parser one at a time, so that the line of
// everything libical refuses is known and the structure is checked here:
// BEGIN and END pair up (a misspelt END ends its component), components
// nest at most ICAL_MAX_DEPTH deep and
// number at most ICAL_MAX_COMPONENTS, each of at most ICAL_MAX_PROPERTIES.
// The VCALENDAR lines themselves are
// not given to libical, so that each component inside comes back from the
// parser as soon as it ends and is taken out at once (ical_event.h).
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "format/ical_event.h"
#include "format/ical_lib.h"
#include "format/ical_source.h"

class calendar_c;
struct import_state_t;

class ical_reader_c {
public:
    ical_reader_c(std::istream& in, int first_line, calendar_c& book, import_state_t& state);

    // 0 when the file was read and its appointments added; else the line at
    // which the read stopped, with state.reader_detail set.
    int run();

private:
    bool read_lines();
    bool take_line(char* line, int n);
    bool take_end(ical_component_ptr done);
    bool take_component(ical_component_ptr c, int line);
    void skip_line(int n);
    void add_note(int line, std::string text);
    bool check_zone(icalcomponent* zone, int line);
    bool check_times(icalcomponent* event, int line);
    bool add_to_book();
    bool fail(int line, std::string why);

    ical_source_c source_;
    calendar_c& book_;
    import_state_t& state_;
    ical_parser_ptr parser_;
    ical_component_ptr zones_;  // a VCALENDAR that holds the file's VTIMEZONEs
    ical_zone_names_c zone_names_;
    std::vector<ical_event_t> events_;
    std::vector<std::pair<int, std::string>> notes_;  // of components that are no events: line, text
    std::vector<std::pair<std::string, int>> open_;   // components libical holds open: name, line
    // The lines of the time properties of the component being read, one
    // entry for each value: libical makes a property of each.
    std::vector<std::pair<std::string, int>> time_lines_;
    bool in_calendar_ = false;
    long components_ = 0;
    long properties_ = 0;  // of the component being read, with listed values
    int zones_read_ = 0;
    long notes_count_ = 0;  // notes_ keeps the first import_notes_kept
    int damaged_line_ = 0;  // the first skipped line of the component being read
    int failed_line_ = 0;
};
