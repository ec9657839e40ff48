#!/usr/bin/env bash
# Configures and builds Dravix in build/ (extra arguments go to CMake).
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables only (-g1): a backtrace keeps its files and lines, and each file
# compiles in a fifth less time than with full debugging information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "$@" >/dev/null
cmake --build build
