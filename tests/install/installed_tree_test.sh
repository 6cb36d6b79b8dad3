#!/usr/bin/env bash
# Installs the build into a staged root and checks what an integrator gets:
# the installed runner polls the installed simulator for one round with the
# installed plug-in and signal map, from the installed data directory and
# from another directory that holds a copy of its ini/, and no installed
# binary points into the build or source tree.
#
# Usage: installed_tree_test.sh BUILD_DIR SOURCE_DIR WORK_DIR HOST_SONAME [EXTRA_NEEDED...]
#   EXTRA_NEEDED: further libraries every binary may need (sanitizer runtimes).
#   ZARVOX_EMULATOR (environment): what runs the installed programs of a
#   cross build (qemu-arm), so the tree shipped to the device is the one run.
set -euo pipefail

build_dir=$1 source_dir=$2 work=$3 host_soname=$4
shift 4
extra_needed=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }

# A staged root (DESTDIR) under a prefix that is not where it runs: the tree
# must work wherever it is unpacked.
prefix=/opt/zarvox
rm -rf "$work"
mkdir -p "$work"
DESTDIR="$work/root" cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
tree=$work/root$prefix

# Where each installed file lands, and the libraries each binary may need
# ("name" matches any version of libname.so; our host library by its soname).
system_libs="libstdc++ libm libgcc_s libc libdl libpthread"
declare -A needed=(
  [lib/zarvox/libzarvox.so]="$host_soname libjsoncpp libyaml-cpp libboost_date_time $system_libs"
  [lib/$host_soname]="libjsoncpp libmodbus libboost_date_time $system_libs"
  [bin/zarvox-runner]="$host_soname libjsoncpp libboost_date_time $system_libs"
  [bin/zarvox-sim]="libmodbus $system_libs"
)
# The host library is what the plug-in and the runner bind to by soname.
declare -A required=([lib/zarvox/libzarvox.so]=$host_soname [bin/zarvox-runner]=$host_soname)
[ -f "$tree/share/zarvox/ini/zarvox.yaml" ] || fail "share/zarvox/ini/zarvox.yaml not installed"

for file in "${!needed[@]}"; do
  path=$tree/$file
  [ -f "$path" ] || fail "$file not installed"
  dynamic=$(readelf -d "$path")

  # Run paths: only $ORIGIN-relative ones, never the build or source tree.
  while read -r entry; do
    for dir in ${entry//:/ }; do
      case $dir in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) fail "$file has run path entry '$dir' (all: $entry)" ;;
      esac
    done
  done < <(sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
  for tree_dir in "$build_dir" "$source_dir"; do
    ! grep -qF "$tree_dir" <<<"$dynamic" || fail "$file's dynamic section names $tree_dir"
  done

  # Dependencies: by name only, and only the expected ones.
  allowed=" ${needed[$file]} ${extra_needed[*]} "
  while read -r lib; do
    [[ $lib != */* ]] || fail "$file needs $lib by path"
    stem=${lib%%.so*}
    [[ $allowed == *" $lib "* || $allowed == *" $stem "* ]] || fail "$file needs unexpected $lib"
  done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  want=${required[$file]:-}
  if [ -n "$want" ]; then
    grep -qF "[$want]" <<<"$dynamic" || fail "$file does not need $want"
  fi
done

# One round: the installed simulator over TCP on loopback, the installed
# runner and plug-in, started from the installed data directory so the
# plug-in finds ./ini/zarvox.yaml there. Nothing from the build tree is on
# any search path.
unset LD_LIBRARY_PATH
sim_pid=
stop_sim() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; true; }
trap stop_sim EXIT
emulator=(${ZARVOX_EMULATOR:-})
coproc SIM { exec ${emulator[@]+"${emulator[@]}"} "$tree/bin/zarvox-sim" --tcp 0 --max-seconds 60 2>"$work/sim.log"; }
sim_pid=$SIM_PID
read -r -t 10 kind where <&"${SIM[0]}" || fail "the installed simulator did not start: $(cat "$work/sim.log")"
[ "$kind" = tcp ] || fail "the simulator says '$kind $where'"
cat >"$work/settings.json" <<JSON
{"link": {"type": "tcp", "host": "127.0.0.1", "port": ${where##*:}, "unit": 1, "timeout_ms": 2000},
 "appSetting": {"b_mode": "1"}}
JSON

# The plug-in looks for ./ini/ in the working directory, wherever that is.
mkdir -p "$work/site"
cp -r "$tree/share/zarvox/ini" "$work/site/"
for dir in "$tree/share/zarvox" "$work/site"; do
  rm -f "$work"/document.json "$work"/alarms.log "$work"/diagnostics.log
  status=0
  (cd "$dir" &&
    ${emulator[@]+"${emulator[@]}"} "$tree/bin/zarvox-runner" --plugin "$tree/lib/zarvox/libzarvox.so" \
      --settings "$work/settings.json" --rounds 1 --document "$work/document.json" --log "$work/alarms.log" \
      --diagnostics "$work/diagnostics.log" >"$work/runner.out" 2>"$work/runner.err") || status=$?
  [ "$status" -eq 0 ] || fail "the installed runner exited $status in $dir: $(cat "$work/runner.err")"
  grep -qxF "parse ini/yaml filename:./ini/zarvox.yaml" "$work/diagnostics.log" ||
    fail "the plug-in did not load the signal map in $dir: $(cat "$work/diagnostics.log")"
  python3 -c 'import json, sys; sys.exit("V-BUS-1 1#电池电压" not in json.load(open(sys.argv[1])))' \
    "$work/document.json" || fail "no data document with the cells' values written in $dir"
  grep -q '^alarm ' "$work/alarms.log" || fail "no alarm reports in the round in $dir"
done
echo "installed tree: $(cd "$tree" && find . -type f | sort | tr '\n' ' ')"
