#!/usr/bin/env bash
# Runs a command inside a virtual X server of its own.  Xvfb chooses a free
# display number itself and reports it (-displayfd), so servers started at
# the same moment by tests running in parallel never share a display, as
# they can with xvfb-run's guess from the lock files.
# usage: xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
if (($# < 2)); then
  echo "usage: xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]" >&2
  exit 2
fi
screen=$1
shift
dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
# Xvfb writes the number once it accepts connections.
for _ in $(seq 600); do
  if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "xvfb.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then
  echo "xvfb.sh: Xvfb gave no display number within 30 s" >&2
  exit 1
fi
status=0
DISPLAY=":$(head -n1 "$dir/display")" "$@" || status=$?
exit "$status"
