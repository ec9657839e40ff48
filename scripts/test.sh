#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, with warnings as
# errors: the whole program in build/, then the core again under
# AddressSanitizer and UBSan in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

scripts/build.sh -DDRAVIX_TESTS=ON -DDRAVIX_WERROR=ON
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DDRAVIX_GUI=OFF -DDRAVIX_TESTS=ON -DDRAVIX_SANITIZE=ON -DDRAVIX_WERROR=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
