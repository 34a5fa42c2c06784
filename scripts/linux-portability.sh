#!/usr/bin/env bash
# Checks that Linux binaries load on the systems simulator users run. The
# baseline is Ubuntu 22.04 LTS with glibc 2.35: the oldest LTS release still
# in wide use on simulator machines (and the static libgcc's unwinder needs
# _dl_find_object, new in 2.35, in any case). Each FILE may list as NEEDED
# only parts of the C library (libc, libm, libdl, libpthread, the loader)
# and may import no glibc symbol version above 2.35 (nor a private one).
#
# Usage: scripts/linux-portability.sh FILE...
# Prints one line per file; exits 1 when any file fails, naming what it needs.
set -euo pipefail
baseline=2.35
allowed='libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|ld-linux-x86-64\.so\.2'

[ $# -gt 0 ] || { echo "usage: linux-portability.sh FILE..." >&2; exit 2; }
rc=0
for file in "$@"; do
  if ! headers=$(objdump -p "$file" 2>&1) || ! symbols=$(objdump -T "$file" 2>&1); then
    echo "$file: not a binary objdump can read" >&2
    rc=1
    continue
  fi
  outside=$(awk '$1 == "NEEDED" { print $2 }' <<<"$headers" | grep -Evx "$allowed" | tr '\n' ' ' || true)
  newer=
  newest=
  for version in $(grep -oE 'GLIBC_[A-Z0-9.]+' <<<"$symbols" | sort -u -V); do
    number=${version#GLIBC_}
    if [[ ! $number =~ ^[0-9]+(\.[0-9]+)*$ ]] ||
       [ "$(printf '%s\n%s\n' "$number" "$baseline" | sort -V | tail -n 1)" != "$baseline" ]; then
      names=$(awk -v v="$version" '{ for (i = 1; i < NF; i++) { f = $i; gsub(/[()]/, "", f); if (f == v) { print $NF; break } } }' \
        <<<"$symbols" | sort -u | tr '\n' ' ')
      newer+="$version(${names% }) "
    else
      newest=$version
    fi
  done
  if [ -n "$outside" ] || [ -n "$newer" ]; then
    [ -z "$outside" ] || echo "$file: needs libraries outside the C library: ${outside% }" >&2
    [ -z "$newer" ] || echo "$file: needs glibc newer than $baseline: ${newer% }" >&2
    rc=1
  else
    echo "$file: C library only, up to ${newest:-no versioned symbol} (baseline GLIBC_$baseline)"
  fi
done
exit $rc
