#!/usr/bin/env bash
# Whole-process figures of the data link: the Linux plug-in in tarvik-sim
# streams to 0, 1 and 8 receivers for S seconds each (default 30). Prints the
# frame interval p50 / p99 / max of every receiver and the processor time of
# the simulator process; the run without receivers is the baseline, so the
# difference is what the streams cost, shown as a share of one core per stream.
# The timing baseline is a thread that only sleeps to the same deadlines
# (bench/stream/sleep_jitter), run first: what the machine gives any thread.
#
# Usage: bench/stream_link.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
S=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
B=${2:-$root/build/native}
SIM=$B/bin/tarvik-sim
LISTEN=$B/bin/tarvik-listen
PLUGIN=$B/Tarvik/64/lin.xpl
for f in "$SIM" "$LISTEN" "$PLUGIN"; do [ -x "$f" ] || [ -f "$f" ] || { echo "missing $f: build first" >&2; exit 2; }; done

T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
mkdir -p "$T/public/Documents"
export PUBLIC=$T/public
WF=$T/public/Documents/Brev/BrevXPlaneFiles

port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/49000) 2>/dev/null; }


measure() {  # receivers
  local n=$1 pids=()
  for _ in $(seq 1 100); do port_in_use || break; sleep 0.1; done
  ( TIMEFORMAT='%U %S'; time "$SIM" --plugin "$PLUGIN" --seconds $((S + 3)) >"$T/sim.out" 2>&1 ) 2>"$T/cpu.$n" &
  local sim=$!
  for _ in $(seq 1 100); do port_in_use && break; sleep 0.1; done
  sleep 0.5
  for i in $(seq 1 "$n"); do
    "$LISTEN" --prn "$WF/BrevXPlane.prn" --seconds "$S" --quiet --stats 2>"$T/stats.$n.$i" >/dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || echo "receiver $p reported errors" >&2; done
  wait $sim
  read -r u s <"$T/cpu.$n"
  echo "$u $s" | awk '{printf "%.3f", $1 + $2}'
}

JITTER=$B/bench/stream/sleep_jitter
if [ -x "$JITTER" ]; then
  echo "baseline timing: a thread that only sleeps to 20 ms deadlines, $S s:"
  "$JITTER" "$S" | sed 's/^/    /'
fi
base=$(measure 0)
echo "baseline (no receiver): simulator process CPU ${base} s in $((S + 3)) s"
for n in 1 8; do
  cpu=$(measure "$n")
  share=$(awk -v c="$cpu" -v b="$base" -v n="$n" -v s="$S" 'BEGIN { printf "%.2f", (c - b) / n / s * 100 }')
  echo "$n receiver(s): simulator process CPU ${cpu} s; per stream ${share}% of one core"
  for i in $(seq 1 "$n"); do sed 's/^/    /' "$T/stats.$n.$i"; done
done
