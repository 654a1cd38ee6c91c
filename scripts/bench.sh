#!/bin/sh
# Builds and runs fp_bench, the performance table of the README: every ratio
# measured in one run against its peers (Debian's inih on the same keys and
# values, cp and dd conv=fsync of the same bytes). Installs what it needs
# (the build's packages and libinih-dev) when the machine lacks them.
#   sh scripts/bench.sh [BUILD_DIR]      (default build-bench, a release build)
set -e
cd "$(dirname "$0")/.."
build=${1:-build-bench}
sh scripts/deps.sh
if ! dpkg -s libinih-dev >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq libinih-dev >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFREQPRESET_TESTS=OFF -DFREQPRESET_CLI=OFF >/dev/null
cmake --build "$build" -j8 --target fp_bench >/dev/null
"$build/bench/fp_bench"
