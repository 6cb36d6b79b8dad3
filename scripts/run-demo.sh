#!/usr/bin/env bash
# The main job: the runner polls the battery-monitor simulator over Modbus RTU
# on a pseudo-terminal with the default signal map (ini/zarvox.yaml), prints
# the summary and the active alarm reports of each round, and writes the whole
# data document to a file. Installs and builds what is missing first.
# Usage: scripts/run-demo.sh [ROUNDS]   (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-2}
build=${ZARVOX_BUILD_DIR:-build}
out=$build/demo

scripts/install-deps.sh native
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target zarvox zarvox-runner zarvox-sim
mkdir -p "$out"

sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; true; }
trap cleanup EXIT

# The simulator prints "pty /dev/pts/N" once it listens.
coproc SIM { exec "$build/sim/zarvox-sim" --pty --max-seconds 600 2>"$out/sim.log"; }
sim_pid=$SIM_PID
read -r -t 10 kind device <&"${SIM[0]}" || { echo "run-demo: the simulator did not start" >&2; exit 1; }
echo "simulator: $kind $device"

cat >"$out/settings.json" <<JSON
{
  "link": {"type": "rtu", "device": "$device", "baud": 9600, "parity": "N",
           "data_bits": 8, "stop_bits": 1, "slave": 1, "timeout_ms": 1000},
  "appSetting": {"b_mode": "1"}
}
JSON

# From the repository root, so the device finds ./ini/zarvox.yaml.
status=0
"$build/runner/zarvox-runner" --plugin "$build/plugin/libzarvox.so" \
  --settings "$out/settings.json" --rounds "$rounds" --interval-ms 1000 --summary \
  --document "$out/document.json" --cache "$out/record.bin" \
  --log "$out/alarms.log" --log-every-report --diagnostics "$out/diagnostics.log" || status=$?

echo
echo "alarm reports: $(grep -c '^alarm ' "$out/alarms.log" || true) in $out/alarms.log; the active ones:"
grep '^alarm .* ACTIVE$' "$out/alarms.log" || echo "  (none)"
echo
echo "data document ($(wc -c <"$out/document.json" 2>/dev/null || echo 0) bytes): $out/document.json"
echo "stored record: $out/record.bin; the plug-in's own lines: $out/diagnostics.log"
exit $status
