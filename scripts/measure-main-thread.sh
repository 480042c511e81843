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

work=$(mktemp -d "${TMPDIR:-/tmp}/tallix-measure.XXXXXX")
mkdir -p "$work/home/config" "$work/home/data" "$work/home/cache" "$work/screen"
chmod 700 "$work/home"
# WEATHER=<raw value, e.g. sunny> holds the weather still; the automatic cycle follows the clock,
# and runs taken in different weathers differ by more than most changes.
if [ -n "${WEATHER:-}" ]; then
  mkdir -p "$work/home/config/Tallix"
  printf '[General]\ntallyrig.cruise.weather.v1=%s\n' "$WEATHER" >"$work/home/config/Tallix/Tallix.conf"
fi
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -fbdir "$work/screen" -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
metacity --sm-disable --composite >/dev/null 2>&1 &
pids+=($!)
sleep 2

HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home \
  DBUS_SESSION_BUS_ADDRESS=unix:path=$work/home/no-bus "$app" "$@" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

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
