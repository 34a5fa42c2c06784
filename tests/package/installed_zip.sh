#!/usr/bin/env bash
# The release as a user gets it: the zip unpacked into a fresh
# X-Plane/Resources/plugins/ folder must hold exactly the files it should,
# match its checksums, carry one version (the zip's name, every program's
# --version, the plug-ins' start-up line), and work from there:
#   - tarvik-sim loads the Linux plug-in from the tree, and the Windows
#     receiver from the zip (Tarvik-tools/windows/tarvik-listen.exe, under
#     Wine) checks its stream against the parameter definition file; both
#     table tools of the zip read the configuration file it wrote;
#   - tarvik-sim under Wine loads each Windows plug-in from the tree, and the
#     Linux receiver from the zip checks its stream;
#   - the Linux binaries of the zip need nothing but the C library of Ubuntu
#     22.04 (scripts/linux-portability.sh), a check that refuses binaries
#     needing another library or a newer glibc.
#
# Usage: installed_zip.sh ZIP
# Needs: NATIVE_DIR, WIN64_DIR, WIN32_DIR (folders with bin/tarvik-sim and
# bin/tarvik-sim.exe beside their interface libraries), TARVIK_WINE64_PREFIX
# and TARVIK_WINE32_PREFIX (prepared Wine prefixes).
set -euo pipefail
zip=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$root/cmake/wine-run
PORT=49000

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

