#!/usr/bin/env bash
# The Wireshark dissector against a real run: the Linux plug-in streams every
# kind of value (and skips a variable the simulator does not know) while
# tarvik-listen receives 60 frames, printing them as JSON and keeping the
# bytes. Then tshark with the dissector must give the same sequence numbers,
# time stamps and values
#   - for a capture on loopback, where capturing is allowed here;
#   - for a capture written from the received bytes, one frame a segment;
#   - for a capture of the same bytes cut across frames (the hello split, a
#     length word split, frames merged), with a damaged frame, a missing
#     frame and a connection that carries no frames, whose marks it checks.
. "$ROOT/tests/e2e/lib.sh"
TSHARK_PID=
trap 'rc=$?; if [ -n "$TSHARK_PID" ]; then kill "$TSHARK_PID" 2>/dev/null || true; fi; (exit $rc); cleanup' EXIT

LUA=$ROOT/tools/wireshark/tarvik.lua
CHECK=(python3 "$ROOT/tests/wireshark/capture_check.py")
command -v tshark >/dev/null || fail "tshark is not installed (scripts/install-deps.sh installs it)"

mkdir -p "$WF"
printf '%s\r\n' \
  'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' \
  'sim/flightmodel/position/latitude,Position,S,lat,latitude,degrees' \
  'sim/flightmodel/position/indicated_airspeed,Position,S,ias,airspeed,knots' \
  'tarvik/test/int_frame,Test,S,i,int,count' \
  'tarvik/test/float_sine,Test,S,f,float,-' \
  'not/published,Test,S,x,unknown,-' \
  'tarvik/test/double_time,Test,S,d,double,s' \
  'tarvik/test/ifd,Test,S,ifd,int float double,-' \
  'tarvik/test/intarray,Test,S,ia,int array,-' \
  'tarvik/test/floatarray,Test,S,fa,float array,-' \
  'tarvik/test/data,Test,S,b,bytes,-' \
  'tarvik/test/empty_floatarray,Test,S,e,empty,-' > "$WF/XPlaneVarFile.csv"

start_sim --seconds 120
for _ in $(seq 1 300); do
  grep -qF 'Ready for BREV Server Connection' "$T/sim.out" 2>/dev/null && break
  kill -0 "$SIM_PID" 2>/dev/null || fail "tarvik-sim ended before the plug-in listened"
  sleep 0.1
done
expect_in "$T/sim.out" 'Ready for BREV Server Connection'

# A capture on loopback, when this machine lets us capture.
live=""
tshark -i lo -f "tcp port $PORT" -w "$T/live.pcapng" >"$T/tshark.out" 2>"$T/tshark.err" &
TSHARK_PID=$!
for _ in $(seq 1 200); do
  grep -q 'Capturing on' "$T/tshark.err" && [ -s "$T/live.pcapng" ] && { live=yes; break; }
  kill -0 "$TSHARK_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$live" ]; then
  note "capturing on loopback is not allowed here: $(grep -v dangerous "$T/tshark.err" | head -n 3)"
  kill "$TSHARK_PID" 2>/dev/null || true
  wait "$TSHARK_PID" 2>/dev/null || true
  TSHARK_PID=
fi

"$LISTEN" --prn "$WF/BrevXPlane.prn" --frames 60 --json --record "$T/stream.bin" >"$T/listen.out" 2>"$T/listen.err" \
  || fail "tarvik-listen found the stream invalid: $(cat "$T/listen.err")"
[ "$(wc -l <"$T/listen.out")" -eq 60 ] || fail "tarvik-listen printed $(wc -l <"$T/listen.out") frames, not 60"

if [ -n "$live" ]; then
  sleep 0.3  # the last segments reach the capture
  kill -INT "$TSHARK_PID"
  wait "$TSHARK_PID" || true
  TSHARK_PID=
fi
kill -TERM "$SIM_PID"
stop_sim 60

check() { "${CHECK[@]}" check --lua "$LUA" --prn "$WF/BrevXPlane.prn" --json "$T/listen.out" "$@"; }

if [ -n "$live" ]; then
  # The plug-in may have sent frames the listener no longer read.
  result=$(check --pcap "$T/live.pcapng" --trailing-frames) || fail "loopback capture: the dissector differs from the listener"
  note "loopback capture: $result"
fi

"${CHECK[@]}" pcap "$T/stream.bin" "$T/frames.pcap"
result=$(check --pcap "$T/frames.pcap") || fail "capture of the received bytes: the dissector differs from the listener"
note "capture of the received bytes: $result"

"${CHECK[@]}" pcap "$T/stream.bin" "$T/split.pcap" --cut split
result=$(check --pcap "$T/split.pcap" --cut split) || fail "split and merged segments: the dissector differs from the listener"
note "split and merged segments, a damaged and a missing frame, a connection without frames: $result"
