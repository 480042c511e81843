#!/usr/bin/env bash
# Starts Tallix; on a machine without a display, on a virtual X display.
set -euo pipefail
app=$1
shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=:${TALLIX_DISPLAY:-77}
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  sleep 1
  export DISPLAY=$display
  echo "No display: Tallix runs on the virtual display $display."
  echo "Look at it with: xwd -root -display $display | convert xwd:- screenshot.png"
  "$app" "$@"
else
  exec "$app" "$@"
fi
