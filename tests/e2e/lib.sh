# Shared helpers of the end-to-end tests: run the real plug-in binary inside
# tarvik-sim (natively, or under Wine for the Windows builds) on an ephemeral
# working folder, and talk to it over loopback.
#
# Needs: PLATFORM (linux|win64|win32), PLATFORM_DIR (that platform's build
# folder), NATIVE_DIR (the native build folder, for the Linux tools),
# ROOT (the source tree).
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

T=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-e2e.XXXXXX")
cleanup() {
  local rc=$?
  if [ -n "${SIM_PID:-}" ] && kill -0 "$SIM_PID" 2>/dev/null; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  if [ $rc -ne 0 ]; then
    for f in "$T"/*.out "$T"/*.err; do
      [ -f "$f" ] || continue
      echo "---- $(basename "$f") (last 40 lines)"; tail -n 40 "$f"
    done
  fi
  rm -rf "$T"
}
trap cleanup EXIT

LISTEN=$NATIVE_DIR/bin/tarvik-listen
CONFIG_TOOL=$NATIVE_DIR/bin/tarvik-config

case $PLATFORM in
  linux)
    SIM=("$PLATFORM_DIR/bin/tarvik-sim")
    PLUGIN=$PLATFORM_DIR/Tarvik/64/lin.xpl
    mkdir -p "$T/public/Documents"
    export PUBLIC=$T/public
    unset ALLUSERSPROFILE || true
    WF=$T/public/Documents/Brev/BrevXPlaneFiles
    ;;
  win64|win32)
    bits=${PLATFORM#win}
    export TARVIK_WINEPREFIX=$PLATFORM_DIR/wineprefix-e2e
    SIM=("$ROOT/cmake/wine-run" "$bits" "$PLATFORM_DIR/bin/tarvik-sim.exe")
    PLUGIN=$PLATFORM_DIR/Tarvik/$bits/win.xpl
    # Wine gives every program its own %PUBLIC%: C:\users\Public.
    "$ROOT/cmake/wine-run" "$bits" cmd /c exit 0 >/dev/null 2>&1 || true
    WF=$TARVIK_WINEPREFIX/drive_c/users/Public/Documents/Brev/BrevXPlaneFiles
    rm -rf "$TARVIK_WINEPREFIX/drive_c/users/Public/Documents/Brev"
    ;;
  *) fail "unknown platform $PLATFORM" ;;
esac
[ -f "$PLUGIN" ] || fail "plug-in binary $PLUGIN is missing (build the $PLATFORM configuration first)"

PORT=49000

# True while something listens on the plug-in's port.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

wait_port_free() {
  for _ in $(seq 1 300); do port_in_use || return 0; sleep 0.1; done
  fail "port $PORT stays in use"
}

wait_port_open() {
  for _ in $(seq 1 600); do
    port_in_use && return 0
    kill -0 "$SIM_PID" 2>/dev/null || fail "tarvik-sim ended before the plug-in listened"
    sleep 0.1
  done
  fail "the plug-in never listened on port $PORT"
}

# run_sim ARGS...: runs tarvik-sim with the plug-in in the foreground;
# output in $T/sim.out and $T/sim.err, exit status in SIM_RC.
run_sim() {
  wait_port_free
  set +e
  "${SIM[@]}" --plugin "$PLUGIN" "$@" >"$T/sim.out" 2>"$T/sim.err"
  SIM_RC=$?
  set -e
}

# start_sim ARGS...: the same in the background (SIM_PID); stop_sim waits.
start_sim() {
  wait_port_free
  "${SIM[@]}" --plugin "$PLUGIN" "$@" >"$T/sim.out" 2>"$T/sim.err" &
  SIM_PID=$!
}

stop_sim() {  # waits at most $1 seconds (default 60) for the run to end
  local limit=${1:-60}
  for _ in $(seq 1 $((limit * 10))); do
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$SIM_PID" 2>/dev/null; then
    kill "$SIM_PID"; wait "$SIM_PID" || true; SIM_PID=
    fail "tarvik-sim did not end within $limit s"
  fi
  set +e; wait "$SIM_PID"; SIM_RC=$?; set -e
  SIM_PID=
}

expect_in() {  # FILE TEXT
  grep -qF -- "$2" "$1" || fail "'$2' not found in $(basename "$1")"
}

expect_not_in() {  # FILE TEXT
  if grep -qF -- "$2" "$1"; then fail "'$2' unexpectedly in $(basename "$1")"; fi
}
