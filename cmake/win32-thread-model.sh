#!/usr/bin/env bash
# Runs a compile or link command of the posix-threads MinGW compiler with its
# win32-threads twin instead (same version, same flags): the code built so
# carries no threads run-time.
# Usage: win32-thread-model.sh COMPILER ARGUMENT...
set -euo pipefail
compiler=$1
shift
case $compiler in
  *-posix) exec "${compiler%-posix}-win32" "$@" ;;
  *) echo "win32-thread-model.sh: $compiler is not a posix-threads MinGW compiler" >&2; exit 2 ;;
esac
