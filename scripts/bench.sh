#!/usr/bin/env bash
# Builds the benchmarks (optimised) in build-bench/ and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIX_BENCH=ON -DDRAVIX_TESTS=OFF >/dev/null
cmake --build build-bench
# The view benchmarks paint offscreen when there is no display.
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
for b in build-bench/bench/bench_*; do
  if [ -f "$b" ] && [ -x "$b" ]; then "$b" "$@"; fi
done
