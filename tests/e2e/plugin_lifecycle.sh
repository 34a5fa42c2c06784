#!/usr/bin/env bash
# The plug-in loads, reports itself, creates its working folder, runs its
# flight loops and stops and unloads cleanly, once and many times over.
. "$(dirname "$0")/lib.sh"

run_sim --seconds 2 --fps 60
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
expect_in "$T/sim.out" "BREV Tarvik Plugin"
expect_in "$T/sim.out" "brev.datasources.tarvik"
expect_in "$T/sim.out" "This plugin sends flight sim data from X-Plane to BREV, v1.2"
[ -d "$WF" ] || fail "working folder $WF was not created"
expect_not_in "$T/sim.err" "fault"
note "single run: ok"

run_sim --cycles 5 --seconds 0.5
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim --cycles exited with $SIM_RC"
expect_not_in "$T/sim.err" "fault"
note "five load/stop/unload cycles: ok"
