#!/usr/bin/env bash
# The clear review opened in the real app at scale: on a repository of `rows` branches as agents
# leave them (scripts/branches-repository.sh; 50,000 rows give 45,000 safe to clear), the given
# `tallix` (a Release build) starts on the branches page (--show-branches) on a virtual display of
# its own under metacity, with Reduce Motion. Once the scan has settled, the page shows its Safe to
# clear lane alone and the lane's Clear… is clicked through XTEST (scripts/x11-click.py), and the
# review, once shown and `SETTLE` s more (default 3), is closed with Escape; `opens` times, the
# first being the process's first. ENTRY=cleanup starts on the storage cleanup instead
# (--show-cleanup) and clicks its "Review and Clear…". UNFOLD=1 then also unfolds the review's
# second group (on this repository its merged branches with no folder, 45,000 at 50,000 rows)
# with a click on its heading, and prints the holds from that press on as well.
# Meanwhile perf records where the main thread's event loop waits (uprobes on glib's g_poll, its
# entry and return), when the thread is switched in and out, when it maps a window and draws into
# one (libxcb's xcb_map_window, xcb_shm_put_image and xcb_copy_area) and, in a build that has it,
# when the sheet takes its rows (ClearReviewSheet::showReading); the recording is started before
# the press and the press waits for perf to say so. scripts/main-thread-holds.py prints, for each
# open, the main thread's longest hold from the press on: by wall time, by CPU and less its wait
# for a CPU, and the holds over 50 ms; when the review's window was mapped and first drawn after
# the press, and the main thread's CPU and longest hold between the two (its first show); when its
# rows were first drawn; and when the recording was turned on and its first event came.
#   scripts/measure-review-open.sh build/bench/src/app/tallix [rows, 50000] [opens, 3] [longest wait s, 900]
# Needs perf with uprobes and tracepoints (root, or perf_event_paranoid -1 and a writable tracefs);
# the probes are named after this script's process and removed at its end. REPOSITORY=<folder>
# keeps the repository across runs (scripts/measure-page-memory.sh makes the same);
# PERF_OUT=<prefix> also records the main thread's stacks through the first open (and unfold) into
# <prefix>-open.data (<prefix>-unfold.data), for `perf report -i <file>`: where it runs (cpu-clock)
# and where it leaves the CPU (sched_switch); SCREENSHOT=<prefix> saves the screen with each review shown.
set -euo pipefail
fail() { echo "measure-review-open: $*" >&2; exit 1; }
[ $# -ge 1 ] || fail "usage: $0 <tallix> [rows] [opens] [longest wait s]"
[ -x "$1" ] || fail "no program at $1"
app=$(readlink -f "$1")
rows=${2:-50000}
opens=${3:-3}
longest=${4:-900}
settle=${SETTLE:-3}
scripts=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb metacity python3 perf git; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
glib=$(ldd "$app" | awk '/libglib-2.0.so/ { print $3 }')
[ -n "$glib" ] || fail "$app does not link glib: its event loop is not glib's"
# Qt's X11 platform plugin is loaded at run time: its libraries are where the system keeps them.
# (awk reads its input whole: a reader that stops early fails the pipe.)
xcb=$(ldconfig -p | awk '/libxcb.so.1 .*x86-64/ && !found { found = $NF } END { print found }')
xcb_shm=$(ldconfig -p | awk '/libxcb-shm.so.0 .*x86-64/ && !found { found = $NF } END { print found }')
[ -n "$xcb" ] && [ -n "$xcb_shm" ] || fail "libxcb or libxcb-shm is missing"
# Where the sheet takes its rows, in a build that reads them after it shows.
listed=$(nm "$app" 2>/dev/null | awk '$2 == "T" && /ClearReviewSheet11showReading/ { found = $3 } END { print found }')

work_name=tallix-review
screen_dir=screen
# shellcheck source=measure-desktop.sh
source "$scripts/measure-desktop.sh"
group=tallix_review_$$
trap 'perf probe -q -d "$group:*" >/dev/null 2>&1 || true; cleanup' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
perf probe -q -x "$glib" -a "$group:wait=g_poll" -a "$group:woke=g_poll%return" ||
  fail "perf could not add uprobes to $glib"
# The window mapped, and what is drawn into a window: Qt's backing store puts its image through
# shared memory, else copies it from a pixmap.
perf probe -q -x "$xcb" -a "$group:map=xcb_map_window window=%si:u32" -a "$group:copy=xcb_copy_area drawable=%dx:u32" &&
  perf probe -q -x "$xcb_shm" -a "$group:frame=xcb_shm_put_image drawable=%si:u32" ||
  fail "perf could not add uprobes to $xcb and $xcb_shm"
marks=(-e "$group:map" -e "$group:copy" -e "$group:frame")
if [ -n "$listed" ]; then
  perf probe -q --no-demangle -x "$app" -a "$group:listed=$listed" || fail "perf could not add a uprobe to $app"
  marks+=(-e "$group:listed")
fi

# shellcheck source=branches-repository.sh
source "$scripts/branches-repository.sh"
branches_page_home "$rows"

entry=${ENTRY:-lane}
case $entry in
  # The storage overview's cleanup button: 240 px wide, at the page's top right.
  cleanup) page=--show-cleanup button=(-160 140) ;;
  # The Safe to clear lane's heading, right under the lanes' filter, with its Clear… at the right.
  lane) page=--show-branches button=(-75 231) ;;
  *) fail "ENTRY is cleanup or lane, not $entry" ;;
