#!/usr/bin/env bash
# The entry names of the C# binding for one platform must be exactly the
# names the library exports there: a name missing from the library would
# fail only when a .NET host first calls that function.
# Usage: check-entry-names.sh BINDING windows DLL OBJDUMP
#        check-entry-names.sh BINDING linux SHARED_OBJECT NM
set -uo pipefail
if [[ $# -ne 4 ]]; then
  echo "usage: check-entry-names.sh BINDING windows|linux LIBRARY OBJDUMP|NM" >&2
  exit 2
fi
binding=$1 platform=$2 library=$3 tool=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# Decorated names begin with '?', mangled ones with "_Z".
case $platform in
  windows) first='[?]' ;;
  linux) first='_Z' ;;
  *) echo "check-entry-names.sh: unknown platform $platform" >&2; exit 2 ;;
esac
grep -oE "EntryPoint = \"${first}[^\"]*\"" "$binding" | sed -E 's/^EntryPoint = "(.*)"$/\1/' | LC_ALL=C sort >"$work/binding.txt"

if [[ $platform == windows ]]; then
  # The lines after "[Ordinal/Name Pointer] Table" up to the first blank line.
  "$tool" -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
       inside && NF == 0 { inside = 0 }
       inside { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print }' |
    LC_ALL=C sort >"$work/library.txt" || exit 1
else
  "$tool" -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | LC_ALL=C sort >"$work/library.txt" || exit 1
fi

if [[ ! -s $work/library.txt ]]; then
  echo "FAILED: no exported function found in $library"
  exit 1
fi
if diff -u --label "entry names in $(basename "$binding") ($platform)" --label "exported by $(basename "$library")" \
     "$work/binding.txt" "$work/library.txt"; then
  echo "the $(wc -l <"$work/binding.txt") $platform entry names of $(basename "$binding") are exactly the exports of $(basename "$library")"
  exit 0
fi
echo "FAILED: the binding's $platform entry names differ from the library's exports (- binding only, + library only)"
exit 1
