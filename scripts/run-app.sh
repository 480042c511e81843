#!/usr/bin/env bash
# Starts Tallix; on a machine without a display, on a virtual X display of its own.
# SIGTERM and SIGINT reach Tallix, which quits cleanly; the virtual display goes with it.
set -euo pipefail
app=$1
shift

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

# Xvfb picks a free display number and writes it to the pipe once it accepts clients.
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
if ! read -r -t 10 number <&3; then
  echo "The virtual X display did not start." >&2
  exit 1
fi
export DISPLAY=:$number
echo "No display: Tallix runs on the virtual display $DISPLAY."
echo "Look at it with: xwd -root -display $DISPLAY | convert xwd:- screenshot.png (Debian packages x11-apps, imagemagick)"

app_pid=
forward() { [ -n "$app_pid" ] && kill -"$1" "$app_pid" 2>/dev/null || true; }
trap 'forward TERM' TERM
trap 'forward INT' INT
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT

"$app" "$@" &
app_pid=$!
status=0
# wait returns early when a trapped signal arrives; wait again for the app's own exit.
while kill -0 "$app_pid" 2>/dev/null; do
  wait "$app_pid" && status=0 || status=$?
done
exit "$status"
