#!/bin/bash
# What keeping a calendar of N events (1,000 unless given) in step with a
# CalDAV collection costs: the first dravix sync (every event put), a sync
# with nothing changed, one after a single change on the server and one
# after a single change here, each as the requests the server logged and
# the wall time of the whole process; also the first sync of a second,
# empty calendar with that collection (every event fetched); (the median of RUNS, 5, for the
# repeated ones). Radicale from Debian's package runs on a free port of
# 127.0.0.1 with its own folder, which is removed at the end.
#
#   bench/two_way_sync.sh [N]        (uses build/dravix; DRAVIX=... for another)
set -euo pipefail

n=${1:-1000}
runs=${RUNS:-5}
dravix=$(realpath "${DRAVIX:-build/dravix}")
dir=$(mktemp -d /tmp/dravix-two-way-XXXXXX)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "alice:secret" >users
cat >config <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $dir/users
htpasswd_encryption = plain
[storage]
filesystem_folder = $dir/storage
[logging]
level = info
mask_passwords = True
EOF
/usr/bin/radicale --config config >log 2>&1 &
pid=$!
url=http://127.0.0.1:$port/alice/both/
for _ in $(seq 100); do
    curl -s -o /dev/null -u alice:secret -X MKCALENDAR "$url" && break
    sleep 0.1
done

export HOME=$dir
echo "machine 127.0.0.1 login alice password secret" >.netrc
chmod 600 .netrc
python3 - "$n" >events.ics <<'EOF'
import sys
n = int(sys.argv[1])
print("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r", end="\n")
for i in range(n):
    day, hour = divmod(i, 10)
    print(f"BEGIN:VEVENT\r\nUID:event-{i}@bench\r\nDTSTAMP:20240101T000000Z\r\n"
          f"DTSTART:2024{1 + day // 28:02d}{1 + day % 28:02d}T{8 + hour:02d}0000Z\r\nDURATION:PT45M\r\n"
          f"SUMMARY:Event {i}\r\nEND:VEVENT\r", end="\n")
print("END:VCALENDAR\r", end="\n")
EOF
"$dravix" new work.dvx >/dev/null
"$dravix" import work.dvx events.ics >/dev/null
printf '[sync]\nurl=%s\nuser=alice\n' "$url" >work.sharing

dravix_requests() { grep -c "using 'Dravix'" log || true; }
# One sync: "REQUESTS MILLISECONDS".
one_sync() {
    local before after start end
    before=$(dravix_requests)
    start=$(date +%s%N)
    "$dravix" sync work.dvx >/dev/null
    end=$(date +%s%N)
    after=$(dravix_requests)
    echo "$((after - before)) $(((end - start) / 1000000))"
}
# The median time of RUNS syncs after prepare, with the requests of the last.
median_sync() {
    local prepare=$1 times=() line
    for _ in $(seq "$runs"); do
        $prepare
        line=$(one_sync)
        times+=("${line#* }")
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    echo "${line% *} $median"
}
nothing() { :; }
change_there() {
    local i=$((RANDOM % n))
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:event-%s@bench\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T070000Z\r\nDURATION:PT30M\r\nSUMMARY:Changed %s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
        "$i" "$RANDOM" >put.ics
    curl -s -o /dev/null -u alice:secret -X PUT -H 'Content-Type: text/calendar' --data-binary @put.ics \
        "${url}event-$i%40bench.ics"
}
change_here() { "$dravix" add work.dvx "2025/01/01 09:00" "Added $RANDOM" >/dev/null; }

printf '%-28s %8s %10s\n' "sync of $n events" requests ms
read -r requests ms < <(one_sync)
printf '%-28s %8s %10s\n' "first (all put)" "$requests" "$ms"
cp work.sharing phone.sharing
"$dravix" new phone.dvx >/dev/null
before=$(dravix_requests)
start=$(date +%s%N)
"$dravix" sync phone.dvx >/dev/null
end=$(date +%s%N)
printf '%-28s %8s %10s\n' "first (all fetched)" "$(($(dravix_requests) - before))" "$(((end - start) / 1000000))"
read -r requests ms < <(median_sync nothing)
printf '%-28s %8s %10s\n' "unchanged" "$requests" "$ms"
read -r requests ms < <(median_sync change_there)
printf '%-28s %8s %10s\n' "one change on the server" "$requests" "$ms"
read -r requests ms < <(median_sync change_here)
printf '%-28s %8s %10s\n' "one change here" "$requests" "$ms"
