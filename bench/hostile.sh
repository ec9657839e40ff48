#!/usr/bin/env bash
# The cost of hostile input to the readers of outside bytes: `dravix import`
# of iCalendar files, the WebDAV multistatus reader and a subscription's
# refresh from a collection's multistatus (`dravix sync`), each input made at
# two sizes (10,000 and 100,000 of its unit by default), as whole processes:
# the median wall time of RUNS runs (default 3) and the peak resident size
# of one run. The column x10 is the time on the larger input over the time
# on the smaller: linear growth is about 10 (more where a process's fixed
# start is a large part of the small figure).
#
#   bench/hostile.sh [SMALL LARGE]
#   BENCH_BUILD=DIR bench/hostile.sh     the programs of another build
#
# Builds the optimised build in build-bench/ as bench/scale.sh does (JOBS
# jobs, 6).
set -euo pipefail
export LC_ALL=C TZ=Europe/Berlin

self=$(realpath "$0")
cd "$(dirname "$self")/.."
root=$PWD
small=${1:-10000}
large=${2:-100000}
runs=${RUNS:-3}

if [ -z "${BENCH_BUILD:-}" ]; then
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIX_BENCH=ON -DDRAVIX_TESTS=OFF >/dev/null
    cmake --build build-bench -j"${JOBS:-6}" --target dravix dravix-sync dravix_ical read_multistatus >/dev/null
fi
# BENCH_BUILD names another build of the same targets (to compare).
bin=${BENCH_BUILD:-$root/build-bench}
dravix=$bin/dravix
read_multistatus=$bin/bench/read_multistatus

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run

# make KIND N FILE: the input of KIND with N of its unit.
make_input() {
    awk -v kind="$1" -v n="$2" 'BEGIN {
        ORS = "\r\n"
        if (kind == "multistatus" || kind == "refresh") {
            # Empty objects for the reader alone; for a refresh each holds
            # an event at an hour of its own, the hours out of order (as a
            # server lists its members by name), lines ended by LF alone so
            # that 100,000 stay within the answer limit (32 MiB).
            ORS = "\n"
            print "<?xml version=\"1.0\"?>"
            print "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
            for (i = 0; i < n; i++) {
                event = ""
                t = (i * 7919) % n
                if (kind == "refresh")
                    event = sprintf("BEGIN:VEVENT\nUID:e%d\nDTSTART:%04d%02d%02dT%02d0000Z\nSUMMARY:event %d\n" \
                                    "END:VEVENT\n", i, 2024 + int(t / 8064), 1 + int(t % 8064 / 672),
                                    1 + int(t % 672 / 24), t % 24, i)
                printf "<d:response><d:href>/cal/e%d.ics</d:href><d:propstat><d:prop><d:getetag>\"%d\"</d:getetag>" \
                       "<c:calendar-data>BEGIN:VCALENDAR&#13;\n%sEND:VCALENDAR&#13;\n</c:calendar-data></d:prop>" \
                       "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>\n", i, i, event
            }
            print "</d:multistatus>"
            exit
        }
        print "BEGIN:VCALENDAR"; print "VERSION:2.0"; print "PRODID:-//bench//hostile//EN"
        if (kind == "ties" || kind == "distinct") {
            # Events at one start, or each at its own hour.
            for (i = 0; i < n; i++) {
                print "BEGIN:VEVENT"; printf "UID:e%d@bench%s", i, ORS
                t = kind == "ties" ? 0 : i
                printf "DTSTART:%04d%02d%02dT%02d0000Z%s", 2024 + int(t / 8064), 1 + int(t % 8064 / 672),
                       1 + int(t % 672 / 24), t % 24, ORS
                print "DURATION:PT1H"; printf "SUMMARY:event %d%s", i, ORS; print "END:VEVENT"
            }
        } else if (kind == "properties") {
            # n events of 40 properties each.
            for (i = 0; i < n; i++) {
                print "BEGIN:VEVENT"; printf "UID:p%d@bench%s", i, ORS
                printf "DTSTART:2024%02d%02dT090000Z%s", 1 + i % 12, 1 + int(i / 12) % 28, ORS
                for (k = 0; k < 37; k++) printf "X-FILL-%d:x%s", k, ORS
                print "END:VEVENT"
            }
        } else if (kind == "exdates") {
            # n/1000 events every minute, each with 1000 EXDATE values that
            # take out all but the last 100 of its 1100 occurrences.
            for (e = 0; e < n / 1000; e++) {
                print "BEGIN:VEVENT"; printf "UID:x%d@bench%s", e, ORS
                printf "DTSTART:2024%02d%02dT000000Z%s", 1 + int(e / 28) % 12, 1 + e % 28, ORS
                print "RRULE:FREQ=MINUTELY;COUNT=1100"; print "SUMMARY:excluded"
                for (i = 0; i < 1000; i++) {
                    if (i % 100 == 0) printf "%sEXDATE:", i ? ORS : ""
                    else printf ","
                    printf "2024%02d%02dT%02d%02d00Z", 1 + int(e / 28) % 12, 1 + e % 28, int(i / 60), i % 60
                }
                printf "%s", ORS; print "END:VEVENT"
            }
        } else if (kind == "zones") {
            # n VTIMEZONEs of their own names (more than 100 are refused).
            for (i = 0; i < n; i++) {
                print "BEGIN:VTIMEZONE"; printf "TZID:Zone %d%s", i, ORS
                print "BEGIN:STANDARD"; print "DTSTART:19701025T030000"; print "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"
                print "TZOFFSETFROM:+0300"; print "TZOFFSETTO:+0200"; print "END:STANDARD"
                print "BEGIN:DAYLIGHT"; print "DTSTART:19700329T020000"; print "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"
                print "TZOFFSETFROM:+0200"; print "TZOFFSETTO:+0300"; print "END:DAYLIGHT"; print "END:VTIMEZONE"
                if (n <= 100) {
                    # Each used by a weekly series, which tabulates its offsets.
                    print "BEGIN:VEVENT"; printf "UID:z%d@bench%s", i, ORS
                    printf "DTSTART;TZID=Zone %d:20240101T090000%s", i, ORS; print "RRULE:FREQ=WEEKLY;COUNT=100"
                    print "END:VEVENT"
                }
            }
        }
        print "END:VCALENDAR"
    }' >"$3"
}

