#!/bin/sh
# Runs a Windows program under Wine, headless, in the given private prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# The first run in a new prefix creates it (a few seconds).
if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
prefix=$1
shift
# Wine takes only an absolute prefix.
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
for loader in "${VANTIX_WINE_LOADER:-}" /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
  if [ -n "$loader" ] && [ -x "$loader" ]; then break; fi
  loader=
done
if [ -z "$loader" ]; then
  echo "wine-run.sh: no Wine loader found (install the wine64 package)" >&2
  exit 127
fi
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# Keeps Wine from offering to install its .NET and HTML runtimes.
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display: a message box returns at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY
# Programs started in parallel must not race to create a new prefix: the
# first creates it under a lock and leaves a mark, since a running server
# writes the registry files only when it ends. A prefix that has them is
# never initialised again (that stalls programs started meanwhile).
ready="$prefix/.vantix-prefix-ready"
if [ ! -f "$ready" ] && [ ! -f "$prefix/system.reg" ] && command -v flock >/dev/null 2>&1; then
  mkdir -p "$prefix"
  flock "$prefix.lock" sh -c '[ -f "$2" ] || { "$1" wineboot.exe --init >/dev/null 2>&1 && touch "$2"; }' \
    sh "$loader" "$ready"
fi
if [ -t 1 ] && [ -t 2 ]; then
  exec "$loader" "$@"
fi
# Not a terminal (ctest, a pipe): the program's output goes through files.
# Wine starts helper processes (the desktop process of a message box) that
# inherit the standard output and error and outlive the program; holding a
# pipe open, they would make its reader wait for their end.
out=$(mktemp) && err=$(mktemp) || exit 1
flush() {
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
}
# The standard input stays the caller's (a background job would get /dev/null).
exec 3<&0
"$loader" "$@" <&3 3<&- >"$out" 2>"$err" &
exec 3<&-
program=$!
# Stopped from outside (a test time-out): stop the program, keep its output.
trap 'kill "$program" 2>/dev/null; wait "$program"; flush; exit 143' TERM INT
wait "$program"
status=$?
flush
exit $status
