#!/usr/bin/env bash
# Builds everything and runs every test: the command the README gives and CI runs.
# Installs the Debian packages it needs when they are missing.
#
# Usage: scripts/test.sh [STAGE...]   (default: native buildtypes bench sanitize arm fuzz)
#   native    the suite, built as the plug-in is shipped (Release),
#             with the installed tree run once                       (build/)
#   buildtypes  the shipped targets in every other build type, with
#             GCC and with clang, nothing run                (build-types/)
#   bench     the benchmarks and measuring drivers, each run once  (build-bench/)
#   sanitize  the suite under AddressSanitizer, LeakSanitizer and
#             UndefinedBehaviorSanitizer; any report fails            (build-asan/)
#   arm       cross-built for arm-linux-gnueabihf in Release, run under
#             qemu-arm, all but the end-to-end tests (label e2e), and
#             the installed tree run one round                    (build-arm/);
#             the shipped targets in the other types, nothing run (build-types/)
#   fuzz      the libFuzzer targets, each for ZARVOX_FUZZ_SECONDS
#             (default 60), all at once                               (build-fuzz/)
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
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZARVOX_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

# build_shipped DIR TYPE [CMAKE ARGUMENTS...]: builds what is shipped (the
# plug-in, the host library, the runner and the simulator), warnings as
# errors, nothing run.
build_shipped() {
  local dir=$1 type=$2
  shift 2
  echo "--- $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DZARVOX_WERROR=ON -DZARVOX_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target zarvox kvaro_host zarvox-runner zarvox-sim
}

# A user may build any type with either compiler, and each type's optimiser
# warns about different things: build what is shipped in each. Release with
# GCC is the native stage's; the 32-bit types are the arm stage's.
buildtypes() {
  local compiler type
  scripts/install-deps.sh native
  for compiler in gcc:g++ clang-14:clang++-14; do
    for type in Debug Release MinSizeRel RelWithDebInfo; do
      [ "$compiler:$type" = gcc:g++:Release ] && continue
      CC=${compiler%%:*} CXX=${compiler#*:} build_shipped "build-types/${compiler%%:*}-$type" "$type"
    done
  done
}

sanitize() {
  scripts/install-deps.sh native
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOX_WERROR=ON -DZARVOX_SANITIZE=address,undefined >/dev/null
  cmake --build build-asan -j "$jobs"
  # Leaks are reported at exit; every report ends the test with a failure.
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

arm() {
  scripts/install-deps.sh arm
  cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=Release -DZARVOX_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake >/dev/null
  cmake --build build-arm -j "$jobs"
  # The end-to-end tests (label e2e) start the simulator and the runner as
  # processes, which an emulated process cannot exec: they stay host-only.
  ctest --test-dir build-arm --output-on-failure -j "$jobs" -LE e2e
  # The tree shipped to the device, installed and run one round under qemu-arm.
  ctest --test-dir build-arm --output-on-failure -R '^installed_tree$'
  # What the host reads byte for byte, as the target sees it.
  qemu-arm build-arm/tests/zarvox_data_test | grep '^target:'
  local type
  for type in Debug MinSizeRel RelWithDebInfo; do
    build_shipped "build-types/arm-$type" "$type" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
  done
}

fuzz() {
  scripts/install-deps.sh fuzz
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOX_WERROR=ON \
    -DZARVOX_BUILD_FUZZERS=ON -DZARVOX_SANITIZE=address,undefined >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  ZARVOX_FUZZ_BUILD_DIR=build-fuzz scripts/fuzz.sh
}

# Benchmarks and measuring drivers, each run once so they keep building and
# running; no time is asserted (bench/measure.sh measures).
bench() {
  local dir=${ZARVOX_BENCH_BUILD_DIR:-build-bench} piece
  scripts/install-deps.sh native
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOX_WERROR=ON -DZARVOX_BUILD_BENCHMARKS=ON \
        -DZARVOX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target zarvox_bench instruction_probe heap_probe
  "$dir/bench/zarvox_bench" --benchmark_min_time=0.000001
  for piece in $("$dir/bench/instruction_probe" 2>&1 | sed -n 's/^pieces: //p'); do
    "$dir/bench/instruction_probe" "$piece" 1 >/dev/null
  done
  "$dir/bench/heap_probe" 1 >/dev/null
}

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(native buildtypes bench sanitize arm fuzz)
for s in "${stages[@]}"; do
  case "$s" in
    native | buildtypes | bench | sanitize | arm | fuzz) stage "$s" "$s" ;;
    *) echo "test.sh: unknown stage '$s' (native, buildtypes, bench, sanitize, arm, fuzz)" >&2; exit 2 ;;
  esac
done
