#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs all of them, one after the other:
# the table store core, the configuration store, the query engine against
# SQLite, the flight-loop callback, the whole-process stream timing and the
# start-up time. Each reports ours against a baseline measured in the same run:
#   load_vs_getline, tree_vs_file   a load against one getline pass; the
#                                   loaded tree's heap against the file's size
#   save_vs_fwrite                  a save against one fwrite of its bytes
#   ours / SQLite                   the statement engine against SQLite in memory
#   sort_vs_std_sort                a sort of result rows against std::sort
#   ratio (start-up)                the second start's configuration step
#                                   against a load and a save of its file
#                                   (generation_bench: the same in one
#                                   process, without the simulator)
# Usage: bench/run.sh [STREAM_SECONDS]   (default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
S=${1:-30}
"$root/scripts/install-deps.sh"
B=${TARVIK_BUILD_DIR:-$root/build}/bench
cmake -S "$root" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_BENCH=ON -DTARVIK_BUILD_TESTS=OFF >/dev/null
ninja -C "$B" | tail -n 1

run() {  # title, program, extra args...
  local title=$1; shift
  echo; echo "== $title"
  "$@" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 --benchmark_color=false 2>&1 \
    | grep -E 'median|^Benchmark|ours / SQLite|^  [A-Z][a-z]'
}
run "Table store core: where clauses, hash probe, sorts" "$B/bench/core/core_bench"
run "Configuration store: load and save" "$B/bench/store/store_bench"
run "Query engine against SQLite" "$B/bench/query/query_bench"
run "Flight-loop callback against the bare simulator calls" "$B/bench/stream/stream_bench"
run "Configuration step of a second start in one process, against load + save" "$B/bench/startup/generation_bench"

echo; echo "== Stream timing and processor share ($S s per case)"
"$root/bench/stream_link.sh" "$S" "$B"
echo; echo "== Plug-in start-up"
"$root/bench/startup/startup.sh" "$B" 5
