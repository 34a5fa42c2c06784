#!/usr/bin/env bash
# Builds every configuration and runs every test:
#   native (Linux plug-in, tools, unit and end-to-end tests),
#   Windows 64-bit and 32-bit (cross-built, unit tests and the plug-ins'
#   end-to-end tests under Wine), AddressSanitizer+UBSan, ThreadSanitizer,
# the release package (built twice and compared, then installed into a
# fresh simulator folder and run from there: scripts/package.sh,
# tests/package/), and a short run of every fuzz target (clang, libFuzzer,
# ASan) over its committed inputs. Installs missing Debian packages first
# and checks the include graph against the README's layers
# (scripts/check-layers.sh) before anything is built.
# Usage: scripts/test.sh [CONFIG...] where CONFIG is any of:
#   win64 win32 native package asan tsan fuzz (default: all, in this order).
# TARVIK_FUZZ_SECONDS sets the time of each fuzz target (default 15).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

# No include runs against the layers the README draws (a fraction of a second).
echo "=== layers"
"$root/scripts/check-layers.sh" || { echo "FAILED: layers"; exit 1; }

configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(win64 win32 native package asan tsan fuzz)
jobs=${TARVIK_JOBS:-$(nproc)}
build=${TARVIK_BUILD_DIR:-$root/build}
failed=()

configure() {  # name, extra cmake args...
  local name=$1; shift
  cmake -S "$root" -B "$build/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$build/$name.configure.log" 2>&1 \
    || { cat "$build/$name.configure.log"; return 1; }
}

run_config() {
  local name=$1
  echo "=== $name: build"
  mkdir -p "$build"
  case $name in
    native) configure native -DTARVIK_E2E_WIN64_DIR="$build/win64" -DTARVIK_E2E_WIN32_DIR="$build/win32" ;;
    win64)  configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" ;;
    win32)  configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" ;;
    asan)   configure asan -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=address ;;
    tsan)   configure tsan -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=thread ;;
    fuzz)   configure fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARVIK_SANITIZE=address \
              -DTARVIK_BUILD_FUZZ=ON -DTARVIK_BUILD_TESTS=OFF
            run_fuzz; return ;;
    package) run_package; return ;;
    *) echo "unknown configuration $name"; return 2 ;;
  esac
  ninja -C "$build/$name" -j"$jobs" all
  echo "=== $name: test"
  case $name in
    win64) prepare_wine 64 "$build/wineprefix-64" ;;
    win32) prepare_wine 32 "$build/wineprefix-32" ;;
  esac
  local env=()
  case $name in
    win64) env=(TARVIK_WINEPREFIX="$build/wineprefix-64") ;;
    win32) env=(TARVIK_WINEPREFIX="$build/wineprefix-32") ;;
    asan)  env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1) ;;
    tsan)  env=(TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1) ;;
  esac
  env "${env[@]}" TARVIK_WINE64_PREFIX="$build/wineprefix-64" TARVIK_WINE32_PREFIX="$build/wineprefix-32" \
    ctest --test-dir "$build/$name" --output-on-failure -j"$jobs"
}

# Creates the Wine prefix once, before tests start Wine in parallel: two
# programs starting at once on a new prefix race to set it up.
prepare_wine() {  # bits, prefix
  TARVIK_WINEPREFIX=$2 "$root/cmake/wine-run" "$1" wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX=$2 wineserver -w 2>/dev/null || true
}

# Builds the release package twice, in two folders, and requires the same
# bytes; then installs it and runs it (tests/package/installed_zip.sh). The
# second build compiles everything afresh, without a compiler cache, so that
# a build path or a time stamp in a binary would show. tarvik-sim comes from
# the native and Windows test builds when they are there, else from the
# package's own build folders.
run_package() {
  local dir=$build/package start
  start=$(date +%s)
  rm -rf "$dir/first/dist" "$dir/second"
  "$root/scripts/package.sh" --build-dir "$dir/first" --out-dir "$dir/first/dist" || return 1
  echo "=== package: first run took $(( $(date +%s) - start )) s"
  start=$(date +%s)
  CCACHE_DISABLE=1 "$root/scripts/package.sh" --build-dir "$dir/second" --out-dir "$dir/second/dist" || return 1
  echo "=== package: second run took $(( $(date +%s) - start )) s"
  local first second
  first=$(echo "$dir"/first/dist/Tarvik-*.zip)
  second=$dir/second/dist/$(basename "$first")
  if ! cmp -s "$first" "$second"; then
    echo "the two package runs differ:"
    diff <(unzip -v "$first" | sed 1d) <(unzip -v "$second" | sed 1d) || true
    return 1
  fi
  echo "=== package: two runs, the same bytes: sha256 $(sha256sum "$first" | cut -d' ' -f1)"

  local native=$build/native win64=$build/win64 win32=$build/win32
  [ -x "$native/bin/tarvik-sim" ] || { native=$dir/first/linux; ninja -C "$native" -j"$jobs" tarvik-sim || return 1; }
  [ -f "$win64/bin/tarvik-sim.exe" ] || { win64=$dir/first/win64; ninja -C "$win64" -j"$jobs" tarvik-sim || return 1; }
  [ -f "$win32/bin/tarvik-sim.exe" ] || { win32=$dir/first/win32; ninja -C "$win32" -j"$jobs" tarvik-sim || return 1; }
  prepare_wine 64 "$build/wineprefix-64"
  prepare_wine 32 "$build/wineprefix-32"
  echo "=== package: test"
  NATIVE_DIR=$native WIN64_DIR=$win64 WIN32_DIR=$win32 \
    TARVIK_WINE64_PREFIX="$build/wineprefix-64" TARVIK_WINE32_PREFIX="$build/wineprefix-32" \
    bash "$root/tests/package/installed_zip.sh" "$first"
}

# Builds every fuzz target and runs each for a short while, starting from its
# committed inputs (fuzz/corpus/<target>/); a crash or sanitizer report fails.
run_fuzz() {
  local dir=$build/fuzz secs=${TARVIK_FUZZ_SECONDS:-15}
  local targets
  targets=$(ninja -C "$dir" -t targets all | sed -n 's/^\([a-z_]*_fuzz\): .*/\1/p' | grep -v '^cmake_' | sort -u)
  # shellcheck disable=SC2086
  ninja -C "$dir" -j"$jobs" $targets
  echo "=== fuzz: run"
  local t rc=0
  for t in $targets; do
    local corpus=$dir/corpus/$t
    mkdir -p "$corpus"
    [ -d "$root/fuzz/corpus/$t" ] && cp -r "$root/fuzz/corpus/$t/." "$corpus/"
    if ASAN_OPTIONS=detect_leaks=1 "$dir/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 \
         "$corpus" >"$dir/$t.log" 2>&1; then
      echo "$t: $(grep -Eo '#[0-9]+' "$dir/$t.log" | tail -n 1 | tr -d '#') runs, no failure"
    else
      echo "$t: FAILED"; tail -n 30 "$dir/$t.log"; rc=1
    fi
  done
  return $rc
}

for c in "${configs[@]}"; do
  if ! run_config "$c"; then failed+=("$c"); fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "All configurations passed: ${configs[*]}"
