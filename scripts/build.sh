#!/usr/bin/env bash
# Configures (once) and builds everything into build/: the program, build/resources/ with the
# sample card database, tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache keys on paths below this checkout, so a fresh clone elsewhere reuses it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j2
