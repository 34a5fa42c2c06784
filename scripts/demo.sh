#!/usr/bin/env bash
# Shows Tarvik at work: builds the Linux plug-in and the tools, runs the
# plug-in inside tarvik-sim (the simulator stand-in) with the default
# variables, receives its live stream with tarvik-listen, presses the debug
# window's hot key, and shows the files the plug-in wrote.
# Usage: scripts/demo.sh [SECONDS]   (default 15 seconds of simulation)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
S=${1:-15}
"$root/scripts/install-deps.sh"

B=${TARVIK_BUILD_DIR:-$root/build}/native
echo "== Building the Linux plug-in and the tools in $B"
cmake -S "$root" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(tarvik_plugin tarvik-sim tarvik-listen)
ninja -C "$B" -t targets all 2>/dev/null | grep -q '^tarvik-config:' && targets+=(tarvik-config)
ninja -C "$B" "${targets[@]}" | tail -n 1

demo=${TARVIK_BUILD_DIR:-$root/build}/demo
rm -rf "$demo"; mkdir -p "$demo/public/Documents"
export PUBLIC=$demo/public
WF=$demo/public/Documents/Brev/BrevXPlaneFiles

port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/49000) 2>/dev/null; }
if port_in_use; then echo "Port 49000 is in use: another plug-in or simulator is running." >&2; exit 1; fi

echo
echo "== The plug-in in tarvik-sim for $S s (its log below is the simulator's log)"
"$B/bin/tarvik-sim" --plugin "$B/Tarvik/64/lin.xpl" --seconds "$S" \
  --hotkey-at 3 --window-text "$demo/debug-window.txt" | tee "$demo/sim.log" | sed -u 's/^/   sim | /' &
sim=$!
# The plug-in says when it listens (its log reaches the simulator once a second).
for _ in $(seq 1 100); do grep -q 'Ready for BREV Server' "$demo/sim.log" 2>/dev/null && break; sleep 0.1; done

echo
echo "== A ground station connects (tarvik-listen): the first frames"
"$B/bin/tarvik-listen" --prn "$WF/BrevXPlane.prn" --frames 3 | cut -c1-160 | sed 's/^/listen | /'
echo
echo "== 5 seconds of frames, checked and timed"
"$B/bin/tarvik-listen" --prn "$WF/BrevXPlane.prn" --seconds 5 --quiet --stats 2>&1 | sed 's/^/listen | /'
wait $sim

echo
echo "== The working folder: $WF"
ls -l "$WF" | sed 's/^/   /'
echo
echo "-- XPlaneVarFile.csv (the variables; edit it to stream others):"
head -n 4 "$WF/XPlaneVarFile.csv" | tr -d '\r' | sed 's/^/   /'; echo "   ..."
echo "-- BrevXPlane.prn (the parameter definitions):"
head -n 5 "$WF/BrevXPlane.prn" | tr -d '\r' | sed 's/^/   /'; echo "   ..."
if [ -f "$WF/BrevXPlane.brevConfig" ] && [ -x "$B/bin/tarvik-config" ]; then
  echo "-- BrevXPlane.brevConfig (the ground station's configuration), its managed parameters:"
  "$B/bin/tarvik-config" "$WF/BrevXPlane.brevConfig" \
    "select Parameter, ParamType, ParamGroup, Units from ParameterDefaults where ParameterDefaults = '_BrevManaged_'" \
    2>/dev/null | head -n 6 | sed 's/^/   /'; echo "   ..."
fi
echo
echo "== The debug window (Shift + back-quote) as drawn in the last frame:"
tr -d '\r' <"$demo/debug-window.txt" | sed 's/^/   | /'
