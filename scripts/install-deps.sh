#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/install-deps.sh [native|arm|fuzz|all]   (default: native)
set -euo pipefail

want=${1:-native}
native=(cmake g++ make pkg-config libjsoncpp-dev libyaml-cpp-dev libboost-dev
        libboost-date-time-dev libmodbus-dev googletest libgtest-dev libgmock-dev
        libbenchmark-dev valgrind)
arm=(g++-arm-linux-gnueabihf qemu-user libjsoncpp-dev:armhf libboost-dev:armhf
     libboost-date-time-dev:armhf libmodbus-dev:armhf libyaml-cpp0.7:armhf
     libstdc++6:armhf libgtest-dev:armhf libgmock-dev:armhf)
fuzz=(clang-14 libclang-rt-14-dev)

pkgs=()
case "$want" in
  native) pkgs=("${native[@]}") ;;
  arm) pkgs=("${native[@]}" "${arm[@]}") ;;
  fuzz) pkgs=("${native[@]}" "${fuzz[@]}") ;;
  all) pkgs=("${native[@]}" "${arm[@]}" "${fuzz[@]}") ;;
  *) echo "install-deps: unknown set '$want' (native, arm, fuzz, all)" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':armhf'; then
  dpkg --print-foreign-architectures | grep -qx armhf || $sudo dpkg --add-architecture armhf
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
