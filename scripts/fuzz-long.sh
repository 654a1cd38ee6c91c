#!/bin/sh
# Long fuzzing: every fuzz target for SECONDS, the cores shared out among the
# targets (each at least one; CORES defaults to all of them), at low priority.
# Each target starts from its seeds and works in <build>/long/work-<name>;
# afterwards the inputs that reach new code are merged into its seed folder
# (fuzz/corpus-<name>, fuzz/corpus for fuzz_document), so they are kept.
# Findings are left as <build>/long/<name>-crash-* (and -timeout-, -leak-,
# -oom-); the summary gives the executions and findings of each target.
#   sh scripts/fuzz-long.sh 1860        # all cores
#   sh scripts/fuzz-long.sh 1860 5      # five cores
# FUZZ_BUILD names the build folder (default build-fuzz), so that a long run
# can go on while another build is made.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz-long.sh SECONDS [CORES]}
cores=${2:-$(nproc 2>/dev/null || echo 2)}

build=${FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFREQPRESET_FUZZ=ON \
  -DFREQPRESET_TESTS=OFF -DFREQPRESET_CLI=OFF -DFREQPRESET_BENCH=OFF >/dev/null
cmake --build "$build" -j"$cores" >/dev/null

out="$build/long"
mkdir -p "$out"
targets=""
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] && targets="$targets $target"
done
count=$(echo $targets | wc -w)
[ "$count" -gt 0 ] || { echo "no fuzz targets"; exit 1; }
per=$((cores / count)); [ "$per" -ge 1 ] || per=1

seeds_of() {
  [ "$1" = document ] && echo fuzz/corpus || echo "fuzz/corpus-$1"
}

for target in $targets; do
  name=$(basename "$target"); name=${name#fuzz_}
  work="$out/work-$name"
  mkdir -p "$work"
  seeds=$(seeds_of "$name")
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  # Fork mode, so that a finding is recorded and the run goes on.
  nice -n 10 "$target" -fork="$per" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -max_len=4096 -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "$work" >"$out/$name.log" 2>&1 &
done
wait || true

echo "== long fuzzing, $seconds s, $per core(s) per target"
for target in $targets; do
  name=$(basename "$target"); name=${name#fuzz_}
  log="$out/$name.log"
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}')
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  found=$(ls "$out" | grep -c -E "^$name-(crash|timeout|leak|oom|slow-unit)-" || true)
  kinds=$(grep -oE 'oom/timeout/crash: [0-9/]+' "$log" | tail -1)
  echo "fuzz_$name: ${runs:-0} executions, $found finding(s) kept${kinds:+ ($kinds)}"
  seeds=$(seeds_of "$name")
  mkdir -p "$seeds"
  "$target" -merge=1 -max_len=4096 "$seeds" "$out/work-$name" >>"$out/$name-merge.log" 2>&1 || true
done