# run_one KIND FILE [PREFIX...]: reads FILE, the reading command run under
# PREFIX (a new calendar is made first for an import).
run_one() {
    local kind=$1 file=$2
    shift 2
    if [ "$kind" = multistatus ]; then
        "$@" "$read_multistatus" "$file" >/dev/null 2>&1
    elif [ "$kind" = refresh ]; then
        # The first refresh of a subscription to the collection that
        # bench/dav_server.py serves from the file (started by serve).
        rm -rf "$work/c.dvx" "$work/c.sharing-state" "$work/data"
        "$dravix" new "$work/c.dvx" >/dev/null
        printf '[subscription feed]\nurl=http://127.0.0.1:%s/cal/\n' "$port" >"$work/c.sharing"
        "$@" "$dravix" sync "$work/c.dvx" >/dev/null 2>&1 || true
    else
        rm -f "$work/c.dvx"
        "$dravix" new "$work/c.dvx" >/dev/null
        "$@" "$dravix" import "$work/c.dvx" "$file" >/dev/null 2>&1 || true
    fi
}

# serve FILE: bench/dav_server.py serves FILE on $port until stop_serving.
serve() {
    coproc server { exec python3 "$root/bench/dav_server.py" "$1"; }
    read -r port <&"${server[0]}"
}
stop_serving() {
    kill "$server_PID"
    wait "$server_PID" 2>/dev/null || true
}

# measure KIND FILE: "SECONDS MIB", the median of the runs and one run's peak.
measure() {
    local times=() t0 t1
    [ "$1" = refresh ] && serve "$2"
    run_one "$1" "$2" /usr/bin/time -o "$work/rss" -f %M
    for ((i = 0; i < runs; i++)); do
        t0=$EPOCHREALTIME
        run_one "$1" "$2"
        t1=$EPOCHREALTIME
        times+=("$(echo "$t1 - $t0" | bc)")
    done
    [ "$1" = refresh ] && stop_serving
    printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" \
        "$(($(tail -1 "$work/rss") / 1024))"
}

printf '%-12s %10s %10s %9s %9s %9s %9s %6s\n' input "size $small" "size $large" "s $small" "MiB" "s $large" "MiB" x10
# Each kind at the two sizes; zones at a hundredth of them, as far as a
# file may hold.
for kind in ties distinct properties exdates zones multistatus refresh; do
    scale=1
    [ "$kind" = zones ] && scale=100
    make_input "$kind" "$((small / scale))" "$work/small"
    make_input "$kind" "$((large / scale))" "$work/large"
    read -r ts ms < <(measure "$kind" "$work/small")
    read -r tl ml < <(measure "$kind" "$work/large")
    printf '%-12s %9.1fM %9.1fM %9.3f %9d %9.3f %9d %6.1f\n' "$kind" \
        "$(echo "$(stat -c %s "$work/small") / 1000000" | bc -l)" "$(echo "$(stat -c %s "$work/large") / 1000000" | bc -l)" \
        "$ts" "$ms" "$tl" "$ml" "$(echo "$tl / $ts" | bc -l)"
done
