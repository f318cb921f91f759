# Shared by the package checks (sourced): what an installation must hold and
# the example host built and run against one.

# The files of an installation, relative to its prefix (Linux).
expected_files() {
  local version=$1
  cat <<LIST
bin/vantixcam-grab
bin/vantixcam-info
include/vantixcam.h
lib/libvantixcam.so
lib/libvantixcam.so.${version%%.*}
lib/libvantixcam.so.$version
lib/vantixcam/simcti.cti
lib/cmake/vantixcam/vantixcamConfig.cmake
lib/cmake/vantixcam/vantixcamConfigVersion.cmake
lib/cmake/vantixcam/vantixcamTargets.cmake
lib/pkgconfig/vantixcam.pc
share/doc/libvantixcam-dev/examples/CMakeLists.txt
share/doc/libvantixcam-dev/examples/grab-frames.cpp
share/doc/libvantixcam-dev/examples/csharp/Vantixcam.cs
share/doc/libvantixcam-dev/examples/csharp/GrabFrames.cs
LIST
  local package
  for package in libvantixcam${version%%.*} libvantixcam-dev vantixcam-tools; do
    echo "share/doc/$package/copyright"
    echo "share/doc/$package/changelog.Debian.gz"
  done
}

# Fails naming every expected file missing from the listing given on stdin.
check_listing() {
  local version=$1 prefix=$2 listing missing=0
  listing=$(cat)
  while read -r file; do
    if ! grep -qxF "$prefix$file" <<<"$listing"; then
      echo "missing from the installation: $prefix$file"
      missing=1
    fi
  done < <(expected_files "$version")
  return $missing
}

# Runs a program with none of the settings of the caller's environment.
clean_run() {
  env -u CORVANE_DEFAULT_GENTL_PRODUCER -u CORVANE_GIGE_GENTL64_CTI -u CORVANE_FRAME_TIMEOUT_MS \
      -u SIMCTI_WIDTH -u SIMCTI_HEIGHT -u SIMCTI_PIXEL_FORMAT -u SIMCTI_REMOTE_DEVICE "$@"
}

# Builds the example against the installation under prefix with CMake and
# runs it on the installation's simulated producer.
example_with_cmake() {
  local source=$1 prefix=$2 build=$3
  cmake -S "$source/examples" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$build" >/dev/null
  run_example "$build/grab-frames" "$prefix/lib/vantixcam/simcti.cti"
  # Without a producer: the library's message on a line of its own, then
  # the call and where the installation's simulated producer is.
  local failed
  failed=$(clean_run -u CORVANE_COAXPRESS_GENTL64_CTI "$build/grab-frames" 2>&1) && return 1
  echo "$failed"
  [[ $(sed -n 1p <<<"$failed") == "CORVANE_COAXPRESS_GENTL64_CTI is not set" ]]
  [[ $(sed -n 2p <<<"$failed") == "grab-frames: Corvane_Init failed" ]]
  grep -qF "the simulated one, $prefix/lib/vantixcam/simcti.cti" <<<"$failed"
}

# The same through pkg-config, as a Makefile would do it.
example_with_pkg_config() {
  local source=$1 prefix=$2 build=$3 flags
  mkdir -p "$build"
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  flags=$(pkg-config --cflags --libs vantixcam)
  # shellcheck disable=SC2086
  c++ -std=c++17 -o "$build/grab-frames" "$source/examples/grab-frames.cpp" $flags \
      -Wl,-rpath,"$(pkg-config --variable=libdir vantixcam)"
  run_example "$build/grab-frames" "$(pkg-config --variable=simulated_producer vantixcam)"
}

run_example() {
  local program=$1 producer=$2 output
  output=$(clean_run CORVANE_COAXPRESS_GENTL64_CTI="$producer" "$program" 25)
  echo "$output"
  grep -qx "grabbed 25 frames of 307200 bytes, each one new" <<<"$output"
}
