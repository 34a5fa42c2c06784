#!/usr/bin/env bash
# The ground station's configuration file from end to end: the first start
# in an empty working folder writes the whole file; later starts change only
# the plug-in's own parameter rows (and keep the previous file as a backup);
# a removed variable loses its rows but keeps its chart; other groups' rows
# survive; user texts with quotes, separators and tabs arrive intact; a file
# that does not load is left alone; and the Windows plug-ins write the same
# bytes as the Linux plug-in apart from row keys.
. "$(dirname "$0")/lib.sh"

[ -x "$CONFIG_TOOL" ] || fail "tarvik-config is missing: build it in $NATIVE_DIR"

TAB=$(printf '\t')
write_varfile() {  # FILE LINES...
  local file=$1; shift
  printf '%s\r\n' 'XPlaneVariableName,Group,SubGroup,ShortName,LongName,Units' "$@" > "$file"
}
ALL_VARS=(
  'e2e/int,Flight,Pos,i,an int,count'
  "e2e/float,G,S,f,pilot's seat,ft|s"
  "e2e/double,G,S,d${TAB}x,a double,s"
  'e2e/missing,G,S,x,not published,-'
  'e2e/fa,G,S,fa,float array,m'
  'e2e/ia,G,S,ia,int array,-'
  'e2e/blob,G,S,b,bytes,-'
  'e2e/ifd,G,S,ifd,int float double,-'
)
cat > "$T/datarefs.txt" <<'DATAREFS'
e2e/int int 42
e2e/float float 1.5
e2e/double double 2.25
e2e/fa floatarray 1.5,2.5,3.5
e2e/ia intarray 7,8,9,-10
e2e/blob data "ABC"
e2e/ifd ifd 2.75
DATAREFS

C=$WF/BrevXPlane.brevConfig
start_once() {  # one short run of the plug-in; checks it went well
  run_sim --no-scenario --datarefs "$T/datarefs.txt" --seconds 0.2 --fast
  [ "$SIM_RC" -eq 0 ] || fail "tarvik-sim exited with $SIM_RC"
}
# Runs statements on a configuration file; rows on stdout without CRs.
q() {  # FILE STATEMENT...
  local file=$1; shift
  "$CONFIG_TOOL" "$file" "$@" 2>"$T/q.err" | tr -d '\r' || fail "tarvik-config failed on $*: $(cat "$T/q.err")"
}
rows() { q "$1" "select * from $2" | wc -l; }
expect_rows() {  # FILE TABLE N
  local n; n=$(rows "$1" "$2")
  [ "$n" -eq "$3" ] || fail "$2 has $n rows, expected $3"
}
# The file with the row keys (first word of a row line) replaced by K.
keyless() { sed -E 's/^( {9})[^ {}][^ ]*/\1K/' "$1"; }

mkdir -p "$WF"
write_varfile "$WF/XPlaneVarFile.csv" "${ALL_VARS[@]}"

# ---- First start: the whole configuration.
start_once
[ -f "$C" ] || fail "no configuration file after the first start"
cp "$C" "$T/first.cfg"
[ "$(head -n 1 "$C")" = $'Root VersionFivePointZero\r' ] || fail "root line: $(head -n 1 "$C" | od -c | head -2)"
[ "$(grep -c $'\r$' "$C")" -eq "$(wc -l < "$C")" ] || fail "not every line ends in CR LF"
[ "$(grep -c '^   Table ' "$C")" -eq 63 ] || fail "not 63 tables"
expect_rows "$C" Desktops 2
expect_rows "$C" Users 1
expect_rows "$C" AnalysisWindows 1
expect_rows "$C" DataDisplays 9
expect_rows "$C" StripChart 9
[ "$(q "$C" 'select * from Desktops')" = $'||XPlaneDemo||\nGroup|SubGroup|XPlaneDemo|Window1|' ] || fail "Desktops rows"
[ "$(q "$C" 'select * from Users')" = 'XPlaneCheckout||XPlaneDemo|||' ] || fail "Users row"
[ "$(q "$C" 'select * from AnalysisWindows')" = 'Window1|0.000000|0.000000|0.990000|0.930000|NOT classified|Normal|10|||' ] ||
  fail "AnalysisWindows row: $(q "$C" 'select * from AnalysisWindows')"
