#!/usr/bin/env bash
# Starts the built program under a virtual X server with the drive given, waits until the
# school-record window of a first run is up (at most a minute: the sanitised build under load is
# slow to start) and painted, lists the windows
# and saves pictures of the main window and of the form into the output folder, then ends the
# program.
# Usage: xvfb_smoke.sh PROGRAM DRIVE_C OUTPUT_FOLDER
set -euo pipefail
program=$1
export QUORVEL_DRIVE_C=$2
out=$3
export QT_QPA_PLATFORM=xcb
"$(dirname "$0")/with_xvfb.sh" bash -c '
  "$0" & pid=$!
  for _ in $(seq 1 600); do
    xwininfo -root -tree 2>/dev/null | grep -q "DATOS  DEL  CENTRO" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # Lets the window that just came up paint itself before the picture is taken.
  sleep 1
  xwininfo -root -tree > "$1/windows.txt"
  # Each window on its own: a capture of the root shows the modal form black under Xvfb.
  shot() {
    local id
    id=$(grep -F "$1" "$2/windows.txt" | head -n 1 | awk "{print \$1}")
    [ -n "$id" ] && xwd -id "$id" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$2/$3"
  }
  shot "QUORVELIZADA\":" "$1" quorvel16-main.png
  shot "\"DATOS  DEL  CENTRO\"" "$1" quorvel16-centro.png
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' "$program" "$out"
