#!/usr/bin/env bash
# The Windows target: cross-builds everything with MinGW-w64 in
# build/test-windows and runs the test programs under Wine, headless, in a
# private prefix under that folder. Installs the cross compiler and Wine when
# they are missing. Prints the test counts; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test-windows"
prefix="$build/wine-prefix"
jobs=$(nproc)

"$root/scripts/install-deps.sh" build test windows || exit 1

echo "=== windows: configure and build in $build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DVANTIX_BUILD_BENCH=OFF >/dev/null \
   || ! cmake --build "$build" -j "$jobs"; then
  echo "windows: build FAILED"
  exit 1
fi

# One Wine server for the whole run (a program then starts in a fraction of a
# second), stopped at the end whatever happens. The prefix is created before
# the tests, by the first program run.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver64 || command -v wineserver || true)
stop_wine() { if [[ -n $wineserver ]]; then "$wineserver" -k >/dev/null 2>&1; fi; }
trap stop_wine EXIT
mkdir -p "$prefix"
if [[ -n $wineserver ]]; then "$wineserver" -p >/dev/null 2>&1; fi
[[ -f "$prefix/.vantix-prefix-ready" ]] || echo "=== windows: creating the Wine prefix $prefix"
if ! "$root/cmake/wine-run.sh" "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1; then
  echo "windows: Wine cannot run a program in $prefix"
  exit 1
fi

echo "=== windows: run under Wine"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
status=$?

# Each program runs as one ctest test: the case counts are in its output.
log="$build/Testing/Temporary/LastTest.log"
if [[ -f $log ]]; then
  passed=$(grep -hoE '^\[  PASSED  \] [0-9]+ test' "$log" | awk '{s += $4} END {print s + 0}')
  failed=$(grep -hoE '^\[  FAILED  \] [0-9]+ test' "$log" | awk '{s += $4} END {print s + 0}')
  skipped=$(grep -hoE '^\[  SKIPPED \] [0-9]+ test' "$log" | awk '{s += $4} END {print s + 0}')
  programs=$(grep -c '^\[==========\] [0-9]* tests* from .* ran' "$log")
  echo "windows: $programs test programs ran under Wine: $passed test cases passed, $failed failed, $skipped skipped"
fi
exit $status
