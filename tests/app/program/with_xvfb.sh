#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, 1280 x 1024 x 24, and ends the server after
# it. The server takes a free display itself and reports it (-displayfd), so any number of these
# can start at once: a display number guessed from the lock files in /tmp, as `xvfb-run -a` does,
# can be taken by another run started in the same instant.
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]   (the command's exit status is this script's)
set -euo pipefail
work=$(mktemp -d)
server=
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/server.log" &
server=$!
# The number is written once the server accepts connections; a loaded machine can take a while.
for _ in $(seq 1 600); do
  [ -s "$work/display" ] && grep -q . "$work/display" && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the virtual X server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q . "$work/display"; then
  echo "the virtual X server gave no display within a minute" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
status=0
"$@" || status=$?
exit "$status"
