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

stage native native
