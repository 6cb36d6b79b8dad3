#!/usr/bin/env bash
# Runs the libFuzzer targets for a bounded time, all at once, each from the
# committed seeds and regression cases. A crash, sanitizer report, leak,
# timeout or failed check fails the run; the input is kept under
# build-fuzz/artifacts/<target>/ (see fuzz/README.md for what to do with it).
#
# Usage: scripts/fuzz.sh [TARGET...]     (default: every target)
#   ZARVOX_FUZZ_SECONDS   time per target, default 60
#   ZARVOX_FUZZ_BUILD_DIR build directory with the fuzzers, default build-fuzz
# Build the fuzzers first (scripts/test.sh fuzz does both).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${ZARVOX_FUZZ_SECONDS:-60}
build=$(realpath "${ZARVOX_FUZZ_BUILD_DIR:-build-fuzz}")
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(device_io_control load_from_cache init_setting polling_round)

pids=()
for t in "${targets[@]}"; do
  fuzzer=$build/fuzz/${t}_fuzzer
  [ -x "$fuzzer" ] || { echo "fuzz: $fuzzer not built" >&2; exit 2; }
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  # -close_fd_mask=1 drops the plug-in's diagnostic lines; libFuzzer reports on stderr.
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$PWD/fuzz/corpus/$t" "$PWD/fuzz/regressions/$t" \
    >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

failed=0
passed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$t.log")
    cov=$(grep -o 'cov: [0-9]*' "$build/fuzz-$t.log" | tail -1)
    echo "fuzz: $t passed: ${runs:-?} runs in ${seconds} s, $cov"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz: $t FAILED; log $build/fuzz-$t.log, input in $build/artifacts/$t/:"
    ls "$build/artifacts/$t/"
    grep -v '^#[0-9]' "$build/fuzz-$t.log" | tail -60
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