[ "$(q "$C" "select X from StripChart where Name = 'Stipchart9'")" = '1205.000000' ] || fail "chart 9 position"
# Eight variables: charts 1 to 8 show them (the unresolved one too), chart 9 none.
[ "$(q "$C" 'select DataDisplayName,Parameter from ParametersSavedInDisplays' | tr '\n' ' ')" = \
  'Stipchart1|int Stipchart2|float Stipchart3|double Stipchart4|missing Stipchart5|fa Stipchart6|ia Stipchart7|blob Stipchart8|ifd ' ] ||
  fail "chart parameters: $(q "$C" 'select DataDisplayName,Parameter from ParametersSavedInDisplays' | tr '\n' ' ')"
[ "$(q "$C" 'select * from ParameterDefaultsState')" = '_BrevManaged_||True|' ] || fail "ParameterDefaultsState"
cat > "$T/expected.rows" <<'ROWS'
_BrevManaged_|int|int|Flight|i|an int|count|Tpp|
_BrevManaged_|float|float|G|f|pilot's seat|ft_s|Tpp|
_BrevManaged_|double|double|G|d x|a double|s|Tpp|
_BrevManaged_|fa|blob|G|fa|float array|m|Tpp|
_BrevManaged_|fa[1]|float|G|fa|float array|m|Derived|DECOM(fa,0,4,0,31,1,FALSE,FALSE)
_BrevManaged_|fa[2]|float|G|fa|float array|m|Derived|DECOM(fa,4,4,0,31,1,FALSE,FALSE)
_BrevManaged_|fa[3]|float|G|fa|float array|m|Derived|DECOM(fa,8,4,0,31,1,FALSE,FALSE)
_BrevManaged_|ia|blob|G|ia|int array|-|Tpp|
_BrevManaged_|ia[1]|int|G|ia|int array|-|Derived|DECOM(ia,0,4,0,31,0,FALSE,FALSE)
_BrevManaged_|ia[2]|int|G|ia|int array|-|Derived|DECOM(ia,4,4,0,31,0,FALSE,FALSE)
_BrevManaged_|ia[3]|int|G|ia|int array|-|Derived|DECOM(ia,8,4,0,31,0,FALSE,FALSE)
_BrevManaged_|ia[4]|int|G|ia|int array|-|Derived|DECOM(ia,12,4,0,31,0,FALSE,FALSE)
_BrevManaged_|blob|blob|G|b|bytes|-|Tpp|
_BrevManaged_|ifd|double|G|ifd|int float double|-|Tpp|
ROWS
PD='select ParameterDefaults,Parameter,ParamType,ParamGroup,ShortName,LongName,Units,DataSourceType,DataSourceArguement from ParameterDefaults'
q "$C" "$PD" > "$T/got.rows"
diff "$T/expected.rows" "$T/got.rows" >&2 || fail "parameter rows differ"
# Every row keeps the 69 fields of its table.
q "$C" 'select * from ParameterDefaults' | awk -F'|' 'NF != 69 { bad = 1 } END { exit bad }' || fail "a ParameterDefaults row lost its shape"
[ ! -e "$C.bak" ] || fail "a backup after the first start"
expect_in "$T/sim.out" "Created Configuration File: "
expect_in "$T/sim.out" "Updated Configuration File: "
expect_in "$T/sim.out" "(14 parameter rows, "
expect_in "$T/sim.out" "Variable e2e/float: '|' and control characters"
expect_in "$T/sim.out" "Variable e2e/double: '|' and control characters"
expect_not_in "$T/sim.out" "Variable e2e/int:"
note "first start: 63 tables, the layout, 14 parameter rows, user texts intact"

# ---- Second start with the same variables: only the managed rows' keys change.
start_once
cp "$C" "$T/second.cfg"
expect_not_in "$T/sim.out" "Created Configuration File: "
cmp -s "$T/first.cfg" "$T/second.cfg" && fail "the second start wrote nothing new"
diff <(keyless "$T/first.cfg") <(keyless "$T/second.cfg") >&2 || fail "the second start changed more than row keys"
for t in Desktops Users AnalysisWindows DataDisplays StripChart ParametersSavedInDisplays ParameterDefaultsState; do
  [ "$(q "$T/first.cfg" "select System.RowNumber from $t")" = "$(q "$C" "select System.RowNumber from $t")" ] ||
    fail "the keys of $t changed"
done
q "$T/first.cfg" 'select System.RowNumber from ParameterDefaults' | sort > "$T/keys1"
q "$C" 'select System.RowNumber from ParameterDefaults' | sort > "$T/keys2"
[ -z "$(comm -12 "$T/keys1" "$T/keys2")" ] || fail "managed rows kept their keys"
cmp "$C.bak" "$T/first.cfg" || fail "the backup is not the previous file"
[ "$(rows "$C.bak" ParameterDefaults)" -eq 14 ] || fail "the backup does not load as the previous file"
note "second start: only the managed rows' keys changed; the previous file is the backup"

