#!/usr/bin/env bash
# The whole test suite from scratch: installs what is missing, then builds and
# runs the tests three times (plain, AddressSanitizer + UBSan, ThreadSanitizer)
# and once more for Windows under Wine. Exits non-zero if any run fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh" build test || exit 1

# The package checks run in the plain build only: a host outside the build
# cannot load a sanitizer-built library.
declare -A packages=([plain]=ON [asan]=OFF [tsan]=OFF)
# The sanitizer builds optimise less and keep only line tables: their
# reports still name every function and line, and they build about twice as
# fast, which keeps the whole command within its time on two cores.
declare -A build_flags=(
  [plain]="-O2 -g -DNDEBUG"
  [asan]="-O1 -g1 -DNDEBUG"
  [tsan]="-O1 -g1 -DNDEBUG"
)
declare -A flags=(
  [plain]=""
  [asan]="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  [tsan]="-fsanitize=thread"
)
failed=()
for variant in plain asan tsan; do
  build="$root/build/test-$variant"
  echo "=== $variant: configure and build in $build"
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTIX_BUILD_BENCH=OFF -DVANTIX_TEST_PACKAGES="${packages[$variant]}" \
        -DCMAKE_CXX_FLAGS="${flags[$variant]}" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="${build_flags[$variant]}" \
        -DCMAKE_EXE_LINKER_FLAGS="${flags[$variant]}" \
        -DCMAKE_SHARED_LINKER_FLAGS="${flags[$variant]}" >/dev/null \
     || ! cmake --build "$build" -j "$jobs"; then
    failed+=("$variant (build)"); continue
  fi
  echo "=== $variant: run"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300; then
    failed+=("$variant")
  fi
done

if [[ -x "$root/scripts/test-windows.sh" ]]; then
  echo "=== windows: cross-build and run under Wine"
  "$root/scripts/test-windows.sh" || failed+=("windows")
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test runs passed"
