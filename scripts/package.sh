#!/usr/bin/env bash
# Builds the release and writes dist/Tarvik-<version>.zip, laid out so that
# unzipping it into the simulator's Resources/plugins/ installs the plug-in:
#
#   SHA256SUMS                              checksums of every other file
#   Tarvik/README.txt                       for the user, CR LF line ends
#   Tarvik/64/win.xpl Tarvik/32/win.xpl Tarvik/64/lin.xpl
#   Tarvik-tools/windows/tarvik-listen.exe Tarvik-tools/windows/tarvik-config.exe
#   Tarvik-tools/linux/tarvik-listen Tarvik-tools/linux/tarvik-config
#   Tarvik-tools/wireshark/tarvik.lua
#
# The binaries are stripped Release builds. Two runs on the same commit give
# the same bytes: no build path goes into a binary (-ffile-prefix-map), no
# time stamp into a Windows binary (--no-insert-timestamp), and the zip's
# entries are sorted, carry fixed modes and the commit's time
# (SOURCE_DATE_EPOCH when set), and no extra attributes.
#
# Usage: scripts/package.sh [--build-dir DIR] [--out-dir DIR]
#   --build-dir  where the three builds go (default build/package)
#   --out-dir    where the zip goes (default dist)
# TARVIK_JOBS sets the build's parallel jobs. Installs missing packages first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=$root/build/package
out=$root/dist
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --out-dir) out=$(realpath -m "$2"); shift 2 ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
jobs=${TARVIK_JOBS:-$(nproc)}

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  :
else
  echo "package.sh: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
  exit 2
fi

# configure NAME [cmake args...]: a Release build with tests off, paths of
# the source and of the build folder mapped to fixed names.
configure() {
  local name=$1; shift
  local dir=$build/$name
  local map="-ffile-prefix-map=$root=tarvik -ffile-prefix-map=$dir=build"
  local link="-s"
  case $name in win*) link="$link -Wl,--no-insert-timestamp" ;; esac
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF -DTARVIK_BUILD_FUZZ=OFF \
    -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" \
    "$@" >"$build/$name.configure.log" 2>&1 || { cat "$build/$name.configure.log"; return 1; }
}

echo "=== package: build"
mkdir -p "$build"
configure linux
configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
ninja -C "$build/linux" -j"$jobs" tarvik_plugin tarvik-listen tarvik-config
ninja -C "$build/win64" -j"$jobs" tarvik_plugin tarvik-listen tarvik-config
ninja -C "$build/win32" -j"$jobs" tarvik_plugin

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/linux/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/linux/CMakeCache.txt" >&2; exit 1; }

# The Windows binaries may import system DLLs only, and the plug-ins the
# simulator's interface DLL besides.
system_dlls='kernel32|user32|advapi32|ws2_32|ole32|oleaut32|shell32|winmm|msvcrt'
check_imports() {  # FILE ALLOWED-REGEX
  local outside
  outside=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | grep -Eiv "^($2)\.dll$" || true)
  if [ -n "$outside" ]; then
    echo "package.sh: $1 imports DLLs that are not part of Windows: $outside" >&2
    exit 1
  fi
}
check_imports "$build/win64/Tarvik/64/win.xpl" "$system_dlls|xplm_64"
check_imports "$build/win32/Tarvik/32/win.xpl" "$system_dlls|xplm"
check_imports "$build/win64/bin/tarvik-listen.exe" "$system_dlls"
check_imports "$build/win64/bin/tarvik-config.exe" "$system_dlls"
# The Linux binaries may need the C library only, no newer than Ubuntu 22.04
# LTS has (glibc 2.35); libzip is loaded when an archive is read, if at all.
"$root/scripts/linux-portability.sh" "$build/linux/Tarvik/64/lin.xpl" "$build/linux/bin/tarvik-listen" \
  "$build/linux/bin/tarvik-config" || { echo "package.sh: the Linux binaries need more than users have" >&2; exit 1; }

echo "=== package: zip"
stage=$build/stage
rm -rf "$stage"
mkdir -p "$stage/Tarvik/64" "$stage/Tarvik/32" "$stage/Tarvik-tools/windows" "$stage/Tarvik-tools/linux" \
  "$stage/Tarvik-tools/wireshark"
cp "$build/win64/Tarvik/64/win.xpl" "$stage/Tarvik/64/win.xpl"
cp "$build/win32/Tarvik/32/win.xpl" "$stage/Tarvik/32/win.xpl"
cp "$build/linux/Tarvik/64/lin.xpl" "$stage/Tarvik/64/lin.xpl"
cp "$build/win64/bin/tarvik-listen.exe" "$build/win64/bin/tarvik-config.exe" "$stage/Tarvik-tools/windows/"
cp "$build/linux/bin/tarvik-listen" "$build/linux/bin/tarvik-config" "$stage/Tarvik-tools/linux/"
cp "$root/tools/wireshark/tarvik.lua" "$stage/Tarvik-tools/wireshark/tarvik.lua"
# Notepad-friendly: CR LF, whatever the checkout's line ends.
sed -e 's/\r$//' -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/packaging/README.txt" >"$stage/Tarvik/README.txt"

find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/Tarvik/64/lin.xpl" "$stage/Tarvik-tools/linux/tarvik-listen" "$stage/Tarvik-tools/linux/tarvik-config"
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | LC_ALL=C sort >"$build/files"
  # shellcheck disable=SC2046
  xargs -d '\n' sha256sum <"$build/files" >SHA256SUMS
  chmod 0644 SHA256SUMS
  { echo SHA256SUMS; cat "$build/files"; } | LC_ALL=C sort >"$build/entries"
  xargs -d '\n' touch -h -d "@$epoch" <"$build/entries"
  rm -f "$build/package.zip"
  # -X: no owner or extended time fields; -D: no folder entries; names in
  # the sorted order given.
  TZ=UTC0 zip -q -X -D -9 "$build/package.zip" -@ <"$build/entries"
)
mkdir -p "$out"
zipfile=$out/Tarvik-$version.zip
mv -f "$build/package.zip" "$zipfile"
echo "=== package: $zipfile ($(stat -c %s "$zipfile") bytes)"
echo "sha256 $(sha256sum "$zipfile" | cut -d' ' -f1)"
