#!/usr/bin/env bash
# A ground station that vanishes from the network (its cable pulled: nothing
# it is sent is acknowledged, nothing comes back) is disconnected by name
# after 10 s, not after the system's retransmissions of many minutes.
#
# The station sits in a network namespace of its own behind a virtual cable
# (a veth pair); the test runs in a private namespace of its own too, so the
# cable never touches the machine's network. It needs namespaces and the ip
# tool, and the Linux plug-in: under Wine the sockets belong to the Wine
# server, which may live outside the test's namespace.
if [ "$PLATFORM" != linux ]; then
  echo "-- skipped: the Linux plug-in only"
  exit 0
fi
. "$(dirname "$0")/lib.sh"
if [ -z "${TARVIK_PRIVATE_NET:-}" ]; then
  if command -v ip >/dev/null && command -v ss >/dev/null && command -v nsenter >/dev/null && unshare -n true 2>/dev/null; then
    trap - EXIT
    rm -rf "$T"
    exec unshare -n env TARVIK_PRIVATE_NET=1 bash "$0"
  fi
  note "skipped: no network namespaces here"
  exit 0
fi
ip link set lo up
ip link add tarvik0 type veth peer name tarvik1 || { note "skipped: no virtual network cable here"; exit 0; }
ip addr add 10.77.0.1/24 dev tarvik0
ip link set tarvik0 up

mkfifo "$T/control"
exec 9<>"$T/control"
wait_port_free
"${SIM[@]}" --plugin "$PLUGIN" <"$T/control" >"$T/sim.out" 2>"$T/sim.err" &
SIM_PID=$!
wait_port_open

# The station: reads everything it is sent, from its own namespace (it says
# when that exists, and waits for its end of the cable).
unshare -n bash -c 'touch "$1"; for _ in $(seq 1 100); do ip link show tarvik1 >/dev/null 2>&1 && break; sleep 0.05; done
  ip link set lo up; ip addr add 10.77.0.2/24 dev tarvik1; ip link set tarvik1 up; sleep 0.3
  exec 3<>/dev/tcp/10.77.0.1/49000 && exec cat <&3 >/dev/null' station "$T/station.ready" &
STATION_PID=$!
for _ in $(seq 1 100); do [ -f "$T/station.ready" ] && break; sleep 0.05; done
ip link set tarvik1 netns "$STATION_PID"
station_connected() { ss -tnH state established '( sport = :49000 )' | grep -q '10\.77\.0\.2:'; }
for _ in $(seq 1 100); do station_connected && break; sleep 0.1; done
station_connected || fail "the station could not connect"
sleep 1

# The cable is pulled at the station's end: our side still has its link, so
# the system goes on trying and learns only that the host is unreachable.
nsenter -t "$STATION_PID" -n ip link set tarvik1 down
started=$(date +%s)
named() { grep -q "Error - Ground station 10\.77\.0\.2:[0-9]* took no data for 10 s - Connection Closed" "$T/sim.out"; }
for _ in $(seq 1 600); do
  named && break
  sleep 0.1
done
took=$(( $(date +%s) - started ))
kill "$STATION_PID" 2>/dev/null || true
named || fail "the vanished station was not disconnected by name within $took s"
[ "$took" -ge 9 ] || fail "the vanished station was disconnected after $took s, before the limit of 10 s"
note "a station whose cable was pulled: disconnected by name after about $took s"

echo quit >&9
stop_sim 60
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
