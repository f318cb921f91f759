#!/usr/bin/env bash
# The Debian packages: made with CPack from the build, with no warning; each
# package's fields and files, the debug information split off into its
# -dbgsym package, lintian with no error, their dependencies met (apt,
# simulated); then installed by dpkg into a temporary root of their own
# (nothing is installed on the machine), the example host built against them
# and run on the tools package's simulated producer, the grab tool run from
# there, and the packages purged, leaving nothing.
# Usage: check-deb.sh BUILD_FOLDER SOURCE_FOLDER VERSION WITH_ARVCTI WITH_PYTHON TOOLS
set -euo pipefail
build=$1 source=$2 version=$3 with_arvcti=$4 with_python=$5 tools=$6
. "$(dirname "$0")/package-checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
debian_version=$version-1
arch=$(dpkg --print-architecture)
major=${version%%.*}
out=$scratch/out

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
if grep -i "warning" "$scratch/cpack.log"; then echo "cpack warned (above)"; exit 1; fi

# The files of each package (directories left out), and what it depends on
# (separated by "|").
declare -A files depends
files[libvantixcam$major]="usr/lib/libvantixcam.so.$major usr/lib/libvantixcam.so.$version"
depends[libvantixcam$major]="libc6|libstdc++6"
files[libvantixcam-dev]="usr/include/vantixcam.h usr/lib/libvantixcam.so usr/lib/pkgconfig/vantixcam.pc
  usr/lib/cmake/vantixcam/vantixcamConfig.cmake usr/lib/cmake/vantixcam/vantixcamConfigVersion.cmake
  usr/lib/cmake/vantixcam/vantixcamTargets.cmake
  usr/share/doc/libvantixcam-dev/examples/CMakeLists.txt usr/share/doc/libvantixcam-dev/examples/grab-frames.cpp"
depends[libvantixcam-dev]="libvantixcam$major (= $debian_version)"
files[vantixcam-tools]="${tools//vantixcam-/usr/bin/vantixcam-} usr/lib/vantixcam/simcti.cti"
depends[vantixcam-tools]="libvantixcam$major (= $debian_version)|libpng16-16"
if [[ $with_arvcti == 1 ]]; then
  files[vantixcam-arvcti]="usr/lib/vantixcam/arvcti.cti"
  depends[vantixcam-arvcti]="libaravis-0.8-0"
fi
if [[ $with_python == 1 ]]; then
  files[python3-vantixcam]="usr/lib/python3/dist-packages/vantixcam/__init__.py
    usr/lib/python3/dist-packages/vantixcam/genapi-codes.txt usr/share/doc/python3-vantixcam/python.md"
  depends[python3-vantixcam]="python3-numpy|libvantixcam$major (>= $debian_version)"
fi

failed=0
fail() { echo "$*"; failed=1; }
for package in "${!files[@]}"; do
  deb=$out/${package}_${debian_version}_$arch.deb
  [[ $package == python3-* ]] && deb=$out/${package}_${debian_version}_all.deb
  [[ -f $deb ]] || { fail "no $deb made"; continue; }
  listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||')
  echo "--- $package: $(stat -c %s "$deb") bytes"
  echo "$listing"
  for file in ${files[$package]} usr/share/doc/$package/copyright usr/share/doc/$package/changelog.Debian.gz; do
    grep -qxF "$file" <<<"$listing" || fail "$package: $file missing"
  done
  [[ $(dpkg-deb -f "$deb" Version) == "$debian_version" ]] || fail "$package: version $(dpkg-deb -f "$deb" Version)"
  field=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $field"
  IFS='|' read -ra needed <<<"${depends[$package]}"
  for dependency in "${needed[@]}"; do
    grep -qF "$dependency" <<<"$field" || fail "$package: does not depend on $dependency"
  done
  if [[ $package == python3-* ]]; then
    # The simulated camera that Camera() opens when nothing names a producer.
    grep -qF "vantixcam-tools (>= $debian_version)" <<<"$(dpkg-deb -f "$deb" Recommends)" \
      || fail "$package: does not recommend vantixcam-tools"
  fi
  # Maintainer scripts: none; the library's ldconfig runs through the trigger.
  control=$(dpkg-deb -I "$deb" | awk '/^ +[0-9]+ bytes/ {print $5}' | sort | tr '\n' ' ')
  if [[ $package == libvantixcam$major ]]; then
    [[ $control == "control md5sums shlibs triggers " ]] || fail "$package: control files $control"
    [[ $(dpkg-deb -I "$deb" triggers) == "activate-noawait ldconfig" ]] || fail "$package: no ldconfig trigger"
    [[ $(dpkg-deb -I "$deb" shlibs) == "libvantixcam $major libvantixcam$major (>= $debian_version)" ]] \
      || fail "$package: shlibs $(dpkg-deb -I "$deb" shlibs)"
  else
    [[ $control == "control md5sums " ]] || fail "$package: control files $control"
  fi
  # Each binary is stripped, and its debug information (with the code's
  # lines and types, not only the symbols) is in the -dbgsym package under
  # its build ID.
  dpkg-deb -x "$deb" "$scratch/unpacked"
  debug_listing=$(dpkg-deb -c "$out/$package-dbgsym_${debian_version}_$arch.ddeb" 2>/dev/null || true)
  [[ -z $debug_listing ]] || dpkg-deb -x "$out/$package-dbgsym_${debian_version}_$arch.ddeb" "$scratch/debug"
  for file in $listing; do
    description=$(file -b "$scratch/unpacked/$file")
    [[ $description == ELF* ]] || continue
    [[ $description == *", stripped"* ]] || fail "$package: $file is not stripped"
    id=$(readelf -n "$scratch/unpacked/$file" | sed -n 's/.*Build ID: //p')
    grep -qF "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$debug_listing" \
      || { fail "$package: no debug information for $file"; continue; }
    # grep reads all of readelf's output: with -q it could leave early and
    # readelf's last write would fail the pipeline (pipefail) at random.
    readelf -S "$scratch/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" | grep -F ".debug_info" >/dev/null \
      || fail "$package: the debug file of $file holds no debug information (built without -g)"
  done
