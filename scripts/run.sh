#!/usr/bin/env bash
# The README's main command: installs what is missing, builds a release build
# of the library, the simulated producer and the tools in build/release (what
# an installation holds) and runs vantixcam-grab on the simulated camera: 200 frames
# in software-trigger mode, the first saved as out/first-frame.png, then the
# summary. Extra arguments go to the tool and win over these defaults, e.g.
#   ./scripts/run.sh --mode passive --frames 500
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/install-deps.sh" build

echo "=== configure and build in $build"
# -O2 rather than CMake's -O3: GCC 12 gives false -Wrestrict warnings on
# string concatenation at -O3, and warnings are errors in this project.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DVANTIX_BUILD_TESTS=OFF -DVANTIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$root/out"
echo "=== vantixcam-grab on the simulated camera"
exec "$build/bin/vantixcam-grab" --frames 200 --save "$root/out/first-frame.png" "$@"