# ---- The operator's rows survive; the older managed group goes; a removed
# variable loses its rows and keeps its chart.
"$CONFIG_TOOL" --save "$C" \
  "update ParameterDefaults set ParameterDefaults = 'Operator', Parameter = 'mine', Units = 'it''s mine' where 0" \
  "update ParameterDefaults set ParameterDefaults = 'xPlaneTpp', Parameter = 'old' where 0" \
  "update Users set User = 'Second' where User = 'Second'" >/dev/null 2>"$T/q.err" || fail "tarvik-config --save: $(cat "$T/q.err")"
write_varfile "$WF/XPlaneVarFile.csv" "${ALL_VARS[@]:1}"
start_once
cp "$C" "$T/third.cfg"
[ "$(q "$C" "select Parameter from ParameterDefaults where Parameter = 'int'")" = '' ] || fail "the removed variable kept its row"
[ "$(q "$C" "select Parameter from ParametersSavedInDisplays where DataDisplayName = 'Stipchart1'")" = 'int' ] ||
  fail "the removed variable's chart changed"
[ "$(q "$C" "select Parameter,Units from ParameterDefaults where ParameterDefaults = 'Operator'")" = "mine|it's mine" ] ||
  fail "the operator's row did not survive"
[ "$(q "$C" "select Parameter from ParameterDefaults where ParameterDefaults = 'xPlaneTpp'")" = '' ] || fail "older group kept"
[ "$(q "$C" 'select User from Users' | tr '\n' ' ')" = 'XPlaneCheckout Second ' ] || fail "Users changed"
start_once
[ "$(q "$C" "select Parameter from ParameterDefaults where ParameterDefaults = 'Operator'")" = 'mine' ] ||
  fail "the operator's row did not survive a second start"
[ "$(rows "$C" ParameterDefaults)" -eq 14 ] || fail "not 13 managed rows and the operator's"
note "removed variable: rows gone, chart kept; other groups survive every start"

# ---- Byte data: one blob row, no element rows.
[ "$(q "$C" "select ParamType,DataSourceType from ParameterDefaults where Parameter = 'blob'")" = 'blob|Tpp' ] || fail "byte data row"
q "$C" 'select Parameter from ParameterDefaults' | grep -q '^blob\[' && fail "byte data got element rows"
note "byte data: one blob row"

# ---- A file that does not load is left exactly as it is.
printf 'Not a configuration\r\n{\r\n' > "$C"
cp "$C" "$T/damaged.cfg"
cp "$C.bak" "$T/bak.before"
start_once
cmp "$C" "$T/damaged.cfg" || fail "a file that does not load was changed"
cmp "$C.bak" "$T/bak.before" || fail "the backup changed although nothing was saved"
expect_in "$T/sim.out" "could not be loaded: it was left unchanged"
expect_in "$T/sim.out" "BrevXPlane.brevConfig"
note "a damaged file is left alone and the log says so"

# ---- The Windows plug-ins write what the Linux plug-in writes (row keys aside).
if [ "$PLATFORM" != linux ]; then
  NATIVE_SIM=$NATIVE_DIR/bin/tarvik-sim
  NATIVE_PLUGIN=$NATIVE_DIR/Tarvik/64/lin.xpl
  [ -f "$NATIVE_PLUGIN" ] || fail "the Linux plug-in $NATIVE_PLUGIN is missing"
  NWF=$T/native/Documents/Brev/BrevXPlaneFiles
  mkdir -p "$NWF"
  write_varfile "$NWF/XPlaneVarFile.csv" "${ALL_VARS[@]}"
  wait_port_free
  PUBLIC=$T/native "$NATIVE_SIM" --plugin "$NATIVE_PLUGIN" --no-scenario --datarefs "$T/datarefs.txt" \
    --seconds 0.2 --fast >"$T/native.out" 2>"$T/native.err" || fail "the Linux plug-in's run failed"
  cmp <(keyless "$NWF/BrevXPlane.brevConfig") <(keyless "$T/first.cfg") ||
    fail "the $PLATFORM plug-in wrote other bytes than the Linux plug-in"
  note "the $PLATFORM plug-in writes the Linux plug-in's bytes, row keys aside"
fi
echo "PASS configuration ($PLATFORM)"
