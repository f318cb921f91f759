#!/usr/bin/env bash
# The benchmarks: installs what is missing, makes an optimised build (with
# debug information, for profiling) of the library, the simulated producer
# and vantixcam-bench in build/release-bench, runs every row, prints the
# table, writes it as JSON (build/release-bench/bench.json) and the sweeps as
# SVG plots beside it. Extra arguments go to vantixcam-bench, e.g. a row key
# to run only that row (--list shows them). The rows run pinned to two
# processors, as on a two-core machine: VANTIX_BENCH_CPUS (default 0,1), a
# taskset list; empty runs them unpinned.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release-bench"
"$root/scripts/install-deps.sh" build bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTIX_BUILD_TESTS=OFF -DVANTIX_BUILD_BENCH=ON >/dev/null
# A shared machine: at most four compile jobs.
jobs=$(nproc)
((jobs > 4)) && jobs=4
cmake --build "$build" -j "$jobs" --target vantixcam-bench simcti
cpus=${VANTIX_BENCH_CPUS-0,1}
if [[ -n "$cpus" ]]; then
  exec taskset -c "$cpus" "$build/bin/vantixcam-bench" --json "$build/bench.json" "$@"
fi
exec "$build/bin/vantixcam-bench" --json "$build/bench.json" "$@"
