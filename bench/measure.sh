#!/usr/bin/env bash
# Measures the budget of a polling round on this machine (x86-64):
#  - instructions of the steady-state round and of each piece, counted by
#    callgrind (stable on a busy machine, unlike times);
#  - the heap one device holds after its first round, on this machine and,
#    cross-built and run under qemu-arm, on the 32-bit target;
#  - the time of a round, from the Google Benchmark suite.
#
# Usage: bench/measure.sh [--annotate] [PIECE...]
#   --annotate  also list the costliest functions (inclusive) of every piece
#               measured, not only of the scheme 1 round
#   PIECE...    measure only these pieces (names as instruction_probe lists;
#               heap, heap-arm and time for those parts)
# The build goes to $ZARVOX_BENCH_BUILD_DIR (default build-bench), the 32-bit
# one to $ZARVOX_ARM_BENCH_BUILD_DIR (default build-arm-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZARVOX_BENCH_BUILD_DIR:-build-bench}
arm_build=${ZARVOX_ARM_BENCH_BUILD_DIR:-build-arm-bench}
annotate_all=0
only=()
for arg in "$@"; do
  case "$arg" in
    --annotate) annotate_all=1 ;;
    -*) echo "measure: unknown option $arg" >&2; exit 2 ;;
    *) only+=("$arg") ;;
  esac
done

for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "measure: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOX_BUILD_BENCHMARKS=ON \
      -DZARVOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target instruction_probe heap_probe zarvox_bench >/dev/null

probe=$build/bench/instruction_probe
out=$build/measure
mkdir -p "$out"

# piece, runs, budget in instructions per run (0: none), what one run is
pieces=(
  "round1 10 3000000 steady-state round, scheme 1 (twelve responses and RoundDone)"
  "round1-unchanged 10 0 the same round with registers that stay the same"
  "round2 10 0 the same round, scheme 2"
  "round3 5 12000000 the same round, scheme 3"
  "round5 10 2800000 the same round, scheme 5 (538 thresholds)"
  "poll 20 0 the round without RoundDone: host loop, bank, twelve copies"
  "render-first 3 15500000 first GenJsonData rendering"
  "render-later 10 2138400 later GenJsonData rendering, every value changed (300 x 7,128)"
  "render-unchanged 10 0 later rendering, same record, new time (members left alone)"
  "render-nothing-new 100 10000 GenJsonData with nothing new"
  "alarms 10 1600000 RunCheckThreshold, 2,794 signals configured"
  "code801 5 0 code 801 with a full document"
  "init-yaml 2 0 InitSetting, default YAML signal map file"
  "init-ini 2 0 InitSetting, the same file in INI form"
)

wanted() {
  [ ${#only[@]} -eq 0 ] && return 0
  local p
  for p in "${only[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

top_functions() {  # top_functions FILE RUNS: inclusive cost per run of the costliest functions
  # Inlined code splits a function over several files; each function is
  # listed once, with its largest figure. The driver's own frames are left out.
  callgrind_annotate --inclusive=yes --auto=no "$1" 2>/dev/null |
    awk -v runs="$2" '
      /^-+$/ { rule++; next }
      rule >= 3 && $1 ~ /^[0-9,]+$/ {
        ir = $1; gsub(",", "", ir)
        fn = $0; sub(/^ *[0-9,]+ +(\([^)]*\) +)?/, "", fn); sub(/ \[[^]]*\]$/, "", fn); sub(/ \([0-9]+x\)$/, "", fn)
        if (fn ~ /^[^:]*bench\/(instruction_probe|bench_rig)\.cpp:/) next
        sub(/^[^:]*:/, "", fn)
        if (fn ~ /^(PROGRAM TOTALS|\(below main\)|main|__libc_start|0x|std::_Function_handler|bench::|\(anonymous namespace\)::Counted\()/) next
        if (!(fn in best) || ir + 0 > best[fn] + 0) best[fn] = ir
      }
      END { for (fn in best) printf "%14.0f  %s\n", best[fn] / runs, fn }' |
    sort -rn | head -25
}

printf '\n%-20s %14s %12s  %s\n' piece "instr/run" budget what
status=0
summary=()
for entry in "${pieces[@]}"; do
  read -r name runs budget what <<<"$entry"
  wanted "$name" || continue
  file=$out/$name.callgrind
  if ! valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" \
       "$probe" "$name" "$runs" >/dev/null 2>"$out/$name.log"; then
    printf '%-20s %14s %12s  %s\n' "$name" failed - "$(grep -v '^==' "$out/$name.log" | tail -1)"
    status=1
    continue
  fi
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
  per=$((total / runs))
  verdict=""
  if [ "$budget" -gt 0 ]; then
    if [ "$per" -le "$budget" ]; then verdict="ok"; else verdict="OVER"; status=1; fi
  fi
  printf '%-20s %14s %12s  %s %s\n' "$name" "$(printf "%'d" "$per")" \
         "$([ "$budget" -gt 0 ] && printf "%'d" "$budget" || echo -)" "$what" "$verdict"
  facts=$(grep -v '^==' "$out/$name.log" | tr '\n' ' ' || true)
  [ -n "$facts" ] && summary+=("$name: $facts")
  if [ "$name" = round1 ] || [ $annotate_all -eq 1 ]; then
    summary+=("$name, costliest functions (inclusive instructions per run):")
    while IFS= read -r line; do summary+=("$line"); done < <(top_functions "$file" "$runs")
  fi
done

echo
for line in "${summary[@]}"; do echo "$line"; done

# Heap per device after its first round, in bytes: 1.15 MiB on this
# machine, 0.72 MiB on the 32-bit target.
heap_budget=1205862
arm_heap_budget=754975

heap_report() {  # heap_report BUDGET COMMAND...: the probe's figures and the verdict
  local budget=$1 report bytes
  shift
  report=$("$@" 100 2>&1 >/dev/null)
  echo "$report"
  bytes=$(sed -n 's/^heap of one device after its first round: \([0-9]*\) bytes.*/\1/p' <<<"$report")
  if [ -n "$bytes" ] && [ "$bytes" -le "$budget" ]; then
    printf "heap budget %'d bytes: ok\n" "$budget"
  else
    printf "heap budget %'d bytes: OVER\n" "$budget"
    status=1
  fi
}

if wanted heap; then
  echo
  heap_report "$heap_budget" "$build/bench/heap_probe"
fi

if wanted heap-arm; then
  echo
  echo "32-bit target (arm-linux-gnueabihf under qemu-arm):"
  if command -v arm-linux-gnueabihf-g++ >/dev/null && command -v qemu-arm >/dev/null; then
    # Only the heap probe: Google Benchmark is not needed for it.
    cmake -S . -B "$arm_build" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOX_BUILD_BENCHMARKS=ON \
          -DZARVOX_BUILD_TESTS=OFF -DZARVOX_BUILD_TOOLS=OFF \
          -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake >/dev/null
    cmake --build "$arm_build" -j "$(nproc)" --target heap_probe >/dev/null
    heap_report "$arm_heap_budget" qemu-arm "$arm_build/bench/heap_probe"
  else
    echo "measure: the arm cross compiler or qemu-arm is missing (scripts/install-deps.sh arm)" >&2
    status=1
  fi
fi

if wanted time; then
  echo
  echo "time per round and per piece (this machine, median of 5; noisy):"
  "$build/bench/zarvox_bench" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(BM_.*_median|-|Benchmark)'
fi
exit $status
