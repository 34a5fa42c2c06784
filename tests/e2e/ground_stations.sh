#!/usr/bin/env bash
# Ground stations as real networks bring them: eight connecting at the same
# moment are all served; eight that connect and never read are disconnected
# after the real limit of 10 s, each named in the log, and free their slots
# for a station that reads.
. "$(dirname "$0")/lib.sh"

# Frames of 80 kB fill the socket buffers of a station that does not read
# within a fraction of a second.
mkdir -p "$WF"
printf '%s\r\n' 'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' 'e2e/big,G,S,big,big,-' \
  > "$WF/XPlaneVarFile.csv"
echo 'e2e/big data 80000*0x41' > "$T/datarefs.txt"

# The simulator runs until told to quit on its standard input.
mkfifo "$T/control"
exec 9<>"$T/control"
wait_port_free
"${SIM[@]}" --plugin "$PLUGIN" --datarefs "$T/datarefs.txt" <"$T/control" >"$T/sim.out" 2>"$T/sim.err" &
SIM_PID=$!
quit_sim() { echo quit >&9; stop_sim 60; }
wait_port_open

# A burst: eight receivers at once, each must get its hello and frames.
pids=()
for i in $(seq 1 8); do
  "$LISTEN" --prn "$WF/BrevXPlane.prn" --seconds 1 --quiet >"$T/burst.$i.out" 2>"$T/burst.$i.err" &
  pids+=($!)
done
served=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then served=$((served + 1)); else note "receiver $((i + 1)): $(cat "$T/burst.$((i + 1)).err")"; fi
done
[ "$served" -eq 8 ] || fail "only $served of 8 receivers of a burst were served"
note "a burst of 8 receivers: all served"

# Eight stations that connect and never read hold every slot, until the
# limit of 10 s frees them.
for fd in 3 4 5 6 7 8 10 11; do
  eval "exec $fd<>/dev/tcp/127.0.0.1/$PORT"
done
started=$(date +%s)
count_stalled() { grep -c "took no data for 10 s - Connection Closed" "$T/sim.out" || true; }
for _ in $(seq 1 300); do
  [ "$(count_stalled)" -ge 8 ] && break
  kill -0 "$SIM_PID" 2>/dev/null || fail "tarvik-sim ended while stations were stalled"
  sleep 0.1
done
took=$(( $(date +%s) - started ))
[ "$(count_stalled)" -eq 8 ] || fail "$(count_stalled) of 8 stalled stations were disconnected within $took s"
[ "$took" -ge 9 ] || fail "stalled stations were disconnected after $took s, before the limit of 10 s"
grep "took no data" "$T/sim.out" | grep -qv "Error - Ground station 127\.0\.0\.1:[0-9]* took no data" \
  && fail "a disconnected station is not named by its address and port"
note "8 stations that never read: disconnected by name after about $took s"

"$LISTEN" --prn "$WF/BrevXPlane.prn" --seconds 1 --quiet >"$T/after.out" 2>"$T/after.err" \
  || fail "a reading station was not served after the stalled ones were dropped: $(cat "$T/after.err")"
for fd in 3 4 5 6 7 8 10 11; do eval "exec $fd>&-"; done
note "a reading station is served again"

quit_sim
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
expect_not_in "$T/sim.err" "fault"
