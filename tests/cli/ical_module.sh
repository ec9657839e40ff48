#!/bin/sh
# dravix loads the iCalendar module only for the subcommands that read or
# write iCalendar: a copy of the program without its module, or beside a
# broken one, refuses those with a message and exit 1 and runs the others.
#   ical_module.sh DRAVIX WORK_DIR
set -eu
dravix=$1
work=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/lone"
cd "$work"
cp "$dravix" lone/dravix

printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20270105T100000Z\r\nDTEND:20270105T110000Z\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >in.ics

# With the module beside it, the program reads and writes iCalendar.
"$dravix" new cal.dvx || fail "new"
"$dravix" import cal.dvx in.ics >out.txt || fail "import: $(cat out.txt)"
"$dravix" export cal.dvx --ics >out.ics || fail "export --ics"
grep -q '^SUMMARY:Dentist' out.ics || fail "export --ics lost the event: $(cat out.ics)"

# refused CASE: the subcommand's exit and message in the copy.
refused() {
    code=0
    lone/dravix "$@" >out.txt 2>err.txt || code=$?
    [ $code -eq 1 ] || fail "$case: $* exit $code"
    grep -q "cannot load the iCalendar support: " err.txt || fail "$case: $*: $(cat err.txt)"
}
works() {
    lone/dravix "$@" >out.txt 2>err.txt || fail "$case: $*: $(cat err.txt)"
}

for case in missing broken; do
    [ $case = broken ] && : >lone/dravix-ical.so
    cp cal.dvx before.dvx
    refused export cal.dvx --ics
    refused export cal.dvx --ics copy.ics
    [ ! -e copy.ics ] || fail "$case: export --ics made a file"
    refused import cal.dvx in.ics
    cmp -s cal.dvx before.dvx || fail "$case: the failed import changed the calendar"
    works --version
    works list cal.dvx --from 2027/01/01 --to 2027/02/01
    grep -q Dentist out.txt || fail "$case: list: $(cat out.txt)"
    works export cal.dvx
    works new other-$case.dvx
done
echo "ical module: ok"
