#!/usr/bin/env bash
# The data link from end to end: a variable file with every kind of value
# (and one the simulator does not know), the parameter definition file it
# gives, frames decoded by the receiver, reconnection, two ground stations at
# once, and the debug window's text.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WF"
printf '%s\r\n' \
  'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' \
  'e2e/int,G,S,i,an int,count' \
  'e2e/float,G,S,f,a float,m' \
  '' \
  'e2e/double,G,S,d,a double,s' \
  'e2e/missing,G,S,x,not published,-' \
  'e2e/fa,G,S,fa,float array,m' \
  'e2e/ia,G,S,ia,int array,-' \
  'e2e/blob,G,S,b,bytes,-' \
  'e2e/ifd,G,S,ifd,int float double,-' > "$WF/XPlaneVarFile.csv"
cat > "$T/datarefs.txt" <<'DATAREFS'
e2e/int int 42
e2e/float float 1.5
e2e/double double 2.25
e2e/fa floatarray 1.5,2.5,3.5
e2e/ia intarray 7,8,9,-10
e2e/blob data "ABC"
e2e/ifd ifd 2.75
DATAREFS

start_sim --no-scenario --datarefs "$T/datarefs.txt" --seconds 12 \
  --hotkey-at 0.5 --hotkey-at 1 --hotkey-at 1.5 --window-log "$T/window.log" --window-text "$T/window.txt"
wait_port_open

printf '%s\r\n' \
  '1 CurrentTimeHigh 0.0 1 SystemParamType = MajorTime' \
  '2 CurrentTimeLow 0.0 1 SystemParamType = MinorTime' \
  '3 int 50.000000 0' \
  '4 float 50.000000 2' \
  '5 double 50.000000 5' \
  '7 fa 50.000000 7 DataSize = 12' \
  '8 ia 50.000000 7 DataSize = 16' \
  '9 blob 50.000000 7 DataSize = 3' \
  '10 ifd 50.000000 5' > "$T/expected.prn"
cmp "$T/expected.prn" "$WF/BrevXPlane.prn" || { od -c "$WF/BrevXPlane.prn" | head -20; fail "parameter definition file differs"; }
note "parameter definition file: exact"

listen() { "$LISTEN" --prn "$WF/BrevXPlane.prn" --array fa=float --array ia=int "$@"; }
listen --frames 10 --json >"$T/first.out" 2>"$T/first.err" || fail "receiver found invalid frames"
first=$(head -n 1 "$T/first.out")
for v in '"seq":1,' '"int":42' '"float":1.5' '"double":2.25' '"fa":[1.5,2.5,3.5]' '"ia":[7,8,9,-10]' '"ifd":2.75'; do
  case $first in *"$v"*) ;; *) fail "first frame lacks $v: $first" ;; esac
done
case $first in *'"blob":"414243"'*|*'"blob":"0x414243"'*) ;; *) fail "first frame lacks blob bytes ABC: $first" ;; esac
case $first in *missing*) fail "the unresolved variable was streamed: $first" ;; esac
case $first in *'"bytes":167'*|*'"size":167'*) ;; *) note "(frame size not in the JSON; the receiver checked it against the definitions)" ;; esac
note "values of every type decode as published"

listen --frames 3 --json >"$T/again.out" 2>"$T/again.err" || fail "receiver found invalid frames on reconnection"
head -n 1 "$T/again.out" | grep -q '"seq":1,' || fail "a reconnecting ground station does not start at 1"
note "reconnection starts again at 1"

listen --frames 50 --quiet --stats >"$T/a.out" 2>"$T/a.err" & a=$!
listen --frames 50 --quiet --stats >"$T/b.out" 2>"$T/b.err" & b=$!
wait $a || fail "first of two ground stations got invalid frames: $(cat "$T/a.err")"
wait $b || fail "second of two ground stations got invalid frames: $(cat "$T/b.err")"
grep -q 'frames 50' "$T/a.err" && grep -q 'frames 50' "$T/b.err" || fail "two ground stations: not 50 frames each"
note "two ground stations at once"

stop_sim 60
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
expect_in "$T/sim.out" "Ready for BREV Server Connection and Acquisition..."
expect_in "$T/sim.out" "-- Start Data Acquisition -- "
expect_in "$T/sim.out" "BREV Server Terminated the Connection"
expect_in "$T/sim.out" "Created PRN File: "

# Three presses: shown, hidden, shown again.
shown=$(grep -c 'windows=1' "$T/window.log" || true)
hidden=$(grep -c 'windows=0' "$T/window.log" || true)
[ "$shown" -ge 2 ] && [ "$hidden" -ge 1 ] || fail "hot key did not show, hide and show the window (log: $shown shown, $hidden hidden)"
tr -d '\r' <"$T/window.txt" >"$T/window.lf"
for line in 'Update rate: ' 'int: 42' 'float: 1.500000' 'double: 2.250000' 'fa[0]: 1.500000' 'ia[0]: 7' 'blob[0]: 41' 'ifd: 2.750000'; do
  grep -qF -- "$line" "$T/window.lf" || fail "debug window lacks '$line'"
done
grep -q '^Time: [0-9][0-9][0-9]:[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]$' "$T/window.lf" || fail "debug window lacks the time line"
grep -q '^Elapsed time: 000:' "$T/window.lf" || fail "debug window lacks the elapsed time line"
note "debug window"
