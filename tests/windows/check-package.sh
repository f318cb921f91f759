#!/usr/bin/env bash
# The Windows zips as a host developer gets them: made with CPack, the files
# of each, the binaries stripped with their debug information in the -debug
# zip, the DLL's version resource and the names in vantixcam.lib. Then, from
# the unpacked zip alone and found through CMAKE_PREFIX_PATH, two hosts run
# under Wine on the zip's simulated producer: one built for Microsoft's ABI
# (clang for the MSVC target, lld-link, no MinGW and no C run-time), which
# the CMake package links to vantixcam.lib, and the example built with MinGW,
# which it links to libvantixcam.dll.a.
# Usage: check-package.sh BUILD_FOLDER SOURCE_FOLDER VERSION CLANG LLVM_NM OBJDUMP WINE_PREFIX TOOLS WITH_PYTHON
set -euo pipefail
build=$1 source=$2 version=$3 clang=$4 nm=$5 objdump=$6 wine_prefix=$7 tools=$8 with_python=$9
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
if grep -i "warning" "$scratch/cpack.log"; then echo "cpack warned (above)"; exit 1; fi
name=vantixcam-$version-win64
for zip in $name.zip $name-debug.zip; do
  [[ -f $scratch/out/$zip ]] || { echo "no $zip made"; exit 1; }
  echo "$zip: $(stat -c %s "$scratch/out/$zip") bytes"
  unzip -q "$scratch/out/$zip" -d "$scratch/unpacked"
done
top=$scratch/unpacked/$name
binaries="bin/vantixcam.dll bin/simcti.cti"
for tool in $tools; do binaries+=" bin/$tool.exe"; done
missing=0
for file in $binaries LICENSE README.txt include/vantixcam.h lib/vantixcam.lib lib/libvantixcam.dll.a \
            lib/vantixcam.def lib/pkgconfig/vantixcam.pc lib/cmake/vantixcam/vantixcamConfig.cmake \
            lib/cmake/vantixcam/vantixcamConfigVersion.cmake lib/cmake/vantixcam/vantixcamTargets.cmake \
            examples/CMakeLists.txt examples/grab-frames.cpp examples/csharp/Vantixcam.cs examples/csharp/GrabFrames.cs \
            $( ((with_python)) && echo python/vantixcam/__init__.py python/vantixcam/genapi-codes.txt python/python.md); do
  [[ -f $top/$file ]] || { echo "missing from the zip: $file"; missing=1; }
done
((missing == 0))
# The main zip holds no debug information; each binary names its .debug
# file, which the debug zip puts beside it.
for file in $binaries; do
  sections=$("$objdump" -h "$top/$file")
  if grep -q ' \.debug_' <<<"$sections"; then echo "$file is not stripped"; exit 1; fi
  link=$("$objdump" -s -j .gnu_debuglink "$top/$file" | sed -n 's/^ [0-9a-f]* [0-9a-f ]*  //p' | tr -d '\n')
  [[ $link == "$(basename "$file").debug."* ]] || { echo "$file names no debug file ($link)"; exit 1; }
  "$objdump" -h "$top/$file.debug" | grep ' \.debug_info' >/dev/null || { echo "no debug information in $file.debug"; exit 1; }
done
if unzip -l "$scratch/out/$name.zip" | grep '\.debug$' >/dev/null; then echo "debug files in the main zip"; exit 1; fi
ls -l "$top/bin"

# The version resource holds the project's version (UTF-16 text).
strings -el "$top/bin/vantixcam.dll" | grep -x "$version" >/dev/null || { echo "no version $version in vantixcam.dll"; exit 1; }

# vantixcam.lib imports exactly the twelve decorated names of vantixcam.def.
expected=$(sed -n 's/^[ \t]*\([^ \t;]*\)[ \t]*=.*/\1/p' "$source/api/vantixcam.def" | sort)
imported=$("$nm" "$top/lib/vantixcam.lib" | sed -n 's/.* __imp_\(.*\)$/\1/p' | sort)
if [[ $imported != "$expected" ]]; then
  echo "vantixcam.lib imports:"; echo "$imported"; echo "expected:"; echo "$expected"; exit 1
fi
[[ $(wc -l <<<"$imported") -eq 12 ]]

echo "--- a Microsoft-ABI host through find_package(vantixcam)"
cmake -S "$source/tests/windows/msvc-host" -B "$scratch/msvc-host" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source/tests/windows/msvc-host/msvc-abi-toolchain.cmake" \
  -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_PREFIX_PATH="$top" >/dev/null
cmake --build "$scratch/msvc-host" >/dev/null
cp "$scratch/msvc-host/msvc-host.exe" "$top/bin/"
dlls=$("$objdump" -p "$top/bin/msvc-host.exe" | sed -n 's/^[ \t]*DLL Name: //p' | sort | tr '\n' ' ')
[[ $dlls == "KERNEL32.dll vantixcam.dll " ]] || { echo "the host imports: $dlls"; exit 1; }
output=$(cd "$top/bin" && "$source/cmake/wine-run.sh" "$wine_prefix" msvc-host.exe)
echo "$output"
grep -qx "msvc host: 20 frames" <<<"$output"

echo "--- the example through find_package(vantixcam), MinGW"
cmake -S "$source/examples" -B "$scratch/example" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$top" >/dev/null
cmake --build "$scratch/example" >/dev/null
cp "$scratch/example/grab-frames.exe" "$top/bin/"
output=$(cd "$top/bin" && CORVANE_COAXPRESS_GENTL64_CTI=simcti.cti "$source/cmake/wine-run.sh" "$wine_prefix" \
  grab-frames.exe 25 | tr -d '\r')
echo "$output"
grep -qx "grabbed 25 frames of 307200 bytes, each one new" <<<"$output"
echo "Windows zip: all checks passed"
