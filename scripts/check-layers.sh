#!/usr/bin/env bash
# Checks the include graph against the layers the README draws. The README's
# "Layout" section opens with a drawing of the folders, the top layer first;
# every folder named on a line (a word ending in "/") is one layer, folders
# on one line are neighbours. A source file may include the headers of its
# own folder and of folders on lower lines, never those of its neighbours or
# of folders above it. Includes of anything else (the C and C++ libraries,
# generated headers) are not checked.
#
# Usage: scripts/check-layers.sh [ROOT]   (default: the checkout this script is in)
# Prints one line per include that runs against the order and exits 1 when
# there is any; prints a summary and exits 0 otherwise.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
readme=$root/README.md
[ -f "$readme" ] || { echo "check-layers: no README.md in $root" >&2; exit 2; }

# The drawing: the first fenced block after the "## Layout" heading. Each
# line that names folders gives "rank folder..." (rank 1 is the top).
layers=$(awk '
  /^## Layout/ { inLayout = 1; next }
  inLayout && /^## / { exit }
  inLayout && /^```/ { if (inBlock) exit; inBlock = 1; next }
  inBlock {
    line = ""
    for (i = 1; i <= NF; ++i) if ($i ~ /^[a-z][a-z_\/]*\/$/) line = line " " $i
    if (line != "") print ++rank line
  }' "$readme")
[ -n "$layers" ] || { echo "check-layers: README.md draws no layers under \"## Layout\"" >&2; exit 2; }

while read -r _ folders; do
  for f in $folders; do
    [ -d "$root/$f" ] || { echo "check-layers: README.md draws $f, which does not exist" >&2; exit 2; }
  done
done <<<"$layers"

# Every quoted include of the drawn folders, as "file:line:included path",
# judged in one pass: a folder is the longest drawn prefix of a path.
cd "$root"
# shellcheck disable=SC2046
{ grep -rnoE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' \
    $(awk '{ for (i = 2; i <= NF; ++i) print $i }' <<<"$layers") || true; } |
  awk -v layers="$layers" '
    BEGIN {
      n = split(layers, rows, "\n")
      for (r = 1; r <= n; ++r) {
        k = split(rows[r], words, " ")
        for (i = 2; i <= k; ++i) rank[words[i]] = words[1] + 0
      }
    }
    function folderOf(path,    best, f) {
      best = ""
      for (f in rank) if (index(path, f) == 1 && length(f) > length(best)) best = f
      return best
    }
    {
      file = $0; sub(/:.*/, "", file)
      line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
      included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
      from = folderOf(file); to = folderOf(included)
      ++checked
      if (to == "" || to == from) next
      if (rank[to] < rank[from]) {
        print file ":" line ": includes " included " (" to " is above " from ")"; ++bad
      } else if (rank[to] == rank[from]) {
        print file ":" line ": includes " included " (" to " is a neighbour of " from ")"; ++bad
      }
    }
    END {
      if (bad > 0) { print bad " include(s) against the layers of README.md"; exit 1 }
      print "layers: " checked " includes checked against README.md, none runs upward"
    }'
