#!/usr/bin/env bash
# The ABI of libfreqpreset.so against its baseline, abi/libfreqpreset.abi.
#
#   sh scripts/abi-update.sh           rebuild the library and write the baseline
#   sh scripts/abi-update.sh --check   rebuild the library and compare it with the
#                                      baseline (abidiff): any difference fails
#
# Change the baseline only for an intended change of the interface, in the
# commit that makes it, and say why in its message.
#
# The library is built for this in one fixed way, in build-abi/: g++, the
# default RelWithDebInfo, library only, the source folder mapped to "." in
# the debug information. abidw then writes only what a host sees: the
# exported functions and the types reachable from them, without source
# locations, paths, parameter names or private types. So a baseline written
# in one checkout compares equal with a clean build of the same interface
# in another.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-update}
case "$mode" in update|--check) ;; *) echo "usage: $0 [--check]" >&2; exit 2 ;; esac
baseline=abi/libfreqpreset.abi
build=${FREQPRESET_ABI_BUILD:-build-abi}

map="-fdebug-prefix-map=$root=."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
  -DFREQPRESET_TESTS=OFF -DFREQPRESET_CLI=OFF -DFREQPRESET_BENCH=OFF >/dev/null
cmake --build "$build" -j4 --target freqpreset >/dev/null
library=$(readlink -f "$build/libfreqpreset.so")

dump() {
  abidw --no-show-locs --no-comp-dir-path --no-corpus-path --no-architecture --no-parameter-names \
    --headers-dir include --drop-private-types --exported-interfaces-only --type-id-style hash \
    --out-file "$1" "$library"
}

if [ "$mode" = update ]; then
  mkdir -p abi
  dump "$baseline"
  echo "wrote $baseline: $(grep -c '<elf-symbol ' "$baseline") exported symbols"
  exit 0
fi

[ -f "$baseline" ] || { echo "no baseline $baseline: write it with sh scripts/abi-update.sh"; exit 1; }
current=$(mktemp)
trap 'rm -f "$current"' EXIT
dump "$current"
# abidiff: 0 equal; bit 4 a change (an added function included), bit 8 an
# incompatible one, bits 1 and 2 an error. Anything but 0 fails.
if abidiff "$baseline" "$current"; then
  echo "ABI: same as $baseline ($(grep -c '<elf-symbol ' "$baseline") exported symbols)"
else
  rc=$?
  echo "ABI: libfreqpreset.so differs from $baseline (abidiff exit $rc)."
  echo "An intended change: run sh scripts/abi-update.sh and commit the baseline with the reason."
  exit 1
fi
