#!/bin/sh
# dravix list of a long period into an output that stops taking it: a full
# disk, a pipe whose reader has gone (killed by SIGPIPE, or the write failing
# when the signal is ignored) and a reader that keeps up to the end.
#   list_output.sh DRAVIX WORK_DIR
set -eu
dravix=$1
work=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# A series every minute for a year: 525,600 lines, some 13 MB.
cr=$(printf '\r')
cat >busy.txt <<TEXT
Dravix 1.00 Appointment Calendar$cr
Book title: Busy$cr
Last notified: Sun Jan 01 00:00:00 1995$cr
$cr
Included appointment books:$cr
$cr
One-time appointments:$cr
$cr
Recurring appointments:$cr
1995/01/01 00:00:00	1995/01/01 00:00:00	60	0	Tick		LOW	OPEN	1995/12/31 23:59:00	1	minute$cr
$cr
TEXT
"$dravix" new busy.dvx Busy || fail "new"
"$dravix" import busy.dvx busy.txt >/dev/null || fail "import"
year() {
    "$dravix" list busy.dvx --from 1995/01/01 --to "1995/12/31 23:59:59"
}

year >all.txt || fail "list"
[ "$(wc -l <all.txt)" = 525600 ] || fail "list gave $(wc -l <all.txt) lines"
[ "$(head -n 2 all.txt)" = "$(printf '1995/01/01 00:00:00\tTick\n1995/01/01 00:01:00\tTick')" ] ||
    fail "list begins $(head -n 2 all.txt)"
[ "$(tail -n 1 all.txt)" = "$(printf '1995/12/31 23:59:00\tTick')" ] || fail "list ends $(tail -n 1 all.txt)"

# outcome: what standard error held and the exit code of the last listing.
outcome() {
    printf '%s|exit %s' "$(cat err.txt)" "$(cat code.txt)"
}
message="dravix list: cannot write to standard output"

if [ -w /dev/full ]; then
    set +e
    year >/dev/full 2>err.txt
    echo $? >code.txt
    set -e
    [ "$(outcome)" = "$message|exit 1" ] || fail "to a full disk: $(outcome)"
fi

# The reader leaves after 100 bytes, with the rest of the year still to come.
(
    set +e
    year 2>err.txt
    echo $? >code.txt
) | head -c 100 >head.txt
[ "$(outcome)" = "|exit 141" ] || fail "into a closed pipe: $(outcome)"
[ "$(wc -c <head.txt)" = 100 ] || fail "the reader got $(wc -c <head.txt) bytes"

(
    trap '' PIPE
    set +e
    year 2>err.txt
    echo $? >code.txt
) | head -c 100 >/dev/null
[ "$(outcome)" = "$message|exit 1" ] || fail "into a closed pipe, SIGPIPE ignored: $(outcome)"
echo "list output passed"
