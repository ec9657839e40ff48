// Conversions between time values and local civil time for the recurrence
// arithmetic. mktime is slow (with TZ unset it looks at the zone file on
// every call) and, for a local time that occurs twice, its answer depends
// on the calls made before; the search needs millions of conversions and
// the same answer every time. So conversions go through a table of the
// zone's offset changes, built from localtime_r, and fall back on mktime
// only near a change, where make_time resolves the ambiguity the same way
// every time. "Local seconds" are the civil seconds (datetime/calendar_days.h)
// of local time fields. Each thread has a table of its own, so threads may
// convert at the same time.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "datetime/calendar_days.h"

namespace local_zone {

// mktime of f read with tm_isdst -1, the same answer every time: a local
// time that occurs twice gives the earlier moment; one that does not exist
// (a spring-forward gap) is read with the offset in force before the change
// (02:30 becomes 03:30 when the clocks go from 02:00 to 03:00). Negative
// when the time cannot be represented or lies before 1970.
std::time_t make_time(std::tm f);

// make_time of local seconds, from the table where no change of offset is
// near.
std::time_t from_local(std::int64_t local);
// Whether local seconds have exactly one moment, with no change of offset
// within two days; u receives it. When true, localtime_r(u) gives back the
// same fields.
bool regular(std::int64_t local, std::time_t& u);
// Local seconds of t, as localtime_r gives them.
std::int64_t to_local(std::time_t t);

// Local seconds that no moment has, [begin, end): the clocks went forward
// over them (a spring change, or a day a zone skipped).
struct gap_t {
    std::int64_t begin;
    std::int64_t end;
};
// The gaps that meet local seconds [from, to), in order, into `out`. Every
// local time in the span that make_time cannot give back lies in one of
// them. False, with `out` empty, where the table cannot tell: outside its
// years (1902-2242) or in a zone whose local fields are not t + offset.
bool gaps_within(std::int64_t from, std::int64_t to, std::vector<gap_t>& out);

// Looks whether the time zone changed (TZ, or the system zone file, looked
// at most once a minute) and drops the table then. Call once per search.
void sync();
// Changes whenever this thread's table was dropped, to a value no table of
// any thread had before; caches of converted values compare it.
unsigned generation();

// While one lives, sync() on its thread looks at the zone only on its first call: for a
// command that lists many lines and never changes the zone itself, where
// looking at TZ for every line costs more than finding the line. Nests.
class hold_t {
public:
    hold_t();
    ~hold_t();
    hold_t(const hold_t&) = delete;
    hold_t& operator=(const hold_t&) = delete;
};

}  // namespace local_zone
