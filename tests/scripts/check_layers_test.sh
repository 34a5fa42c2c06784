#!/usr/bin/env bash
# scripts/check-layers.sh on a copy of the tree: the copy passes as it is,
# and fails, naming the file and the line, once an include that runs upward
# or sideways is planted in it.
# Usage: check_layers_test.sh ROOT
set -euo pipefail
root=$1
T=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-layers.XXXXXX")
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The sources of every folder, and the README that draws the layers.
(cd "$root" && find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name README.md \) \
   -print | tar -cf - -T -) | tar -C "$T" -xf -
"$root/scripts/check-layers.sh" "$T" >"$T/clean.out" || { cat "$T/clean.out"; fail "the copy does not pass"; }

plant() {  # file, include: prints the checker's output, fails unless it refuses
  local file=$1 include=$2
  cp "$T/$file" "$T/$file.orig"
  printf '#include "%s"\n' "$include" >>"$T/$file"
  if "$root/scripts/check-layers.sh" "$T" >"$T/planted.out"; then
    cat "$T/planted.out"; fail "an include of $include in $file passed"
  fi
  grep -q "^$file:[0-9]*: includes $include " "$T/planted.out" || { cat "$T/planted.out"; fail "$file not named"; }
  mv "$T/$file.orig" "$T/$file"
}
plant catalogue/prn_file.cpp plugin/shell_state.h            # upward
plant platform/files.cpp templatelib/core/tstring.h          # upward, from the bottom
plant stream/server.cpp configgen/generate_configuration.h   # sideways
plant templatelib/store/zball.cpp status/status_sink.h       # sideways, between the two columns
"$root/scripts/check-layers.sh" "$T" >/dev/null || fail "the copy no longer passes with the plants removed"
echo "check-layers: passes the tree, refuses every planted include"
