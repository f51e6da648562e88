#!/usr/bin/env bash
# Builds the release packages: configures build-release/ without the tests and their hooks, builds
# it and has CPack make the Debian packages there (drakvel-zyrk and zyrk-relay), then prints
# their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache keys on paths below this checkout, so a fresh clone elsewhere reuses it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYRK_TEST_HOOKS=OFF -DZYRK_BUILD_TESTS=OFF
cmake --build build-release -j2
rm -f build-release/*.deb
(cd build-release && cpack --config CPackConfig.cmake)
ls -1 "$PWD"/build-release/*.deb
