#!/usr/bin/env bash
# Installs the Debian packages of the named lists, only those that are missing.
# Usage: install-deps.sh LIST...
#   build    what the library, the simulated producer and the tools build with
#   test     what the test suite needs on top (GoogleTest, the package checks
#            with lintian and hardening-check, Aravis and its fake camera for the camera producer,
#            Chromium and Selenium for the live view's page, pytest and numpy
#            for the Python module, Mono for the C# example)
#   windows  the cross compiler, Wine and the Microsoft-ABI host's tools
#   bench    Google Benchmark, Aravis for the rows on its fake camera
set -euo pipefail
declare -A lists=(
  [build]="cmake ninja-build g++ libpng-dev nlohmann-json3-dev libcpp-httplib-dev pkg-config"
  [test]="libgtest-dev libgmock-dev pkg-config dpkg-dev file lintian devscripts libaravis-dev libusb-1.0-0-dev aravis-tools iproute2 nftables chromium chromium-driver python3-selenium python3-pytest python3-numpy mono-mcs mono-runtime"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 wine64 clang lld llvm unzip libz-mingw-w64-dev libstb-dev"
  [bench]="libbenchmark-dev pkg-config libaravis-dev libusb-1.0-0-dev"
)
packages=()
for list in "$@"; do
  [[ -n ${lists[$list]:-} ]] || { echo "install-deps.sh: no list \"$list\" (build, test, windows, bench)" >&2; exit 2; }
  read -ra names <<<"${lists[$list]}"
  packages+=("${names[@]}")
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  # Another apt run on the machine (an unattended upgrade, say) holds dpkg's
  # lock for a while: wait up to five minutes for it instead of failing.
  lock_wait=(-o DPkg::Lock::Timeout=300)
  $sudo apt-get "${lock_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}"
fi
