#!/bin/sh
# The ThreadSanitizer pass: the shipped library and fp_thread_host (two
# threads, each with its own Document and MergeJob, many rounds) built with
# -fsanitize=thread, then run; any report fails the pass.
#   sh scripts/tsan.sh [ROUNDS] [BUILD_DIR]     (defaults: 300, build-tsan)
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-300}
build=${2:-build-tsan}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFREQPRESET_TSAN=ON \
  -DFREQPRESET_CLI=OFF -DFREQPRESET_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target fp_thread_host >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# halt_on_error: the first race ends the run with status 66, its report shown whole.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  "$build/tests/fp_thread_host" examples/session-chain.txt "$scratch/host" "$rounds"
