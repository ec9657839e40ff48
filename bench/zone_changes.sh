#!/bin/bash
# Checks that the installed time zones change their offsets at least two days
# apart from 1970 on, as the zone table's daily sampling assumes
# (src/model/local_zone.cpp). Exit 1 when a zone does not. About two minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIX_BENCH=ON >/dev/null
cmake --build "$build" --target zone_changes >/dev/null
cd /usr/share/zoneinfo
mapfile -t zones < <(find . -type f ! -path './posix/*' ! -path './right/*' \
    ! -name '*.tab' ! -name 'leap*' ! -name 'tzdata.zi' ! -name 'SECURITY' ! -name 'posixrules' \
    ! -name 'iso3166.tab' ! -name 'Factory' | sed 's|^\./||' | sort)
echo "${#zones[@]} zones"
"$build/bench/zone_changes" "${zones[@]}"
