#!/usr/bin/env bash
# Stopping the plug-in while a ground station is connected but no longer
# reads: stop must not wait for it, and the plug-in can be loaded again.
. "$(dirname "$0")/lib.sh"

# Frames of 400 kB fill the socket buffers at once, so the stream's send
# blocks. Byte data, not a float array: the configuration then has one
# parameter row, not one per element (100,000 rows take over a minute to
# generate under ThreadSanitizer).
mkdir -p "$WF"
printf '%s\r\n' 'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' 'e2e/big,G,S,big,big,-' \
  > "$WF/XPlaneVarFile.csv"
echo 'e2e/big data 400000*0x41' > "$T/datarefs.txt"
# 20 frames a second: under ThreadSanitizer each frame's copy of the 400 kB
# takes some 90 ms, and 60 frames a second would make the 4 s last 20.
start_sim --datarefs "$T/datarefs.txt" --seconds 4 --fps 20
wait_port_open
exec 3<>"/dev/tcp/127.0.0.1/$PORT"   # connect, never read
stop_sim 30
exec 3>&- 3<&-
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
expect_not_in "$T/sim.err" "fault"
expect_in "$T/sim.out" "plug-in stopped and unloaded"
note "stopped and unloaded with a stalled ground station"

# And again, several load/unload cycles with a reader connected.
rm -f "$WF/XPlaneVarFile.csv"
start_sim --cycles 3 --seconds 2
wait_port_open
"$LISTEN" --prn "$WF/BrevXPlane.prn" --seconds 1 --quiet >/dev/null 2>&1 || true
stop_sim 60
[ "$SIM_RC" -eq 0 ] || fail "cycles with a connected ground station: exit $SIM_RC"
note "cycles with a connected ground station"
