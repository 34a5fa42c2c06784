#!/usr/bin/env bash
# The row keys the plug-in makes for the configuration name the machine
# ("<counter>-<time>@<host>-<process id>"). A key is the first word of its
# line, so a host name holding a blank or a tab must not reach a key as it
# is: the rest of the key would be read back as the row's first field. The
# test gives itself a host name of its own (a UTS namespace) with a blank, a
# tab and a field separator, and reads the configuration back after the
# first and after the second start. The Linux plug-in only: under Wine the
# host name comes from the Wine server, which may live outside the test's
# namespace.
if [ "$PLATFORM" != linux ]; then
  echo "-- skipped: the Linux plug-in only"
  exit 0
fi
. "$(dirname "$0")/lib.sh"
if [ -z "${TARVIK_OWN_HOST_NAME:-}" ]; then
  if unshare -u true 2>/dev/null; then
    trap - EXIT
    rm -rf "$T"
    exec unshare -u env TARVIK_OWN_HOST_NAME=1 bash "$0"
  fi
  note "skipped: no UTS namespaces here"
  exit 0
fi
printf 'field pc\tx|y' > /proc/sys/kernel/hostname
[ "$(uname -n)" = $'field pc\tx|y' ] || fail "could not give the test a host name of its own"
[ -x "$CONFIG_TOOL" ] || fail "tarvik-config is missing: build it in $NATIVE_DIR"

C=$WF/BrevXPlane.brevConfig
windows() {  # the analysis windows' names, as the configuration holds them
  "$CONFIG_TOOL" "$C" 'select AnalysisWindowName from AnalysisWindows' 2>"$T/q.err" | tr -d '\r' ||
    fail "tarvik-config failed: $(cat "$T/q.err")"
}

run_sim --no-scenario --seconds 0.2 --fast
[ "$SIM_RC" -eq 0 ] || fail "first start: tarvik-sim exited with $SIM_RC"
grep -q '@field_pc_x|y-' "$C" || fail "no row key names the host as field_pc_x|y: $(grep -m1 '@' "$C")"
grep -q $'@field[ \t]' "$C" && fail "a row key holds the host name's blank or tab: $(grep -m1 $'@field[ \t]' "$C")"
[ "$(windows)" = Window1 ] || fail "first start: the analysis window reads back as '$(windows)'"

run_sim --no-scenario --seconds 0.2 --fast
[ "$SIM_RC" -eq 0 ] || fail "second start: tarvik-sim exited with $SIM_RC"
grep -q 'Error' "$T/sim.out" && fail "second start: $(grep -m1 Error "$T/sim.out")"
[ "$(windows)" = Window1 ] || fail "second start: the analysis window reads back as '$(windows)'"
[ "$(grep -c '^   Table ' "$C")" -eq 63 ] || fail "second start: not 63 tables"
note "host name 'field pc<TAB>x|y' gives one-word row keys; the configuration reads back after two starts"
