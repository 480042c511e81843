#!/usr/bin/env bash
# Anonymous memory that Tallix keeps once its main window has gone: starts the given `tallix`
# (a Release build) with --show-main (the Overview with the resource ocean moving) on a virtual
# display of its own under metacity with compositing and a fresh home, closes the window after
# `open` seconds with Ctrl+W as a user does, and prints RssAnon from /proc every 10 s for
# `after` seconds, then the threads left (what each render service still holds) and the figure.
#   scripts/measure-memory-after-close.sh build/hb/src/app/tallix [open s, 30] [after s, 90]
# MEMORY_MODE=hud starts the HUD alone (no main window ever) on the same timeline: the baseline.
# WEATHER=<raw value, e.g. sunny> holds the weather still (the automatic cycle changes it, and
# each weather costs its own programs). TRIM_PROBE=1 then asks the process (through gdb) to
# malloc_trim(0) and prints RssAnon again: what glibc kept freed. MALLOC_INFO=<file> saves
# malloc_info's report of the arenas before that. The home is fresh, so Mesa's shader cache
# starts empty: at a weather change the compiler of the new weather's programs holds 8 to 14 MB
# more for a second or two, over both weathers' programs (MESA_SHADER_CACHE_DIR=<folder> keeps a
# cache across runs; `tallix-render weather` with it set fills it with every weather's).
set -euo pipefail
app=$(readlink -f "$1")
open_seconds=${2:-30}
after_seconds=${3:-90}
mode=${MEMORY_MODE:-main}
scripts=$(cd "$(dirname "$0")" && pwd)

work_name=tallix-memory
# shellcheck source=measure-desktop.sh
source "$scripts/measure-desktop.sh"

# Without --background a launch opens the main window.
args=(--show-main)
[ "$mode" != hud ] || args=(--background)
start_tallix "$app" "${args[@]}"

anon() { awk '/^RssAnon:/ { printf "%.1f MB", $2 / 1024 }' /proc/"$app_pid"/status; }
alive() { kill -0 "$app_pid" 2>/dev/null || { echo "tallix ended early:" >&2; cat "$work/app.log" >&2; exit 1; }; }

sleep "$open_seconds"
alive
echo "after ${open_seconds} s ($mode): RssAnon $(anon)"
if [ "$mode" != hud ]; then
  "$scripts/x11-key.py" Tallix ctrl+w --until-gone 10
  echo "main window closed with Ctrl+W"
fi
for ((t = 10; t <= after_seconds; t += 10)); do
  sleep 10
  alive
  echo "  +$t s: RssAnon $(anon)"
done
# What is still held: a render service with its context keeps its driver's threads.
echo "threads: $(cat /proc/"$app_pid"/task/*/comm | sed 's/[0-9]*$//' | sort | uniq -c | awk '{ printf "%s×%s ", $2, $1 }')"
grep -E '^(VmRSS|RssAnon|RssFile):' /proc/"$app_pid"/status | tr -s ' \t' ' ' | paste -sd, -
final=$(anon)
probe_malloc
[ -z "${TRIM_PROBE:-}" ] || echo "after malloc_trim(0): RssAnon $(anon)"
echo "RssAnon ${after_seconds} s after $([ "$mode" = hud ] && echo "the same wait" || echo "the close"): $final"
