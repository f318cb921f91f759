#!/usr/bin/env bash
# The benchmarks: installs what is missing, makes an optimised build (with
# debug information, for profiling) of the library, the simulated producer
# and vantixcam-bench in build/release-bench, runs every row, prints the
# table, writes it as JSON (build/release-bench/bench.json) and the sweeps as
# SVG plots beside it. Extra arguments go to vantixcam-bench, e.g. a row key
# to run only that row (--list shows them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release-bench"
"$root/scripts/install-deps.sh" build bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTIX_BUILD_TESTS=OFF -DVANTIX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vantixcam-bench simcti
"$build/bin/vantixcam-bench" --json "$build/bench.json" "$@"
