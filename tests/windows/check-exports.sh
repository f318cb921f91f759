#!/usr/bin/env bash
# The export table of the DLL must hold exactly the names that an MSVC-built
# host links against for the declarations of the public header, in the byte
# order the loader's search needs: each declaration is referenced from a small
# source compiled for the MSVC target, and the undefined names of that object
# are the expected exports.
# Usage: check-exports.sh DLL HEADER WORK_FOLDER OBJDUMP CLANG NM
set -uo pipefail
if [[ $# -ne 6 ]]; then
  echo "usage: check-exports.sh DLL HEADER WORK_FOLDER OBJDUMP CLANG NM" >&2
  exit 2
fi
dll=$1 header=$2 work=$3 objdump=$4 clang=$5 nm=$6
mkdir -p "$work" || exit 1

# One function pointer per declaration, typed with the declaration's own
# parameter list, so that each overload is named on its own.
source="$work/header-references.cpp"
{
  echo "#include \"$header\""
  count=0
  unrecognised=0
  while IFS= read -r line; do
    code=${line%%//*}
    [[ $code == *Corvane_* ]] || continue
    if [[ $code =~ ^[[:space:]]*int[[:space:]]+(Corvane_[A-Za-z0-9_]+)[[:space:]]*\((.*)\)[[:space:]]*\;[[:space:]]*$ ]]; then
      count=$((count + 1))
      echo "int (*headerReference$count)(${BASH_REMATCH[2]}) = &${BASH_REMATCH[1]};"
    else
      echo "unrecognised declaration in $header: $line" >&2
      unrecognised=1
    fi
  done <"$header"
  [[ $unrecognised -eq 0 ]] || exit 1
  [[ $count -gt 0 ]] || { echo "no declaration found in $header" >&2; exit 1; }
} >"$source" || exit 1

object="$work/header-references.obj"
"$clang" --target=x86_64-pc-windows-msvc -std=c++20 -c "$source" -o "$object" || exit 1
"$nm" "$object" | awk '$1 == "U" { print $2 }' | LC_ALL=C sort >"$work/expected-exports.txt"

# The names of the export table: the lines after "[Ordinal/Name Pointer] Table"
# up to the first blank line, each "[ index] name".
"$objdump" -p "$dll" >"$work/dll-headers.txt" || exit 1
awk '/\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
     inside && NF == 0 { inside = 0 }
     inside { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print }' \
  "$work/dll-headers.txt" >"$work/export-table-order.txt"
LC_ALL=C sort "$work/export-table-order.txt" >"$work/actual-exports.txt"

# The loader finds a name by binary search, so the table must be in byte order.
if ! cmp -s "$work/export-table-order.txt" "$work/actual-exports.txt"; then
  echo "FAILED: the export name table of $dll is not sorted, GetProcAddress would miss names:"
  cat "$work/export-table-order.txt"
  exit 1
fi

if diff -u --label "expected (clang, MSVC target, $(basename "$header"))" \
     --label "exported by $(basename "$dll")" \
     "$work/expected-exports.txt" "$work/actual-exports.txt"; then
  echo "$(basename "$dll") exports exactly the $(wc -l <"$work/expected-exports.txt") decorated names of $(basename "$header")"
  exit 0
fi
echo "FAILED: the export table of $dll differs from the declarations of $header (- missing, + unexpected)"
exit 1