T=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-package.XXXXXX")
SIM_PID=
cleanup() {
  local rc=$?
  exec 7>&- 2>/dev/null || true
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then kill "$SIM_PID" 2>/dev/null || true; fi
  if [ $rc -ne 0 ]; then
    for f in "$T"/*.out "$T"/*.err; do
      [ -f "$f" ] || continue
      echo "---- $(basename "$f") (last 30 lines)"; tail -n 30 "$f"
    done
  fi
  rm -rf "$T"
}
trap cleanup EXIT

name=$(basename "$zip")
version=${name#Tarvik-}
version=${version%.zip}
[ "$name" = "Tarvik-$version.zip" ] && [ -n "$version" ] || fail "the zip's name $name is not Tarvik-<version>.zip"

plugins=$T/X-Plane/Resources/plugins
mkdir -p "$plugins"
unzip -q "$zip" -d "$plugins"

# Exactly these files, no folder entries, in sorted order.
expected='SHA256SUMS
Tarvik-tools/linux/tarvik-config
Tarvik-tools/linux/tarvik-listen
Tarvik-tools/windows/tarvik-config.exe
Tarvik-tools/windows/tarvik-listen.exe
Tarvik-tools/wireshark/tarvik.lua
Tarvik/32/win.xpl
Tarvik/64/lin.xpl
Tarvik/64/win.xpl
Tarvik/README.txt'
[ "$(unzip -Z1 "$zip")" = "$expected" ] || fail "the zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
note "layout: $(echo "$expected" | wc -l) files"

(cd "$plugins" && sha256sum --check --strict --quiet SHA256SUMS) || fail "checksums do not match"
[ "$(sed 's/^[0-9a-f]\{64\}  //' "$plugins/SHA256SUMS")" = "$(echo "$expected" | grep -vx SHA256SUMS)" ] \
  || fail "SHA256SUMS does not cover every other file"
note "checksums verified"

readme=$plugins/Tarvik/README.txt
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] && [ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" = '\r\n' ] \
  || fail "README.txt has lines without CR LF"
grep -q "^Tarvik $version"$'\r$' "$readme" || fail "README.txt does not name version $version"
note "README.txt: CR LF line ends"

portability=$root/scripts/linux-portability.sh
"$portability" "$plugins/Tarvik/64/lin.xpl" "$plugins/Tarvik-tools/linux/tarvik-listen" \
  "$plugins/Tarvik-tools/linux/tarvik-config" >"$T/portability.out" 2>&1 \
  || { cat "$T/portability.out"; fail "the zip's Linux binaries need more than the C library of glibc 2.35"; }
# The check itself: a program needing libzip, one needing glibc 2.36.
printf '#include <zip.h>\nint main(void) { return zip_libzip_version()[0]; }\n' >"$T/needs_zip.c"
printf '#include <stdlib.h>\nint main(void) { return (int)arc4random(); }\n' >"$T/needs_236.c"
cc -o "$T/needs_zip" "$T/needs_zip.c" -lzip
cc -o "$T/needs_236" "$T/needs_236.c"
"$portability" "$T/needs_zip" >"$T/portability.out" 2>&1 && fail "the portability check passed a program needing libzip"
grep -q 'outside the C library: libzip\.so' "$T/portability.out" || fail "the check did not name libzip: $(cat "$T/portability.out")"
"$portability" "$T/needs_236" >"$T/portability.out" 2>&1 && fail "the portability check passed a program needing glibc 2.36"
grep -qF 'GLIBC_2.36(arc4random)' "$T/portability.out" || fail "the check did not name arc4random: $(cat "$T/portability.out")"
note "Linux binaries: C library only, glibc 2.35 at most (and the check refuses libzip and glibc 2.36)"

for tool in tarvik-listen tarvik-config; do
  got=$("$plugins/Tarvik-tools/linux/$tool" --version)
  [ "$got" = "$tool $version" ] || fail "linux $tool --version says '$got'"
  got=$(TARVIK_WINEPREFIX=$TARVIK_WINE64_PREFIX "$wine_run" 64 "$plugins/Tarvik-tools/windows/$tool.exe" --version | tr -d '\r')
  [ "$got" = "$tool $version" ] || fail "windows $tool.exe --version says '$got'"
done
got=$("$NATIVE_DIR/bin/tarvik-sim" --version)
[ "$got" = "tarvik-sim $version" ] || fail "tarvik-sim --version says '$got'"
note "version $version in the zip's name and every program's --version"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

# start_sim COMMAND...: tarvik-sim with the plug-in, stopped by stop_sim
# through its standard input; returns once the plug-in listens.
start_sim() {
  for _ in $(seq 1 300); do port_in_use || break; sleep 0.1; done
  port_in_use && fail "port $PORT stays in use"
  rm -f "$T/stdin"
  mkfifo "$T/stdin"
  "$@" <"$T/stdin" >"$T/sim.out" 2>"$T/sim.err" &
  SIM_PID=$!
  exec 7>"$T/stdin"
  for _ in $(seq 1 600); do
    grep -qF 'Ready for BREV Server Connection' "$T/sim.out" && return 0
    kill -0 "$SIM_PID" 2>/dev/null || fail "tarvik-sim ended before the plug-in listened"
    sleep 0.1
  done
  fail "the plug-in never said it was ready"
}

stop_sim() {
  echo quit >&7
  exec 7>&-
  for _ in $(seq 1 600); do
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$SIM_PID" 2>/dev/null && fail "tarvik-sim did not stop"
  local rc=0
  wait "$SIM_PID" || rc=$?
  SIM_PID=
  [ "$rc" -eq 0 ] || fail "tarvik-sim exited with $rc"
  # The release's line comes after the lines of the start-up steps.
  local ready versioned
  ready=$(grep -nF 'BREV Tarvik Plugin: Ready for BREV Server Connection' "$T/sim.out" | head -n 1 | cut -d: -f1)
  versioned=$(grep -nF "BREV Tarvik Plugin: Tarvik $version" "$T/sim.out" | head -n 1 | cut -d: -f1)
  [ -n "$versioned" ] || fail "no 'Tarvik $version' line in the simulator's log"
  [ "$versioned" -gt "$ready" ] || fail "the version line comes before the start-up lines"
}

# The Linux plug-in from the tree; the Windows receiver from the zip.
mkdir -p "$T/public/Documents"
export PUBLIC=$T/public
unset ALLUSERSPROFILE || true
wf=$T/public/Documents/Brev/BrevXPlaneFiles
start_sim "$NATIVE_DIR/bin/tarvik-sim" --plugin "$plugins/Tarvik/64/lin.xpl"
TARVIK_WINEPREFIX=$TARVIK_WINE64_PREFIX "$wine_run" 64 "$plugins/Tarvik-tools/windows/tarvik-listen.exe" \
  --prn "$wf/BrevXPlane.prn" --frames 50 --json >"$T/listen.out" 2>"$T/listen.err" \
  || fail "tarvik-listen.exe found the Linux plug-in's stream invalid"
tr -d '\r' <"$T/listen.out" >"$T/listen.json"
[ "$(wc -l <"$T/listen.json")" -eq 50 ] || fail "tarvik-listen.exe printed $(wc -l <"$T/listen.json") frames, not 50"
head -n 1 "$T/listen.json" | grep -q '^{"seq":1,' || fail "the first frame is not number 1"
for name in $(awk '$1 > 2 { print $2 }' "$wf/BrevXPlane.prn" | tr -d '\r'); do
  grep -q "\"$name\":" "$T/listen.json" || fail "no value of $name in the received frames"
done
note "Linux plug-in loaded from the tree; tarvik-listen.exe under Wine checked 50 frames"

for tool in linux/tarvik-config windows/tarvik-config.exe; do
  if [ "${tool%%/*}" = windows ]; then
    run=(env TARVIK_WINEPREFIX="$TARVIK_WINE64_PREFIX" "$wine_run" 64 "$plugins/Tarvik-tools/$tool")
  else
    run=("$plugins/Tarvik-tools/$tool")
  fi
  "${run[@]}" "$wf/BrevXPlane.brevConfig" "select * from Desktops" >"$T/config.out" 2>"$T/config.err" \
    || fail "$tool cannot read the configuration file"
  [ -s "$T/config.out" ] || fail "$tool finds no desktop in the configuration file"
done
stop_sim
note "the zip's tarvik-config (Linux and Windows) read the configuration file; 'Tarvik $version' in the log"

# Each Windows plug-in from the tree under Wine; the Linux receiver from the zip.
for bits in 64 32; do
  case $bits in
    64) prefix=$TARVIK_WINE64_PREFIX sim_dir=$WIN64_DIR ;;
    32) prefix=$TARVIK_WINE32_PREFIX sim_dir=$WIN32_DIR ;;
  esac
  wf=$prefix/drive_c/users/Public/Documents/Brev/BrevXPlaneFiles
  rm -rf "$prefix/drive_c/users/Public/Documents/Brev"
  start_sim env TARVIK_WINEPREFIX="$prefix" "$wine_run" "$bits" "$sim_dir/bin/tarvik-sim.exe" \
    --plugin "$plugins/Tarvik/$bits/win.xpl"
  "$plugins/Tarvik-tools/linux/tarvik-listen" --prn "$wf/BrevXPlane.prn" --frames 20 --quiet --stats \
    2>"$T/listen.err" || fail "tarvik-listen found the $bits-bit Windows plug-in's stream invalid"
  grep -q 'frames 20,' "$T/listen.err" || fail "tarvik-listen did not receive 20 frames"
  stop_sim
  note "Windows $bits-bit plug-in loaded from the tree under Wine; the zip's tarvik-listen checked 20 frames"
done
