#!/bin/sh
# The dravix program from the shell: new, list and export of a calendar, as
# a user runs them, in the time zone the test sets in TZ.
#   shell_session.sh DRAVIX DATA_DIR WORK_DIR EXPECTED_LIST
set -eu
dravix=$1
data=$2
work=$3
expected_list=$2/$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# new: an empty calendar, never made twice.
"$dravix" new work.dvx Work || fail "new"
[ -s work.dvx ] || fail "new wrote nothing"
cp work.dvx before.dvx
if "$dravix" new work.dvx Again 2>err.txt; then fail "new replaced a calendar"; fi
grep -q "exists already" err.txt || fail "new: $(cat err.txt)"
cmp -s work.dvx before.dvx || fail "new changed the existing calendar"
"$dravix" list work.dvx --from "1995/03/20" --to "1995/04/30" >empty.txt || fail "list of an empty calendar"
[ ! -s empty.txt ] || fail "an empty calendar listed something"

# list: a daily series, an hourly one across the night the clocks may change,
# and a one-time appointment, shown in local time.
"$dravix" import work.dvx "$data/session.txt" >/dev/null || fail "import"
"$dravix" list work.dvx --from "1995/03/25 07:00" --to "1995/03/26 08:00" >list.txt || fail "list"
diff "$expected_list" list.txt >&2 || fail "list differs"
set +e
"$dravix" list work.dvx --from "someday" >out.txt 2>err.txt
code=$?
set -e
[ "$code" = 2 ] && [ ! -s out.txt ] && grep -q "cannot read the date" err.txt || fail "list --from someday: $code"

# export: to standard output and to a file alike; a second export keeps the
# first as the backup. The records leave out the stamp of their making.
"$dravix" export work.dvx >stdout.txt || fail "export to standard output"
"$dravix" export work.dvx work.txt || fail "export to a file"
cmp -s stdout.txt work.txt || fail "the two exports differ"
grep -v '^Last notified: ' work.txt | sed 's/^[0-9/]* [0-9:]*	\(.*	.*	\)/\1/' >records.txt
diff "$data/export.txt" records.txt >&2 || fail "export differs"
echo "older" >work.txt
"$dravix" export work.dvx work.txt || fail "second export"
[ "$(cat work.tx~)" = "older" ] || fail "no backup of the first export"
cmp -s stdout.txt work.txt || fail "second export differs"

# Output that cannot be written fails.
if [ -w /dev/full ]; then
    if "$dravix" export work.dvx >/dev/full 2>err.txt; then fail "export to a full disk succeeded"; fi
    grep -q "^Cannot export calendar" err.txt || fail "export to a full disk: $(cat err.txt)"
    if "$dravix" list work.dvx --from "1995/03/25 07:00" >/dev/full 2>err.txt; then fail "list to a full disk succeeded"; fi
fi
echo "shell session passed"
