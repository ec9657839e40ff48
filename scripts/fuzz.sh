#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) in build-fuzz/ and runs each of them for
# SECONDS seconds (default 60) on its corpus in build-fuzz/corpus/, seeded from
# fuzz/seeds/. Findings go to build-fuzz/findings/; the run stops at the first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$(pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRAVIX_FUZZ=ON -DDRAVIX_GUI=OFF -DDRAVIX_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_calfile fuzz_textfmt fuzz_timespec

# The fuzzers run in an empty folder: names of included calendars in the
# inputs are opened relative to it.
mkdir -p "$build/empty" "$build/findings"
export DRAVIX_FUZZ_DIR=$build/empty
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
for target in calfile textfmt timespec; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds}s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$target-" "$corpus" "$root/fuzz/seeds/$target"
done
