#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz/ and runs each for a time budget.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]   (default 60 seconds, every target;
# the test suite's smoke run uses 5). A target is named without its fuzz_ prefix: deck_code.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
clang=$(command -v clang++-16 || true)
if [ -z "$clang" ]; then
  echo "clang++-16 is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
cmake -S . -B build/fuzz-build -G Ninja -DZYRK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER="$clang" -DZYRK_FUZZ_OUT="$PWD/build/fuzz" >/dev/null
cmake --build build/fuzz-build -j2
mkdir -p build/fuzz/corpus
targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do targets+=("build/fuzz/fuzz_$name"); done
else
  targets=(build/fuzz/fuzz_*)
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "== $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -artifact_prefix=build/fuzz/ "$corpus" tests/fuzz/seeds 2>&1 | tail -n 2
done
