#!/bin/sh
# Runs a test program in a network namespace of its own with only the
# loopback interface up, so that the fake cameras it starts and everything
# that talks to them stay inside. Needs root; without root the program runs
# as it is and its camera tests skip themselves (they check the namespace).
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
exec unshare --net sh -c 'ip link set lo up && exec "$@"' in-network-namespace "$@"
