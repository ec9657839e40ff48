// The read-only cache of a remote calendar: the iCalendar objects fetched
// from a server, read with the import's reader and kept as a calendar file
// that the user's calendar includes.
#pragma once

#include <string>
#include <vector>

// A cache holds at most this many appointments, so that its calendar file
// stays well within what an include may read (MAX_INCLUDED_BYTES).
inline constexpr long CACHE_MAX_APPOINTMENTS = 100'000;

// One fetched calendar object: its text (a VCALENDAR) and where it came
// from, for messages (a resource's href, a feed's URL).
struct ical_source_text_t {
    std::string where;
    std::string text;
};

// The events that are on the server but not in the cache: those the import
// passes over (outside the years a calendar holds, an unknown time zone).
inline constexpr std::size_t CACHE_NAMED_MAX = 20;
struct cache_passed_over_t {
    long count = 0;
    std::vector<std::string> named;  // "WHERE: Not imported: ..." of the first CACHE_NAMED_MAX of them
};

// One line for each event named, then "and N more." for those left unnamed.
std::vector<std::string> passed_over_lines(const cache_passed_over_t& passed);

// Reads every text with read_ical into a new book titled title and writes
// it as the calendar file at path (write_book_file, without a backup),
// making the folder of path when it is missing (one level: "data"). All or
// nothing: 0 with count set to the appointments written, or -1 with a
// message that names the object, its line and why, and the file at path as
// it was. Events that cannot be represented are passed over as the import
// passes them over, and counted in passed_over when it is given, so that a
// refresh never seems whole without them; more than CACHE_MAX_APPOINTMENTS
// in all is a failure.
int write_cache_calendar(const std::string& path, const std::string& title,
                         const std::vector<ical_source_text_t>& texts, long& count, std::string& error,
                         cache_passed_over_t* passed_over = nullptr);
