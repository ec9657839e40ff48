#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files
# (check_format.sh), then builds and runs every test, with warnings as
# errors: the whole program in build/; the whole program again, Qt tests
# included, under AddressSanitizer and UBSan in build-asan/; the programs
# that run threads under ThreadSanitizer in build-tsan/; then each fuzz
# target for a few seconds from its seeds in build-fuzz/. Any drift from the
# layout, failure, leak, sanitizer report, fuzzer crash or slow input fails
# the command.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

# The layout first: it takes a second, and a drifted file fails the command.
scripts/check_format.sh

# The benchmarks are built too (not run: scripts/bench.sh measures), so that
# they keep compiling as the code under them changes.
scripts/build.sh -DDRAVIX_TESTS=ON -DDRAVIX_BENCH=ON -DDRAVIX_WERROR=ON
ctest --test-dir build --output-on-failure -j"$jobs"

# CMake's default generator, Makefiles, runs the commands that make the
# installed files in parallel with -j; each kind is built alone in a fresh
# folder, without the window (a second or so).
rm -rf build-make
cmake -S . -B build-make -G "Unix Makefiles" -DDRAVIX_GUI=OFF -DDRAVIX_TESTS=OFF >/dev/null
for target in dravix_icons dravix_man_page; do
  rm -rf build-make/install
  cmake --build build-make --target "$target" -j >/dev/null
done

# Qt's own libraries are not instrumented; everything built here is, at -O1
# as the sanitizers' documentation advises (a fraction of -O0's test time),
# with line tables for the reports' stacks (-g1).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DDRAVIX_GUI=ON -DDRAVIX_TESTS=ON -DDRAVIX_SANITIZE=ON -DDRAVIX_WERROR=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# ThreadSanitizer over the standard C++ programs that start threads and those
# of the sharing engine, which the window runs on a worker thread; only they
# are built. The window's tests stay out: Debian's Qt is not built for it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DDRAVIX_GUI=OFF -DDRAVIX_TESTS=ON -DDRAVIX_TSAN=ON -DDRAVIX_WERROR=ON >/dev/null
cmake --build build-tsan --target dravix_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L threads --output-on-failure -j"$jobs"

DRAVIX_WERROR=ON scripts/fuzz.sh 5
