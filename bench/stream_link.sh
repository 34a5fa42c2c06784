#!/usr/bin/env bash
# Whole-process figures of the data link: the Linux plug-in in tarvik-sim
# streams to 0, 1 and 8 receivers for S seconds each (default 30). Prints the
# frame interval p50 / p99 / max of every receiver and the processor time of
# the simulator process; the run without receivers is the baseline, so the
# difference is what the streams cost, shown as a share of one core per stream.
# The timing baseline is a thread that only sleeps to the same deadlines
# (bench/stream/sleep_jitter), run first: what the machine gives any thread.
# The 8 receivers start at the same moment (a burst, as after a reload); the
# script says how many of them were served.
#
# Then two figures of stations that misbehave:
# - stall: 8 stations connect and never read, holding every slot; the time
#   until a reading station is served. The stalled ones are dropped once
#   their systems have taken no data for 10 s; before that the buffers on
#   both ends fill up. A station's system may buffer megabytes for a program
#   that does not read (Linux grows the buffer up to net.ipv4.tcp_rmem's
#   maximum), hours of the usual 200-byte frames, so this case streams one
#   80 kB variable (4 MB/s), which fills them within a second;
# - burst: with the usual frames (twelve variables, 200 bytes), 8 stations
#   connect at the same moment; the time from each one's connect to its
#   hello (a connection the system dropped from a full queue of pending
#   connections shows as a second or more);
# - reconnect: with the usual frames, 7 receivers stream while an 8th
#   station hangs up and reconnects at once, 20 times; the time from its
#   connect to its hello.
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
  local served=0
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then served=$((served + 1)); else echo "receiver $((i + 1)) of $n reported errors:" \
      "$(grep -v '^ ' "$T/stats.$n.$((i + 1))" | head -n 1)" >&2; fi
  done
  echo "$served" >"$T/served.$n"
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
  echo "$n receiver(s), $(cat "$T/served.$n") served: simulator process CPU ${cpu} s; per stream ${share}% of one core"
  for i in $(seq 1 "$n"); do sed 's/^/    /' "$T/stats.$n.$i"; done
done

# ---- Stations that misbehave: a simulator that runs until told to quit.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
start_controlled() {  # extra tarvik-sim arguments...
  for _ in $(seq 1 100); do port_in_use || break; sleep 0.1; done
  rm -f "$T/control"; mkfifo "$T/control"; exec 9<>"$T/control"
  "$SIM" --plugin "$PLUGIN" "$@" <"$T/control" >"$T/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 1 100); do port_in_use && break; sleep 0.1; done
  sleep 0.5
}
stop_controlled() { echo quit >&9; wait $sim || true; exec 9>&-; }

mkdir -p "$WF"
printf '%s\r\n' 'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' 'bench/big,G,S,big,big,-' \
  >"$WF/XPlaneVarFile.csv"
echo 'bench/big data 80000*0x41' >"$T/big.txt"
start_controlled --datarefs "$T/big.txt"
for fd in 3 4 5 6 7 8 10 11; do eval "exec $fd<>/dev/tcp/127.0.0.1/49000"; done  # never read
t0=$(now_ms)
freed=
while [ $(( $(now_ms) - t0 )) -lt 90000 ]; do
  if "$LISTEN" --prn "$WF/BrevXPlane.prn" --frames 1 --timeout 1000 --quiet >/dev/null 2>&1; then
    freed=$(( $(now_ms) - t0 )); break
  fi
  sleep 0.2
done
for fd in 3 4 5 6 7 8 10 11; do eval "exec $fd>&-"; done
stop_controlled
rm -f "$WF/XPlaneVarFile.csv"  # the plug-in writes its usual variables again
stalled=$(grep -c "took no data for" "$T/sim.out" || true)
if [ -n "$freed" ]; then
  echo "stall: 8 stations that never read (80 kB frames) held every slot; a reading station was served after" \
    "$(awk -v m="$freed" 'BEGIN { printf "%.1f", m / 1000 }') s ($stalled stalled stations dropped by name)"
else
  echo "stall: no slot was freed within 90 s"
fi

hello_ms() {  # connects, waits for the 5-byte hello; prints the milliseconds or "none"
  local t0 t1 got
  t0=$(date +%s%N)
  got=$( ( (exec 3<>/dev/tcp/127.0.0.1/49000 && timeout 5 head -c 5 <&3) 2>/dev/null || true) | wc -c)
  t1=$(date +%s%N)
  if [ "$got" -eq 5 ]; then awk -v n=$(( (t1 - t0) / 1000 )) 'BEGIN { printf "%.1f\n", n / 1000 }'; else echo none; fi
}

start_controlled
pids=()
for i in $(seq 1 8); do hello_ms >"$T/burst.$i" & pids+=($!); done
for p in "${pids[@]}"; do wait "$p" || true; done
cat "$T"/burst.* | awk '$1 == "none" { lost++; next } { n++; if ($1 > max) max = $1 } END {
  printf "burst: 8 stations at once: %d served, %d without hello within 5 s; connect to hello max %.1f ms\n", n, lost, max }'
sleep 0.5  # their streams notice the hang-up and end

pids=()
for i in $(seq 1 7); do
  "$LISTEN" --prn "$WF/BrevXPlane.prn" --seconds 8 --quiet >/dev/null 2>"$T/reconnect.$i" &
  pids+=($!)
done
sleep 1
exec 3<>/dev/tcp/127.0.0.1/49000; timeout 5 head -c 5 <&3 >/dev/null || true
times=(); refused=0
for _ in $(seq 1 20); do
  exec 3>&-
  t0=$(date +%s%N)
  got=0
  if exec 3<>/dev/tcp/127.0.0.1/49000; then got=$( (timeout 5 head -c 5 <&3 || true) | wc -c); fi
  t1=$(date +%s%N)
  if [ "$got" -eq 5 ]; then times+=($(( (t1 - t0) / 1000 ))); else refused=$((refused + 1)); fi
done
exec 3>&-
others=0
for p in "${pids[@]}"; do wait "$p" && others=$((others + 1)); done
stop_controlled
if [ ${#times[@]} -gt 0 ]; then
  printf '%s\n' "${times[@]}" | sort -n | awk -v r="$refused" -v o="$others" '{ t[NR] = $1 } END {
    printf "reconnect: 20 immediate reconnects with 7 others streaming: %d served, %d refused; connect to hello p50 %.1f ms, max %.1f ms; %d of 7 others unharmed\n",
      NR, r, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000, o }'
else
  echo "reconnect: all 20 immediate reconnects refused"
fi
