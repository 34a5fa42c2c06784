#!/usr/bin/env bash
# Loading, starting, stopping and unloading the plug-in over and over leaves
# nothing behind: the simulator's memory after 220 cycles is what it was after
# 20 (the first cycles fill the process's own caches). A plug-in that kept
# 70 kB per load would add some 14 MB.
. "$(dirname "$0")/lib.sh"

if grep -q '^TARVIK_SANITIZE:STRING=.\+' "$PLATFORM_DIR/CMakeCache.txt" 2>/dev/null; then
  # The sanitizers hold freed memory back on purpose; they check leaks themselves.
  note "skipped in a sanitizer build"
  exit 0
fi

# Growth allowed over 200 cycles: the system's own bookkeeping of a library
# loaded again (Wine's loader keeps about 2 to 4 kB per load).
LIMIT_KB=2048

run_sim --cycles 220 --seconds 0 --fast --memory-report
[ "$SIM_RC" -eq 0 ] || fail "tarvik-sim --cycles 220 exited with $SIM_RC"
memory_at() { tr -d '\r' <"$T/sim.out" | sed -n "s/^tarvik-sim: memory after cycle $1: \([0-9]*\) kB$/\1/p"; }
at20=$(memory_at 20)
at220=$(memory_at 220)
[ -n "$at20" ] && [ -n "$at220" ] || fail "no memory figures in the simulator's output"
[ "$at20" -gt 0 ] || fail "the simulator cannot tell its memory"
growth=$((at220 - at20))
note "memory after 20 cycles: $at20 kB, after 220: $at220 kB (growth $growth kB)"
[ "$growth" -le "$LIMIT_KB" ] || fail "memory grew by $growth kB over 200 load cycles (limit $LIMIT_KB kB)"