esac
start_tallix "$app" "$page"
wait_settled "$longest"
echo "$rows rows, settled after $elapsed s"
if [ "$entry" = lane ]; then
  # The lanes' filter: "Safe to clear", its fourth button.
  python3 "$scripts/x11-click.py" Tallix 602 197 >/dev/null || fail "could not show the Safe to clear lane alone"
  sleep 2
fi

shot() {
  [ -z "${SCREENSHOT:-}" ] || python3 "$scripts/screenshot.py" "$work/$screen_dir/Xvfb_screen0" "$SCREENSHOT-$1.png" >/dev/null || true
}

# Starts perf with its events off and turns them on, waiting for perf to say they are (perf may
# answer seconds after it began): the recording holds all from before the press on. Arguments: a
# name and perf record's own.
start_recorder() {
  local name=$1 answer
  shift
  rm -f "$work/$name.ctl" "$work/$name.ack"
  mkfifo "$work/$name.ctl" "$work/$name.ack"
  perf record -q -D -1 --control "fifo:$work/$name.ctl,$work/$name.ack" "$@" >/dev/null 2>&1 &
  recorders+=($!)
  pids+=($!)
  # Opened both ways, so neither open waits for perf.
  exec {ctl}<>"$work/$name.ctl" {ack}<>"$work/$name.ack"
  enabled=$(python3 -c 'import time; print(time.time_ns())')
  echo enable >&"$ctl"
  read -r -t 120 answer <&"$ack" || fail "perf did not start recording"
  exec {ctl}>&- {ack}<&-
}
# Starts perf on the main thread's loop waits, switches, maps and draws into $work/holds.data, and
# its stacks into the file named, if any; sets $recorders and $enabled (when the loop's recording
# was turned on, wall clock in ns).
record_holds() {
  local filter="common_pid == $app_pid" mark
  local events=(-e "$group:wait" --filter "$filter" -e "$group:woke__return" --filter "$filter")
  for mark in "${marks[@]}"; do
    [ "$mark" = -e ] || events+=(-e "$mark" --filter "$filter")
  done
  recorders=()
  start_recorder holds -a -k monotonic -o "$work/holds.data" "${events[@]}" \
    -e sched:sched_switch --filter "prev_pid == $app_pid || next_pid == $app_pid"
  local holds_enabled=$enabled
  if [ -n "$1" ]; then
    start_recorder stacks -e cpu-clock -F 999 -e sched:sched_switch --call-graph dwarf,16384 -t "$app_pid" -o "$1"
  fi
  enabled=$holds_enabled
}
# Stops the recording and prints the holds from the press on (its time, wall clock in ns, as
# x11-click.py gives it).
print_holds() {
  # The press on the monotonic clock perf records with.
  local pressed=$(($1 - $(python3 -c 'import time; print(time.time_ns() - time.monotonic_ns())')))
  kill -INT "${recorders[@]}"
  wait "${recorders[@]}" 2>/dev/null || true
  echo "  recording turned on $((($1 - enabled) / 1000000)) ms before the press"
  python3 "$scripts/main-thread-holds.py" "$work/holds.data" "$app_pid" "$pressed" | sed 's/^/  /'
  rm -f "$work/holds.data"
}

for ((open = 1; open <= opens; open++)); do
  stacks=
  [ "$open" != 1 ] || [ -z "${PERF_OUT:-}" ] || stacks=$PERF_OUT-open.data
  record_holds "$stacks"
  pressed=$(python3 "$scripts/x11-click.py" Tallix "${button[@]}") || fail "could not click the review's button"
  python3 "$scripts/x11-click.py" --wait 60 --nth 2 Tallix >/dev/null ||
    fail "the review did not open (its button is expected at ${button[*]} of the window)"
  sleep "$settle"
  shot "review-$open"
  echo "open $open:"
  print_holds "$pressed"
  if [ "${UNFOLD:-0}" = 1 ]; then
    [ -z "$stacks" ] || stacks=$PERF_OUT-unfold.data
    record_holds "$stacks"
    # The second group's heading, in the review's scrolled list.
    pressed=$(python3 "$scripts/x11-click.py" --nth 2 Tallix 300 240) || fail "could not unfold the second group"
    sleep "$settle"
    shot "unfolded-$open"
    echo "unfold $open:"
    print_holds "$pressed"
  fi
  python3 "$scripts/x11-key.py" --nth 2 Tallix Escape >/dev/null || fail "could not press Escape in the review"
  for _ in $(seq 100); do
    python3 "$scripts/x11-click.py" --nth 2 Tallix >/dev/null 2>&1 || break
    sleep 0.1
  done
  python3 "$scripts/x11-click.py" --nth 2 Tallix >/dev/null 2>&1 && fail "the review did not close on Escape"
  sleep 2
done
