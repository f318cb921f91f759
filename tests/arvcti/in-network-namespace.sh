#!/bin/sh
# Runs a test program in a network namespace of its own with only the
# loopback interface up, so that the fake cameras it starts and everything
# that talks to them stay inside. A PID namespace of its own too: whatever
# way the program ends (a sanitizer's abort included), the cameras it
# started end with it instead of holding the test's output open. A mount
# namespace with a /proc of its own to go with the PID namespace: whatever
# reads /proc/self or /proc/PID in there (LeakSanitizer's check at exit
# first) must see the namespace's processes, not the machine's. Needs root;
# without root the program runs as it is and its camera tests skip
# themselves (they check the namespace).
# Under the thread sanitizer, leave out what Aravis and GLib do inside
# themselves (tsan-aravis.supp says why).
TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$(dirname "$0")/tsan-aravis.supp"
export TSAN_OPTIONS
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
exec unshare --net --pid --fork --kill-child --mount --mount-proc sh -c 'ip link set lo up && "$@"' in-network-namespace "$@"
