#!/usr/bin/env bash
# The branches page of the real app at scale: makes a repository of `rows` branches as agents
# leave them (nine in ten merged into main, one in ten with a commit of its own, 20 merged
# worktrees), adds it to a fresh home, starts the given `tallix` (a Release build) with
# --show-branches and Reduce Motion on a virtual display of its own under metacity, waits until
# the page has settled (the process's CPU below 2 % of a core for 5 s running) and `AFTER` s more
# (70: the render services give back their contexts after a minute without jobs), and prints the
# anonymous memory (RssAnon) and the peak resident memory (VmHWM). Then it quits Tallix with
# SIGTERM and prints how long the quit took, from the signal to the process's end. The same with
# `rows` 10 gives what the rows add.
#   scripts/measure-page-memory.sh build/bench/src/app/tallix [rows, 50000] [longest wait s, 900]
# REPOSITORY=<folder> keeps the repository there across runs (it is made again when its count of
# branches differs); otherwise it is made in the run's folder and removed with it. CPUS=<list, as
# taskset takes it> runs Tallix on those CPUs, and LOAD=<n> keeps n busy loops on them through the
# quit: a loaded machine on a few CPUs, leaving the others alone (LOAD=5 CPUS=6,7 is about a load of
# 20 on 8 CPUs). QUITS=<n> measures that many quits, each of a Tallix started again on the page.
# TRIM_PROBE=1 and MALLOC_INFO=<file> (measure-desktop.sh's probe_malloc) look at glibc's arenas
# once the figures are taken; HEAP=1 prints the heap in use then too (measure-desktop.sh's
# heap_in_use: steadier than RssAnon from run to run). PAGE=<option> starts Tallix on another
# page than --show-branches (--show-cleanup: the storage overview).
set -euo pipefail
app=$(readlink -f "$1")
rows=${2:-50000}
longest=${3:-900}
after=${AFTER:-70}
scripts=$(cd "$(dirname "$0")" && pwd)

work_name=tallix-page
# shellcheck source=measure-desktop.sh
source "$scripts/measure-desktop.sh"

# shellcheck source=branches-repository.sh
source "$scripts/branches-repository.sh"
branches_page_home "$rows"

pin=()
[ -z "${CPUS:-}" ] || pin=(taskset -c "$CPUS")
start_tallix "${pin[@]}" "$app" "${PAGE:---show-branches}"

field() { awk -v f="$1:" '$1 == f { printf "%.1f MB", $2 / 1024 }' /proc/"$app_pid"/status; }
alive() { kill -0 "$app_pid" 2>/dev/null || { echo "tallix ended early:" >&2; cat "$work/app.log" >&2; exit 1; }; }

wait_settled "$longest"
echo "$rows rows, settled after $elapsed s: RssAnon $(field RssAnon)"
# The render services give their contexts back after a minute without jobs.
sleep "$after"
alive
echo "$after s later: RssAnon $(field RssAnon), peak VmHWM $(field VmHWM), VmRSS $(field VmRSS)"
[ -z "${HEAP:-}" ] || echo "heap in use: $(heap_in_use)"
probe_malloc
[ -z "${TRIM_PROBE:-}" ] || echo "after malloc_trim(0): RssAnon $(field RssAnon)"

# From SIGTERM to the process's end (a zombie has ended: what is left is its parent's to reap).
quit_once() {
  local loops=()
  for ((i = 0; i < ${LOAD:-0}; i++)); do
    "${pin[@]}" sh -c 'while :; do :; done' &
    loops+=($!)
  done
  sleep 0.5
  kill -TERM "$app_pid"
  local signalled
  signalled=$(date +%s%N)
  while kill -0 "$app_pid" 2>/dev/null && [ "$(awk '{ print $3 }' /proc/"$app_pid"/stat 2>/dev/null)" != Z ]; do
    sleep 0.005
  done
  echo "quit after SIGTERM: $(( ($(date +%s%N) - signalled) / 1000000 )) ms${LOAD:+ (with $LOAD busy loops)}"
  [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}"
  wait "$app_pid" 2>/dev/null || true
}
quit_once
for ((q = 1; q < ${QUITS:-1}; q++)); do
  start_tallix "${pin[@]}" "$app" "${PAGE:---show-branches}"
  # Settled again: the page shown on the rows of the last run's cache and checked anew.
  wait_settled "$longest" 0
  quit_once
done
