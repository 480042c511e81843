#!/usr/bin/env bash
# CPU time of Tallix's threads with the main window open (--show-main: the Overview with the
# resource ocean moving), on a virtual display of its own under metacity with compositing and a
# fresh home, read from /proc after a settle. CPU time, not wall time, is the figure: it holds on
# a busy machine. Prints the main thread's and the whole process's share of one core and the
# busiest threads and the resident and anonymous memory at the end; with SCREENSHOT=<file.png> also saves the screen at the end, with
# PERF_OUT=<file> records the main thread's stacks with perf meanwhile, with WEATHER=<weather>
# sails in that weather.
#   scripts/measure-main-thread.sh build/bench/src/app/tallix [settle s, 20] [measure s, 40] [args...]
set -euo pipefail
app=$(readlink -f "$1")
settle=${2:-20}
seconds=${3:-40}
shift $(($# < 3 ? $# : 3))
[ $# -gt 0 ] || set -- --show-main
scripts=$(cd "$(dirname "$0")" && pwd)

screen_dir=screen
# shellcheck source=measure-desktop.sh
source "$scripts/measure-desktop.sh"
start_tallix "$app" "$@"

# utime + stime in clock ticks of every thread: "<tid> <name> <ticks>"
threads() {
  for stat in /proc/"$app_pid"/task/*/stat; do
    local line tid rest
    line=$(cat "$stat" 2>/dev/null) || continue
    tid=${line%% *}
    rest=${line##*) }
    local name=${line#*(}
    name=${name%)*}
    read -r -a f <<<"$rest"
    echo "$tid ${name// /_} $((f[11] + f[12]))"
  done
}

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "tallix ended early:" >&2; cat "$work/app.log" >&2; exit 1; }
before=$(threads)
start=$(date +%s.%N)
if [ -n "${PERF_OUT:-}" ]; then
  # Samples of the main thread alone, for `perf report -i "$PERF_OUT"`.
  perf record -q -F 299 -g -t "$app_pid" -o "$PERF_OUT" -- sleep "$seconds" >/dev/null 2>&1
else
  sleep "$seconds"
fi
after=$(threads)
end=$(date +%s.%N)
memory=$(grep -E '^(VmRSS|RssAnon):' /proc/"$app_pid"/status | tr -s ' \t' ' ')
[ -z "${SCREENSHOT:-}" ] || "$scripts/screenshot.py" "$work/screen/Xvfb_screen0" "$SCREENSHOT"

tck=$(getconf CLK_TCK)
wall=$(echo "$end - $start" | bc -l)
# Threads by CPU time: "<ticks> <tid> <name>"
deltas=$(awk 'NR == FNR { b[$1] = $3; next } { print $3 - b[$1], $1, $2 }' <(echo "$before") <(echo "$after") | sort -rn)
awk -v tck="$tck" -v wall="$wall" -v main="$app_pid" '
  { total += $1; if ($2 == main) m = $1; if (NR <= 8) top[NR] = sprintf("  %6.2f %%  %s %s", 100 * $1 / tck / wall, $2, $3) }
  END {
    printf "measured %.1f s of wall time after a %s s settle\n", wall, "'"$settle"'"
    printf "main thread:   %.2f %% of one core\n", 100 * m / tck / wall
    printf "whole process: %.2f %% of one core\n", 100 * total / tck / wall
    print "busiest threads:"
    for (i = 1; i <= 8 && i in top; i++) print top[i]
  }' <<<"$deltas"
echo "memory at the end: ${memory//$'\n'/, }"
