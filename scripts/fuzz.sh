#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each of them for SECONDS
# seconds (default 60) on its corpus, seeded from fuzz/seeds/.
#   scripts/fuzz.sh [SECONDS [TARGET...]]   targets: calfile textfmt date_parser import ical multistatus sharing merge
# The build goes to build-fuzz/ (DRAVIX_FUZZ_BUILD names another folder), the
# corpus to its corpus/, findings to its findings/; a run stops at the first
# and the script fails. An input that takes longer than DRAVIX_FUZZ_TIMEOUT
# seconds (default 5) is a finding too: the inputs are a few kilobytes, and
# libFuzzer's own default of 20 minutes an input would hide a slow path.
# DRAVIX_WERROR=ON builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(calfile textfmt date_parser import ical multistatus sharing merge)
fi
root=$(pwd)
build=${DRAVIX_FUZZ_BUILD:-$root/build-fuzz}
timeout=${DRAVIX_FUZZ_TIMEOUT:-5}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRAVIX_FUZZ=ON -DDRAVIX_GUI=OFF -DDRAVIX_TESTS=OFF -DDRAVIX_WERROR="${DRAVIX_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# The fuzzers run in an empty folder: names of included calendars in the
# inputs are opened relative to it.
mkdir -p "$build/empty" "$build/findings"
export DRAVIX_FUZZ_DIR=$build/empty
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  # A target's words, where it has some (fuzz/TARGET.dict).
  dict=()
  if [ -f "$root/fuzz/$target.dict" ]; then
    dict=(-dict="$root/fuzz/$target.dict")
  fi
  echo "== fuzz_$target for ${seconds}s, at most ${timeout}s an input"
  "$build/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
    -rss_limit_mb=2048 -artifact_prefix="$build/findings/$target-" "$corpus" "$root/fuzz/seeds/$target"
done
