#!/usr/bin/env bash
# Each given binary may import only from the system's own DLLs and from
# vantixcam.dll itself: the C++ and GCC runtimes (and winpthread, where used) are linked in
# statically, so a host needs no other file beside the DLL.
# Usage: check-imports.sh OBJDUMP BINARY...
set -uo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: check-imports.sh OBJDUMP BINARY..." >&2
  exit 2
fi
objdump=$1
shift
status=0
for binary in "$@"; do
  names=$("$objdump" -p "$binary" | awk '/DLL Name:/ { print $3 }') || { status=1; continue; }
  foreign=()
  for name in $names; do
    lower=${name,,}
    case $lower in
      kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | ntdll.dll | shell32.dll | \
      gdi32.dll | ws2_32.dll | api-ms-win-*.dll | vantixcam.dll) ;;
      *) foreign+=("$name") ;;
    esac
  done
  if ((${#foreign[@]})); then
    echo "FAILED: $(basename "$binary") needs DLLs that are not part of the system: ${foreign[*]}"
    status=1
  else
    echo "$(basename "$binary") imports only system DLLs (or vantixcam.dll): $(echo $names)"
  fi
done
exit $status
