#!/usr/bin/env bash
# The installation as a host developer gets it: `cmake --install` into a
# temporary prefix, the files it holds, the library's SONAME, the example
# host built against it through the CMake package and through pkg-config and
# run on the installed simulated producer, and the installed tools.
# Usage: check-install.sh BUILD_FOLDER SOURCE_FOLDER VERSION
set -euo pipefail
build=$1 source=$2 version=$3
. "$(dirname "$0")/package-checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -mindepth 1 ! -type d | sed 's|^\./||') | check_listing "$version" ""

soname=$(readelf -d "$prefix/lib/libvantixcam.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ $soname == "libvantixcam.so.${version%%.*}" ]] || { echo "SONAME is \"$soname\""; exit 1; }
[[ $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion vantixcam) == "$version" ]]
# The pkg-config paths are the prefix's own, with no "..".
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs vantixcam)
[[ $flags == "-I$prefix/include -L$prefix/lib -lvantixcam " || $flags == "-I$prefix/include -L$prefix/lib -lvantixcam" ]] \
  || { echo "pkg-config gives \"$flags\""; exit 1; }

echo "--- example through the CMake package"
example_with_cmake "$source" "$prefix" "$scratch/cmake-example"
echo "--- example through pkg-config"
example_with_pkg_config "$source" "$prefix" "$scratch/pkg-config-example"

echo "--- installed tools"
for tool in vantixcam-grab vantixcam-info; do
  [[ $("$prefix/bin/$tool" --version) == "$tool $version" ]] || { echo "$tool --version is wrong"; exit 1; }
done
# The tool finds the installed producer from its own folder.
clean_run -u CORVANE_COAXPRESS_GENTL64_CTI "$prefix/bin/vantixcam-grab" --frames 5 | grep -x "frames: 5"
echo "installation in a temporary prefix: all checks passed"
