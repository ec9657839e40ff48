#!/usr/bin/env bash
# The fixed cost of a subcommand: `dravix --version` beside /bin/true and a
# plain C++ program that prints one line, each started RUNS times; prints the
# median wall time and the peak resident size of each.
#   bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-200}
[ -x "$build/dravix" ] || { echo "no $build/dravix: build first (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <iostream>\nint main() { std::cout << "Dravix 1.21\\n"; }\n' >"$work/plain.cpp"
g++ -O2 -o "$work/plain" "$work/plain.cpp"

# Median of RUNS wall times in milliseconds, and the largest peak RSS in KiB.
measure() {
    local times=() peak=0 i start end rss
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        rss=$( { /usr/bin/time -f %M "$@" >/dev/null; } 2>&1 )
        end=$(date +%s%N)
        times+=($(( (end - start) / 1000 )))
        (( rss > peak )) && peak=$rss
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
    printf '%-28s %8.2f ms %8d KiB\n' "$*" "$(echo "$median / 1000" | bc -l)" "$peak"
}

printf '%-28s %11s %12s\n' command "median" "peak RSS"
measure /bin/true
measure "$work/plain"
measure "$build/dravix" --version
