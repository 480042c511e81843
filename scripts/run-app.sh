#!/usr/bin/env bash
# Starts Tallix; on a machine without a display, on a virtual X display of its own.
# SIGTERM and SIGINT reach Tallix, which quits cleanly; the virtual display is stopped after it.
set -euo pipefail
app=$1
shift

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

scripts=$(cd "$(dirname "$0")" && pwd)
# Xvfb keeps the screen as an image file here, which the screenshot command reads.
screen_dir=$(mktemp -d "${TMPDIR:-/tmp}/tallix-display.XXXXXX")
# In a session of its own: Ctrl+C in the terminal goes to the terminal's process group, and
# the display must outlive Tallix's clean quit. Xvfb picks a free display number and writes
# it to the pipe once it accepts clients.
exec 3< <(exec setsid Xvfb -displayfd 1 -screen 0 1920x1080x24 -fbdir "$screen_dir" -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
stop_display() {
  kill "$xvfb_pid" 2>/dev/null || true
  # The screen file is removed by Xvfb as it ends.
  for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
  rm -rf "$screen_dir"
}
trap stop_display EXIT
if ! read -r -t 10 number <&3; then
  echo "The virtual X display did not start." >&2
  exit 1
fi
export DISPLAY=:$number
echo "No display: Tallix runs on the virtual display $DISPLAY."
echo "Look at it with: $scripts/screenshot.py $screen_dir/Xvfb_screen0 screenshot.png"

app_pid=
forward() { [ -n "$app_pid" ] && kill -"$1" "$app_pid" 2>/dev/null || true; }
trap 'forward TERM' TERM
trap 'forward INT' INT

"$app" "$@" &
app_pid=$!
status=0
# wait returns early when a trapped signal arrives; wait again for the app's own exit.
while kill -0 "$app_pid" 2>/dev/null; do
  wait "$app_pid" && status=0 || status=$?
done
exit "$status"