done

echo "--- apt can meet their dependencies on this machine (simulated, nothing installed)"
apt-get --simulate -o Debug::NoLocking=1 install "$out"/*.deb >"$scratch/apt.log" 2>&1 \
  || { cat "$scratch/apt.log"; fail "apt cannot install the packages"; }

echo "--- lintian"
lintian --fail-on error "$out"/*.deb "$out"/*.ddeb | tee "$scratch/lintian.log" \
  || fail "lintian reports an error (above)"
grep -F "debug-file-with-no-debug-symbols" "$scratch/lintian.log" && fail "lintian: debug files without debug information"
# Hardening tags are below the error level; none may come at any level.
lintian --display-level '>=pedantic' --show-overrides "$out"/*.deb >"$scratch/lintian.log" 2>&1 || true
if grep "hardening-" "$scratch/lintian.log"; then fail "lintian reports missing hardening (above)"; fi

echo "--- every binary carries the hardening flags (hardening-check)"
# Everything but control-flow protection, which Debian 12's flags leave out.
for deb in "$out"/*.deb; do
  rm -rf "$scratch/hardened"
  dpkg-deb -x "$deb" "$scratch/hardened"
  while IFS= read -r -d '' file; do
    [[ $(file -b "$file") == ELF* ]] || continue
    hardening-check --nocfprotection "$file" >"$scratch/hardening.log" 2>&1 \
      || { cat "$scratch/hardening.log"; fail "$(basename "$deb"): ${file#"$scratch/hardened"/} is not hardened"; }
  done < <(find "$scratch/hardened" -type f -print0)
done
((failed == 0))

# Installed by dpkg into a root of their own: the dependencies outside it
# are the machine's (apt checked them above).
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends -i "$out"/*.deb >"$scratch/dpkg.log" 2>&1 \
  || { cat "$scratch/dpkg.log"; exit 1; }

pc=$(cat "$root/usr/lib/pkgconfig/vantixcam.pc")
grep -qx "prefix=/usr" <<<"$pc" || { echo "the pkg-config file's prefix is not /usr:"; echo "$pc"; exit 1; }

echo "--- example against the unpacked packages"
example_with_cmake "$source" "$root/usr" "$scratch/example"
echo "--- the grab tool from the unpacked packages, on the simulated producer beside it"
clean_run -u CORVANE_COAXPRESS_GENTL64_CTI "$root/usr/bin/vantixcam-grab" --frames 5 | grep -x "frames: 5"
if [[ $with_python == 1 ]]; then
  echo "--- the Python package imports"
  PYTHONPATH="$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$root/usr/lib" \
    /usr/bin/python3 -c "import vantixcam"
  echo "--- Camera() opens the packaged simulated camera when nothing names a producer"
  chosen=$(clean_run -u CORVANE_COAXPRESS_GENTL64_CTI -u VANTIXCAM_LIBRARY PYTHONPATH="$root/usr/lib/python3/dist-packages" \
    LD_LIBRARY_PATH="$root/usr/lib" /usr/bin/python3 -c "
import vantixcam
with vantixcam.Camera() as camera:
    print(camera.producer)")
  [[ $chosen == "$root/usr/lib/vantixcam/simcti.cti" ]] || { echo "Camera() loaded $chosen"; exit 1; }
fi

echo "--- purged, they leave nothing behind"
dpkg --root="$root" --log=/dev/null --purge "${!files[@]}" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; exit 1; }
left=$(cd "$root" && find . -mindepth 1 ! -path './var*')
[[ -z $left ]] || { echo "left after the purge:"; echo "$left"; exit 1; }
echo "Debian packages: all checks passed"
