#!/usr/bin/env bash
# Builds everything and runs every test: the command the README gives and CI runs.
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
build=${ZARVOX_BUILD_DIR:-build}

stage() {  # stage NAME COMMAND...: runs a stage and prints how long it took
  local name=$1 start=$SECONDS
  shift
  echo "=== stage: $name"
  "$@"
  echo "=== stage: $name done in $((SECONDS - start)) s"
}

native() {
  scripts/install-deps.sh native
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

# Benchmarks and measuring drivers, each run once so they keep building and
# running; no time is asserted (bench/measure.sh measures).
bench() {
  local dir=${ZARVOX_BENCH_BUILD_DIR:-build-bench} piece
  scripts/install-deps.sh native
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOX_BUILD_BENCHMARKS=ON \
        -DZARVOX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target zarvox_bench instruction_probe heap_probe
  "$dir/bench/zarvox_bench" --benchmark_min_time=0.000001
  for piece in $("$dir/bench/instruction_probe" 2>&1 | sed -n 's/^pieces: //p'); do
    "$dir/bench/instruction_probe" "$piece" 1 >/dev/null
  done
  "$dir/bench/heap_probe" 1 >/dev/null
}

stage native native
stage bench bench
