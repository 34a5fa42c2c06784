#!/usr/bin/env bash
# Start-up of the Linux plug-in in tarvik-sim with 12, 1,000 and 10,000
# variables (a mix: per ten variables one float array of 8 elements, one
# int array of 4, one byte-data variable, three floats, two doubles and two
# ints), first start (empty working folder) and second start (the same
# folder again). For each: the time of XPluginStart (measured by a stand-in
# plug-in that loads the real one) and the time of the configuration
# generation inside it (the plug-in's own "Updated Configuration File" log
# line), with its share, and the processor time of XPluginStart (the whole
# process's, so it does not count time lost to other programs on a busy
# machine). Medians of R runs (default 5). Then, for each count, the second
# start's configuration step against a load and a save of the file it
# produced (store_bench's BM_LoadAndSaveFile: the real file system, flushes
# included, as the start-up does them), and that ratio (goal: within 3x).
#
# Build first (native, optimised, benchmarks on):
#   cmake -S . -B build/pop -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_BENCH=ON
#   ninja -C build/pop tarvik_plugin tarvik-sim startup_timing_shim store_bench
# Usage: bench/startup/startup.sh [BUILD_DIR] [R] [COUNTS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
B=${1:-$root/build/pop}
R=${2:-5}
shift $(( $# > 2 ? 2 : $# )) || true
COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(12 1000 10000)
SIM=$B/bin/tarvik-sim
SHIM=$B/bench/startup_timing_shim.xpl
STORE_BENCH=$B/bench/store/store_bench
export TARVIK_BENCH_PLUGIN=$B/Tarvik/64/lin.xpl
for f in "$SIM" "$SHIM" "$TARVIK_BENCH_PLUGIN"; do [ -f "$f" ] || { echo "missing $f: build first" >&2; exit 2; }; done

T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/49000) 2>/dev/null; }
wait_port_free() { for _ in $(seq 1 600); do port_in_use || return 0; sleep 0.1; done; echo "port 49000 stays in use" >&2; exit 1; }

make_inputs() {  # N -> $T/vars.N.csv, $T/datarefs.N.txt
  awk -v n="$1" -v vars="$T/vars.$1.csv" -v refs="$T/datarefs.$1.txt" 'BEGIN {
    print "XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units" > vars
    for (i = 0; i < n; i++) {
      name = sprintf("bench/g%d/v%d", int(i / 100), i); k = i % 10
      printf "%s,Group %d,Sub %d,v%d,variable number %d,units\n", name, int(i / 100), k, i, i > vars
      if (k == 0) print name " floatarray 1,2,3,4,5,6,7,8" > refs
      else if (k == 1) print name " intarray 1,2,3,4" > refs
      else if (k == 2) print name " data \"ABCDEFGHIJKLMNOP\"" > refs
      else if (k <= 5) print name " float 1.5" > refs
      else if (k <= 7) print name " double 2.5" > refs
      else print name " int 7" > refs
    }
  }'
}

run_once() {  # N FOLDER -> "start_ms gen_ms rows cpu_ms"
  local n=$1 folder=$2
  mkdir -p "$folder/Documents/Brev/BrevXPlaneFiles"
  cp "$T/vars.$n.csv" "$folder/Documents/Brev/BrevXPlaneFiles/XPlaneVarFile.csv"
  wait_port_free
  PUBLIC=$folder "$SIM" --plugin "$SHIM" --no-scenario --datarefs "$T/datarefs.$n.txt" --seconds 0.05 --fast \
    >"$T/out" 2>"$T/err" || { echo "tarvik-sim failed:" >&2; tail -5 "$T/err" >&2; exit 1; }
  local start gen rows cpu
  start=$(sed -n 's/^startup-shim: XPluginStart \([0-9.]*\) ms, cpu .*/\1/p' "$T/err")
  cpu=$(sed -n 's/^startup-shim: XPluginStart .* ms, cpu \([0-9.]*\) ms$/\1/p' "$T/err")
  gen=$(sed -n 's/.*Updated Configuration File: .* (\([0-9]*\) parameter rows, \([0-9.]*\) ms)$/\2/p' "$T/out")
  rows=$(sed -n 's/.*Updated Configuration File: .* (\([0-9]*\) parameter rows, .*/\1/p' "$T/out")
  [ -n "$start" ] && [ -n "$gen" ] || { echo "no timing in the output" >&2; cat "$T/err" "$T/out" >&2; exit 1; }
  echo "$start $gen $rows $cpu"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf '%-10s %-7s %12s %14s %7s %12s %8s\n' variables start XPluginStart configuration share "start (cpu)" rows
declare -A second_gen
for n in "${COUNTS[@]}"; do
  make_inputs "$n"
  : >"$T/first" ; : >"$T/second"
  for r in $(seq 1 "$R"); do
    rm -rf "$T/public"
    run_once "$n" "$T/public" >>"$T/first"
    run_once "$n" "$T/public" >>"$T/second"
  done
  for which in first second; do
    s=$(awk '{ print $1 }' "$T/$which" | median)
    g=$(awk '{ print $2 }' "$T/$which" | median)
    rows=$(awk 'NR == 1 { print $3 }' "$T/$which")
    c=$(awk '{ print $4 }' "$T/$which" | median)
    share=$(awk -v s="$s" -v g="$g" 'BEGIN { printf "%.0f%%", g / s * 100 }')
    printf '%-10s %-7s %9.1f ms %11.1f ms %7s %9.1f ms %8s\n' "$n" "$which" "$s" "$g" "$share" "$c" "$rows"
    [ "$which" = second ] && second_gen[$n]=$g
  done
  cp "$T/public/Documents/Brev/BrevXPlaneFiles/BrevXPlane.brevConfig" "$T/config.$n"
done
if [ -x "$STORE_BENCH" ]; then
  echo
  printf '%-10s %14s %14s %8s\n' variables configuration "load + save" ratio
  for n in "${COUNTS[@]}"; do
    ls=$(TARVIK_BENCH_CONFIG="$T/config.$n" "$STORE_BENCH" --benchmark_filter=BM_LoadAndSaveFile \
           --benchmark_repetitions="$R" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
         | awk -F, '$1 ~ /_median"?$/ && $5 == "ms" { print $3 }')
    [ -n "$ls" ] || { echo "no load and save timing for $n variables" >&2; continue; }
    awk -v n="$n" -v g="${second_gen[$n]}" -v ls="$ls" \
      'BEGIN { printf "%-10s %11.1f ms %11.1f ms %7.2fx\n", n, g, ls, g / ls }'
  done
  echo "(second start's configuration step against a load and a save of the file it produced; goal: within 3x)"
else
  echo "missing $STORE_BENCH: no load and save baseline" >&2
fi
if [ -n "${second_gen[1000]:-}" ] && [ -n "${second_gen[10000]:-}" ]; then
  awk -v a="${second_gen[1000]}" -v b="${second_gen[10000]}" \
    'BEGIN { printf "second start, configuration generation: 10,000 variables take %.1f times as long as 1,000\n", b / a }'
fi
