#!/usr/bin/env bash
# The Debian package: made with CPack from the build, its fields and files,
# then unpacked into a temporary root (dpkg -x) and the example host built
# against what it holds and run on its simulated producer.
# Usage: check-deb.sh BUILD_FOLDER SOURCE_FOLDER VERSION
set -euo pipefail
build=$1 source=$2 version=$3
. "$(dirname "$0")/package-checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >/dev/null
deb=$(echo "$scratch"/out/vantixcam_*.deb)
[[ -f $deb ]] || { echo "no .deb made in $scratch/out"; exit 1; }
[[ $(dpkg-deb -f "$deb" Package) == vantixcam ]]
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]]
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libc6 libstdc++6 libpng16-16; do
  grep -q "$needed" <<<"$depends" || { echo "the package does not depend on $needed"; exit 1; }
done
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; s| ->.*||' | check_listing "$version" usr/

dpkg -x "$deb" "$scratch/root"
echo "--- example against the unpacked package"
example_with_cmake "$source" "$scratch/root/usr" "$scratch/example"
echo "Debian package: all checks passed"
