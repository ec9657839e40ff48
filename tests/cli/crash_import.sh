#!/bin/sh
# Kills `dravix import` on a large calendar at random moments and checks
# each time that the calendar reads whole, as its old content or the new
# one, and that a backup, where there is one, reads as the old content.
#   crash_import.sh DRAVIX WORK_DIR [TRIALS [APPOINTMENTS [SEED]]]
# TRIALS kills (30), a calendar of APPOINTMENTS one-time appointments
# (20000) and an import of a fifth as many; SEED chooses the moments.
set -eu
dravix=$1
work=$2
trials=${3:-30}
size=${4:-20000}
seed=${5:-$(date +%s)}

rm -rf "$work"
mkdir -p "$work"
cd "$work"
mkdir -m 700 run
XDG_RUNTIME_DIR=$work/run
TZ=UTC
export XDG_RUNTIME_DIR TZ

# A text calendar of N appointments whose summaries begin with WHO.
text_calendar() {
    awk -v who="$1" -v n="$2" 'BEGIN {
        print "Dravix 1.00 Appointment Calendar"; print "Book title: Work"
        print "Last notified: Wed Mar 22 12:00:00 1995"; print ""
        print "Included appointment books:"; print ""; print "One-time appointments:"
        for (i = 0; i < n; i++) {
            t = 800000000 + (i % 3650) * 86400 + int(i / 3650) * 600
            printf "1995/03/01 08:00:00\t%s\t3600\t900\t%s appointment %d\tcomments of it\tMEDIUM\tOPEN\n",
                strftime("%Y/%m/%d %H:%M:%S", t, 1), who, i
        }
        print ""; print "Recurring appointments:"; print ""
    }'
}

# The calendar as text, without the moment of the last notice and the
# records' moments of creation (an import sets them to the present one).
content() {
    "$dravix" export "$1" >full.export || return 1
    grep -v '^Last notified: ' full.export | cut -f 2-
}

text_calendar Old "$size" >old.txt
text_calendar New $((size / 5)) >new.txt
"$dravix" new old.dvx Work
"$dravix" import old.dvx old.txt >/dev/null
rm -f old.dv~
content old.dvx >old.export

# The new content, and how long an import takes (in milliseconds).
cp old.dvx cal.dvx
started=$(date +%s%N)
"$dravix" import cal.dvx new.txt >/dev/null
took=$((($(date +%s%N) - started) / 1000000))
content cal.dvx >new.export
if cmp -s old.export new.export; then
    echo "FAIL: the import changed nothing" >&2
    exit 1
fi

# Moments from the start to a while after the import would have ended.
awk -v seed="$seed" -v n="$trials" -v span="$took" 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++) printf "%.3f\n", rand() * span * 1.3 / 1000
}' >delays.txt

old=0
new=0
lost=0
while read -r delay; do
    cp old.dvx cal.dvx
    "$dravix" import cal.dvx new.txt >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if content cal.dvx >now.export 2>/dev/null && cmp -s now.export old.export; then
        old=$((old + 1))
    elif cmp -s now.export new.export; then
        new=$((new + 1))
    else
        lost=$((lost + 1))
        echo "lost: killed after ${delay}s" >&2
    fi
    if [ -e cal.dv~ ] && ! { content cal.dv~ >backup.export 2>/dev/null && cmp -s backup.export old.export; }; then
        lost=$((lost + 1))
        echo "lost: the backup after ${delay}s" >&2
    fi
done <delays.txt

temporaries=$(find . -maxdepth 1 -name 'cal.dvx.~??????' | wc -l)
echo "crash_import: $trials kills (seed $seed, an import takes ${took} ms): $old old, $new new, $lost lost;" \
    "$temporaries temporary files left for a later save"
[ "$lost" -eq 0 ]
