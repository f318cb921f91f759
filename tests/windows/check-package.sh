#!/usr/bin/env bash
# The Windows zip as a host developer gets it: made with CPack, its files,
# the DLL's version resource and the names in vantixcam.lib; then a host
# built from the unpacked zip alone with Microsoft's ABI (clang for the MSVC
# target, lld-link, vantixcam.lib, no MinGW run-time) runs under Wine on the
# zip's simulated producer.
# The example host, built with MinGW against the zip's CMake package, runs
# there too.
# Usage: check-package.sh BUILD_FOLDER SOURCE_FOLDER VERSION CLANG LLD_LINK LLVM_DLLTOOL LLVM_NM OBJDUMP WINE_PREFIX
set -euo pipefail
build=$1 source=$2 version=$3 clang=$4 lld_link=$5 dlltool=$6 nm=$7 objdump=$8 wine_prefix=$9
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/out" >/dev/null
zip=$scratch/out/vantixcam-$version-win64.zip
[[ -f $zip ]] || { echo "no $zip made"; exit 1; }
unzip -q "$zip" -d "$scratch/unpacked"
top=$scratch/unpacked/vantixcam-$version-win64
missing=0
for file in bin/vantixcam.dll bin/simcti.cti bin/vantixcam-grab.exe bin/vantixcam-info.exe include/vantixcam.h \
            lib/vantixcam.lib lib/libvantixcam.dll.a lib/vantixcam.def lib/pkgconfig/vantixcam.pc \
            lib/cmake/vantixcam/vantixcamConfig.cmake lib/cmake/vantixcam/vantixcamConfigVersion.cmake \
            lib/cmake/vantixcam/vantixcamTargets.cmake; do
  [[ -f $top/$file ]] || { echo "missing from the zip: $file"; missing=1; }
done
((missing == 0))

# The version resource holds the project's version (UTF-16 text).
strings -el "$top/bin/vantixcam.dll" | grep -qx "$version" || { echo "no version $version in vantixcam.dll"; exit 1; }

# vantixcam.lib imports exactly the twelve decorated names of vantixcam.def.
expected=$(sed -n 's/^[ \t]*\([^ \t;]*\)[ \t]*=.*/\1/p' "$source/api/vantixcam.def" | sort)
imported=$("$nm" "$top/lib/vantixcam.lib" | sed -n 's/.* __imp_\(.*\)$/\1/p' | sort)
if [[ $imported != "$expected" ]]; then
  echo "vantixcam.lib imports:"; echo "$imported"; echo "expected:"; echo "$expected"; exit 1
fi
[[ $(wc -l <<<"$imported") -eq 12 ]]

echo "--- a Microsoft-ABI host against the zip"
"$clang" --target=x86_64-pc-windows-msvc -ffreestanding -fno-exceptions -fno-rtti -mno-stack-arg-probe \
  -Wall -Wextra -Werror -I "$top/include" -c "$here/msvc-host.cpp" -o "$scratch/msvc-host.obj"
"$dlltool" -m i386:x86-64 -d "$here/kernel32.def" -l "$scratch/kernel32.lib"
"$lld_link" /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib "$scratch/msvc-host.obj" \
  "$top/lib/vantixcam.lib" "$scratch/kernel32.lib" /out:"$top/bin/msvc-host.exe"
dlls=$("$objdump" -p "$top/bin/msvc-host.exe" | sed -n 's/^[ \t]*DLL Name: //p' | sort | tr '\n' ' ')
[[ $dlls == "KERNEL32.dll vantixcam.dll " ]] || { echo "the host imports: $dlls"; exit 1; }
output=$(cd "$top/bin" && "$source/cmake/wine-run.sh" "$wine_prefix" msvc-host.exe)
echo "$output"
grep -qx "msvc host: 20 frames" <<<"$output"

echo "--- the example against the zip's CMake package (MinGW)"
cmake -S "$source/examples" -B "$scratch/example" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
  -Dvantixcam_DIR="$top/lib/cmake/vantixcam" >/dev/null
cmake --build "$scratch/example" >/dev/null
cp "$scratch/example/grab-frames.exe" "$top/bin/"
output=$(cd "$top/bin" && CORVANE_COAXPRESS_GENTL64_CTI=simcti.cti "$source/cmake/wine-run.sh" "$wine_prefix" \
  grab-frames.exe 25 | tr -d '\r')
echo "$output"
grep -qx "grabbed 25 frames of 307200 bytes, each one new" <<<"$output"
echo "Windows zip: all checks passed"
