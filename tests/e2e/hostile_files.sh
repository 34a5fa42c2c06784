#!/usr/bin/env bash
# What a careless or hostile user can put in the working folder, against the
# real plug-in: a link at the parameter file's name is replaced, not written
# through; a link that leads nowhere at the variable file's name is replaced
# by the default file, not followed; a FIFO, a link to an endless device or
# a folder at the variable file's name is refused with a log line naming the
# file, and the parameter file and the configuration are left as they are;
# lone CR line ends are read as line ends; a damaged configuration (stray
# closing braces) and its backup survive every start, and tarvik-config
# reads it with a warning but refuses to save it. Links and FIFOs only where
# the platform has them (Linux, and Unix links under Wine).
. "$(dirname "$0")/lib.sh"

[ -x "$CONFIG_TOOL" ] || fail "tarvik-config is missing: build it in $NATIVE_DIR"

PRN=$WF/BrevXPlane.prn
VARS=$WF/XPlaneVarFile.csv
C=$WF/BrevXPlane.brevConfig
LOG_PREFIX='BREV Tarvik Plugin: '

# One short run of the plug-in, bounded in time: a start-up that hangs
# (on a FIFO, say) fails the test instead of holding it.
start_once() {
  start_sim --seconds 0.2 --fast
  stop_sim 60
  [ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
}
write_varfile() {  # LINE ENDING, LINES...
  local eol=$1; shift
  printf "%s$eol" 'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' "$@" > "$VARS"
}
snapshot() { for f in "$PRN" "$C" "$C.bak"; do cp "$f" "$T/$(basename "$f").before"; done; }
expect_unchanged() {  # WHY
  for f in "$PRN" "$C" "$C.bak"; do
    cmp -s "$f" "$T/$(basename "$f").before" || fail "$(basename "$f") changed: $1"
  done
}

mkdir -p "$WF"
write_varfile '\r\n' 'sim/flightmodel/position/latitude,G,S,lat,latitude,deg' \
  'sim/flightmodel/position/longitude,G,S,lon,longitude,deg'
start_once
start_once  # a backup exists from here on
[ -f "$C.bak" ] || fail "no backup after the second start"
grep -q '^3 latitude ' "$PRN" || fail "the parameter file lacks the first variable"
note "two good starts"

# ---- A folder at the variable file's name: refused, named in the log; the
# files built from the variables stay as they are.
snapshot
mv "$VARS" "$T/vars.csv"
mkdir "$VARS"
start_once
expect_in "$T/sim.out" "${LOG_PREFIX}Error - Reading Variable File "
expect_in "$T/sim.out" "XPlaneVarFile.csv: it is a folder"
expect_in "$T/sim.out" "the parameter file and the configuration file were left as they are"
expect_unchanged "a folder at the variable file's name"
[ -d "$VARS" ] || fail "the folder at the variable file's name was replaced"
rmdir "$VARS"
note "a folder at the variable file's name: refused, files left as they are"

if [ "$PLATFORM" = linux ]; then
  # ---- A FIFO, and a link to an endless device: start-up neither waits
  # nor reads without end.
  mkfifo "$VARS"
  start_once
  expect_in "$T/sim.out" "XPlaneVarFile.csv: it is not a regular file"
  expect_unchanged "a FIFO at the variable file's name"
  rm "$VARS"
  ln -s /dev/zero "$VARS"
  start_once
  expect_in "$T/sim.out" "XPlaneVarFile.csv: it is not a regular file"
  expect_unchanged "a link to /dev/zero at the variable file's name"
  rm "$VARS"
  note "a FIFO or a link to /dev/zero at the variable file's name: refused at once"
fi

# ---- Links at the names the plug-in writes (Unix links: Linux, and the
# Wine prefix's drive, where they are what a Windows program meets).
printf 'precious' > "$T/victim"
rm -f "$PRN"
ln -s "$T/victim" "$PRN"
ln -s "$T/created-by-the-plugin" "$VARS"
start_once
[ "$(cat "$T/victim")" = precious ] || fail "the link at BrevXPlane.prn was written through"
[ ! -L "$PRN" ] || fail "the link at BrevXPlane.prn is still there"
grep -q '^1 CurrentTimeHigh ' "$PRN" || fail "no parameter file in place of the link"
[ ! -e "$T/created-by-the-plugin" ] || fail "the dangling link at the variable file's name was followed"
[ ! -L "$VARS" ] && [ -f "$VARS" ] || fail "the dangling link at the variable file's name was not replaced"
grep -q 'sim/flightmodel/position/latitude, Flight Model' "$VARS" || fail "the default variable file was not written"
note "links at BrevXPlane.prn and XPlaneVarFile.csv: replaced, never followed"

# ---- Lone CR line ends are line ends.
write_varfile '\r' 'sim/flightmodel/position/latitude,G,S,lat,latitude,deg' \
  'sim/flightmodel/position/longitude,G,S,lon,longitude,deg'
start_once
grep -q '^3 latitude ' "$PRN" && grep -q '^4 longitude ' "$PRN" || fail "lone CR line ends were not read as line ends"
note "lone CR line ends read as line ends"

# ---- A damaged configuration: two stray closing braces a third of the way
# in, after the end of a table's block.
lines=$(wc -l < "$C")
at=$(awk -v third=$((lines / 3)) 'NR > third && /^   }\r$/ { print NR; exit }' "$C")
[ -n "$at" ] || fail "no table end found after line $((lines / 3))"
{ head -n "$at" "$C"; printf '}\r\n}\r\n'; tail -n +"$((at + 1))" "$C"; } > "$T/damaged"
cp "$T/damaged" "$C"
snapshot
for run in 1 2; do
  start_once
  expect_in "$T/sim.out" "${LOG_PREFIX}Error - Configuration File "
  expect_in "$T/sim.out" "BrevXPlane.brevConfig is damaged at line $((at + 2)) (a \"}\" that closes no block"
  expect_unchanged "start $run with a damaged configuration"
done
# Read-only use still works, with the warning; saving is refused.
set +e
first_table=$(sed -n 's/^   Table \([^ \r]*\).*/\1/p' "$C" | head -n 1)
"$CONFIG_TOOL" "$C" "select * from $first_table" > "$T/q.out" 2> "$T/q.err"; rc_select=$?
"$CONFIG_TOOL" --save "$C" "update Users set User = 'x' where User = 'x'" > /dev/null 2> "$T/save.err"; rc_save=$?
set -e
[ "$rc_select" -eq 0 ] || fail "a select on the damaged file failed ($rc_select): $(cat "$T/q.err")"
expect_in "$T/q.err" "is damaged at line $((at + 2))"
[ "$rc_save" -eq 2 ] || fail "tarvik-config --save on the damaged file exited with $rc_save"
expect_in "$T/save.err" "it is not saved"
expect_unchanged "tarvik-config --save on the damaged file"
note "a damaged configuration and its backup survive two starts and a --save"
echo "PASS hostile_files ($PLATFORM)"
