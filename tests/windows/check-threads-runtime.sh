#!/usr/bin/env bash
# vantixcam.dll holds no threads run-time: no POSIX threads for Windows
# (winpthread) and no GCC emulated thread-local storage, both of which take a
# thread-local-storage slot in each loaded copy of the DLL that FreeLibrary
# does not give back. Reads the symbol table of the unstripped DLL.
# Usage: check-threads-runtime.sh DLL NM
set -uo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: check-threads-runtime.sh DLL NM" >&2
  exit 2
fi
dll=$1 nm=$2
symbols=$("$nm" "$dll") || exit 1
if [[ $(wc -l <<<"$symbols") -lt 100 ]]; then
  echo "FAILED: $(basename "$dll") has almost no symbols; the check needs the unstripped DLL"
  exit 1
fi
found=$(grep -iE 'pthread|emutls' <<<"$symbols")
if [[ -n $found ]]; then
  echo "FAILED: $(basename "$dll") carries a threads run-time:"
  echo "$found"
  exit 1
fi
echo "$(basename "$dll") holds no winpthread and no emulated thread-local storage"
