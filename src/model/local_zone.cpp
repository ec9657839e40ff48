#include "model/local_zone.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datetime/clock.h"

namespace local_zone {

namespace {

constexpr std::int64_t DAY = SECS_PER_DAY;

// Offset of local time from UTC at t, as localtime_r has it.
long gmtoff(std::time_t t)
{
    std::tm f{};
    localtime_r(&t, &f);
    return f.tm_gmtoff;
}

std::int64_t local_seconds(std::time_t t)
{
    std::tm f{};
    localtime_r(&t, &f);
    return civil_seconds(f);
}

// The table covers moments in chunks of 2^24 seconds (about 194 days), each
// built on first use by sampling localtime_r and finding each change to the
// second. A change that is undone before the next sample would be missed, so
// the step must be shorter than any time between two changes. From 1970 on
// no zone of the time zone database has two changes less than a week apart
// (the closest: America/Boa_Vista in 2000, 7 days), so one sample a day finds
// them all; localtime_r costs about 0.1 us, and a listing that reaches back
// ten years builds twenty chunks. Before 1970 the zones' histories are
// irregular, and the step stays at three hours. bench/zone_changes.sh checks
// the installed zones.
constexpr int CHUNK_BITS = 24;
constexpr std::int64_t CHUNK = std::int64_t{1} << CHUNK_BITS;
constexpr std::int64_t FIRST_CHUNK = -512;  // 1902 ...
constexpr std::int64_t CHUNKS = 1024;       // ... to 2242
constexpr std::int64_t SAMPLE = DAY;
constexpr std::int64_t SAMPLE_BEFORE_1970 = 3 * 3600;
constexpr std::int64_t NEAR = 2 * DAY;

struct change_t {
    std::time_t at;
    long offset;  // in force from `at` on
};

struct chunk_t {
    bool built = false;
    long first_offset = 0;  // in force just before the chunk
    std::vector<change_t> changes;
};

// Each thread has a table of its own: the window's worker reads shared
// calendars while the window searches, and a table is built, grown and
// dropped as it is used. Generations are unique across threads, so a value
// cached from one thread's table is never taken for another's.
std::atomic<unsigned> last_generation{0};

unsigned new_generation()
{
    return last_generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct zone_t {
    bool known = false;
    bool had_tz = false;
    std::string tz;
    std::time_t last_look = 0;
    std::uint64_t fingerprint = 0;
    unsigned generation = new_generation();
    bool usable = true;  // false when local fields are not t + offset (leap seconds)
    std::vector<chunk_t> chunks;
    // make_time of local seconds near a change, by local seconds: a daily
    // series passes each change once, and the series of a book share their
    // times of day. Bounded; dropped with the table.
    std::unordered_map<std::int64_t, std::time_t> near_change;
};

constexpr std::size_t NEAR_CHANGE_MAX = std::size_t{1} << 16;

zone_t& zone()
{
    thread_local zone_t z;
    return z;
}

// The chunk used last, looked at before anything else (plain data, no
// guard on each call).
struct hot_t {
    std::time_t begin = 1;
    std::time_t end = 0;
    const chunk_t* chunk = nullptr;
};
thread_local hot_t hot;

// Holds alive, and whether sync() looked since the first of them began.
thread_local int holds = 0;
thread_local bool held_looked = false;

std::uint64_t fingerprint()
{
    // Offsets in winter and summer of a few years tell zones apart well
    // enough to notice that the system zone was replaced.
    static constexpr std::time_t probes[] = {
        315532800 + 14 * DAY,  315532800 + 195 * DAY,   // 1980
        946684800 + 14 * DAY,  946684800 + 195 * DAY,   // 2000
        1577836800 + 14 * DAY, 1577836800 + 195 * DAY,  // 2020
        2051222400 + 14 * DAY, 2051222400 + 195 * DAY,  // 2035
    };
    std::uint64_t h = 1469598103934665603ull;
    for (std::time_t p : probes) {
        h ^= static_cast<std::uint64_t>(gmtoff(p));
        h *= 1099511628211ull;
    }
    return h;
}

void drop(zone_t& z)
{
    hot = hot_t{};
    z.generation = new_generation();
    z.usable = true;
    z.chunks.assign(static_cast<std::size_t>(CHUNKS), chunk_t{});
    z.near_change.clear();
    z.fingerprint = fingerprint();
}

void build(zone_t& z, chunk_t& c, std::int64_t index)
{
    const std::time_t begin = static_cast<std::time_t>(index * CHUNK);
    const std::time_t end = begin + CHUNK;
    std::time_t a = begin - 1;
    long oa = gmtoff(a);
    c.first_offset = oa;
    c.changes.clear();
    int checks = 0;
    while (a < end - 1) {
        const std::time_t b = std::min<std::time_t>(a + (a < 0 ? SAMPLE_BEFORE_1970 : SAMPLE), end - 1);
        const long ob = gmtoff(b);
        if (ob != oa) {
            // The first second that has the new offset.
            std::time_t lo = a, hi = b;
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                if (gmtoff(mid) == ob)
                    hi = mid;
                else
                    lo = mid;
            }
            c.changes.push_back({hi, ob});
        }
        if ((++checks & 31) == 0 && local_seconds(b) != b + ob)
            z.usable = false;
        a = b;
        oa = ob;
    }
    c.built = true;
}

const chunk_t* chunk_slow(std::time_t t)
{
    zone_t& z = zone();
    const std::int64_t index = floor_div(t, CHUNK);
    if (index < FIRST_CHUNK || index >= FIRST_CHUNK + CHUNKS)
        return nullptr;
    if (z.chunks.empty())
        drop(z);
    chunk_t& c = z.chunks[static_cast<std::size_t>(index - FIRST_CHUNK)];
    if (!c.built)
        build(z, c, index);
    if (!z.usable)
        return nullptr;
    hot.begin = static_cast<std::time_t>(index * CHUNK);
    hot.end = hot.begin + CHUNK;
    hot.chunk = &c;
    return &c;
}

inline const chunk_t* chunk_of(std::time_t t)
{
    if (t >= hot.begin && t < hot.end)
        return hot.chunk;
    return chunk_slow(t);
}

// Offset at t from the table; false outside it.
bool offset_at(std::time_t t, long& offset)
{
    const chunk_t* c = chunk_of(t);
    if (!c)
        return false;
    offset = c->first_offset;
    for (const change_t& ch : c->changes) {
        if (ch.at > t)
            break;
        offset = ch.offset;
    }
    return true;
}

// Whether the table shows a change of offset within [from, to] (a span
// shorter than a chunk); true when it cannot tell.
bool change_within(std::time_t from, std::time_t to)
{
    const chunk_t* c1 = chunk_of(from);
    const chunk_t* c2 = chunk_of(to);
    if (!c1 || !c2)
        return true;
    for (const chunk_t* c : {c1, c2}) {
        for (const change_t& ch : c->changes) {
            if (ch.at >= from && ch.at <= to)
                return true;
        }
        if (c1 == c2)
            break;
    }
    return false;
}

}  // namespace

std::time_t make_time(std::tm f)
{
    const std::int64_t local = civil_seconds(f);
    f.tm_isdst = -1;
    const std::time_t r = std::mktime(&f);
    if (r == -1 && local_seconds(-1) != local)
        return -1;
    // mktime starts from the offset of its previous call, so for a local
    // time that occurs twice either answer may come; look at both.
    const long o[3] = {gmtoff(r - DAY), gmtoff(r), gmtoff(r + DAY)};
    bool found = false;
    std::time_t best = 0;
    const std::time_t candidates[4] = {r, static_cast<std::time_t>(local - o[0]),
                                       static_cast<std::time_t>(local - o[1]), static_cast<std::time_t>(local - o[2])};
    for (std::time_t u : candidates) {
        if (local_seconds(u) == local && (!found || u < best)) {
            best = u;
            found = true;
        }
    }
    if (found)
        return best;
    return static_cast<std::time_t>(local - o[0]);
}

bool regular(std::int64_t local, std::time_t& u)
{
    long guess = 0;
    if (!offset_at(static_cast<std::time_t>(local), guess))
        return false;
    long o = 0;
    if (!offset_at(static_cast<std::time_t>(local - guess), o))
        return false;
    const std::time_t v = static_cast<std::time_t>(local - o);
    long check = 0;
    if (!offset_at(v, check) || check != o)
        return false;
    if (change_within(v - NEAR, v + NEAR))
        return false;
    u = v;
    return true;
}

std::time_t from_local(std::int64_t local)
{
    std::time_t u = 0;
    if (regular(local, u))
        return u;
    // make_time gives the same answer every time for the same zone, so its
    // answers are kept while the table is.
    auto& known = zone().near_change;
    if (const auto it = known.find(local); it != known.end())
        return it->second;
    u = make_time(civil_fields(local));
    if (known.size() >= NEAR_CHANGE_MAX)
        known.clear();
    known.emplace(local, u);
    return u;
}

std::int64_t to_local(std::time_t t)
{
    long o = 0;
    if (offset_at(t, o))
        return t + o;
    return local_seconds(t);
}

namespace {

// Every gap of a run of chunks, with the moment of its change, by that
// moment: the searches of a book ask about nearly the same years again and
// again.
struct gap_at_t {
    std::time_t at;
    gap_t gap;
};
struct gap_list_t {
    unsigned generation = 0;  // 0: none
    std::int64_t first = 0;   // chunks first..last
    std::int64_t last = 0;
    std::vector<gap_at_t> gaps;
};
thread_local gap_list_t gap_list;

bool list_gaps(std::int64_t first, std::int64_t last)
{
    gap_list.generation = 0;
    gap_list.gaps.clear();
    for (std::int64_t index = first; index <= last; ++index) {
        const chunk_t* c = chunk_slow(static_cast<std::time_t>(index * CHUNK));
        if (!c)
            return false;
        long before = c->first_offset;
        for (const change_t& ch : c->changes) {
            // Local times from `at` + the old offset up to `at` + the new
            // one are jumped over.
            if (ch.offset > before)
                gap_list.gaps.push_back({ch.at, {ch.at + before, ch.at + ch.offset}});
            before = ch.offset;
        }
    }
    gap_list.generation = zone().generation;
    gap_list.first = first;
    gap_list.last = last;
    return true;
}

}  // namespace

bool gaps_within(std::int64_t from, std::int64_t to, std::vector<gap_t>& out)
{
    out.clear();
    if (from >= to)
        return true;
    // Offsets stay within NEAR of UTC, so the changes whose gaps can meet
    // the span lie within NEAR of it.
    const std::int64_t from_at = from - NEAR, to_at = to + NEAR;
    const std::int64_t first = floor_div(from_at, CHUNK);
    const std::int64_t last = floor_div(to_at, CHUNK);
    if (first < FIRST_CHUNK || last >= FIRST_CHUNK + CHUNKS)
        return false;
    zone_t& z = zone();
    if (gap_list.generation != z.generation || first < gap_list.first || last > gap_list.last) {
        const bool grow = gap_list.generation == z.generation;
        if (!list_gaps(grow ? std::min(first, gap_list.first) : first, grow ? std::max(last, gap_list.last) : last))
            return false;
    }
    if (!z.usable)
        return false;
    auto it = std::lower_bound(gap_list.gaps.begin(), gap_list.gaps.end(), from_at,
                               [](const gap_at_t& g, std::int64_t t) { return g.at < t; });
    for (; it != gap_list.gaps.end() && it->at <= to_at; ++it) {
        if (it->gap.end > from && it->gap.begin < to)
            out.push_back(it->gap);
    }
    return true;
}

void sync()
{
    if (held_looked)
        return;
    held_looked = holds > 0;
    zone_t& z = zone();
    const char* tz = std::getenv("TZ");
    const bool has = tz != nullptr;
    if (!z.known || has != z.had_tz || (has && z.tz != tz)) {
        z.known = true;
        z.had_tz = has;
        z.tz = has ? tz : "";
        tzset();
        z.last_look = now();
        drop(z);
        return;
    }
    if (!has) {
        // The system zone file may be replaced while the program runs.
        const std::time_t n = now();
        if (n - z.last_look >= 60 || n < z.last_look) {
            z.last_look = n;
            tzset();
            if (fingerprint() != z.fingerprint)
                drop(z);
        }
    }
}

unsigned generation()
{
    return zone().generation;
}

hold_t::hold_t()
{
    ++holds;
}

hold_t::~hold_t()
{
    if (--holds == 0)
        held_looked = false;
}

}  // namespace local_zone
