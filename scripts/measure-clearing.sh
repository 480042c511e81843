#!/usr/bin/env bash
# A whole review cleared in the real app, timed from the press to the result: the world of
# bench_ClearingBench's whole agent review (3,000 pushed branches with upstreams and descriptions,
# 2,400 merged by merges, squashes and rebases, 200 worktrees, 20 of them with work of their own,
# 3 with a node_modules of 20,000 ignored files; refs loose, or packed with PACKED=1), made by that
# very program (`bench_ClearingBench --agent-world=<folder>`), added as a folder to a fresh home.
# The given `tallix` (a Release build) starts there on a virtual display under metacity with its
# storage cleanup in view (--show-cleanup) and a git first on its PATH that notes every run. Once
# the scan has settled, the cleanup button opens the review of everything Safe to clear, and its
# Clear button is pressed, each with a click (XTEST) at its place in the window's layout. Timed:
# from that press to the deletion log's last write, which carries every record finished and comes
# right before the result's popup (whose showing is checked). Printed: the rows cleared (worktrees,
# branches), the seconds, the load at the press and at the end, the git runs of the clearing by
# command, the reads of the repository (worktree lists), and per worktree row over the worktrees'
# part of the run (up to the branch deletion that follows the last `worktree remove`). The
# counting git is compiled (static where it can be) and costs each run a second exec: what it adds
# is measured and printed first; COUNT_GITS=0 leaves it out, for the time alone.
#   scripts/measure-clearing.sh build/bench/src/app/tallix [runs, 1] [longest wait s, 1800]
# REPOSITORY=<folder> keeps the world there across runs and builds (made at the first, kept as a
# tar beside it, restored at each run); otherwise it is made in the run's folder and removed with
# it. WORLD_MAKER=<bench_ClearingBench> names the program that makes it (default: the one built
# beside the given tallix). SCREENSHOT=<prefix> saves the screen when the review opens and when
# the result is shown (<prefix>-review-N.png, <prefix>-result-N.png); RUNS_OUT=<folder> keeps each
# run's list of git runs (one line a run: wall time in ns, then the arguments, tab-separated).
set -euo pipefail
fail() { echo "measure-clearing: $*" >&2; exit 1; }
[ $# -ge 1 ] || fail "usage: $0 <tallix> [runs] [longest wait s]"
[ -x "$1" ] || fail "no program at $1"
app=$(readlink -f "$1")
runs=${2:-1}
longest=${3:-1800}
scripts=$(cd "$(dirname "$0")" && pwd)
maker=${WORLD_MAKER:-$(dirname "$app")/../../bench/bench_ClearingBench}
[ -x "$maker" ] || fail "no world maker at $maker: build bench_ClearingBench beside tallix, or name it with WORLD_MAKER"
maker=$(readlink -f "$maker")
for tool in Xvfb metacity python3 tar; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
real_git=$(readlink -f "$(command -v git)") || fail "git is missing"
compiler=${CC:-$(command -v clang-19 || command -v cc || true)}
[ -n "$compiler" ] || fail "no C compiler for the counting git (set CC)"

work_name=tallix-clearing
screen_dir=screen
# shellcheck source=measure-desktop.sh
source "$scripts/measure-desktop.sh"
# A signal ends the script through its exit, whose trap stops what it started; the long waits
# below are made so that a signal is taken within a second.
trap 'exit 130' INT
trap 'exit 143' TERM

world=$(readlink -f "${REPOSITORY:-$work/world}")
refs=loose
maker_args=(--agent-world="$world")
if [ "${PACKED:-0}" = 1 ]; then
  refs=packed
  maker_args+=(--packed-refs)
fi

# The counting git (static where the C library allows: each run pays a second exec), and what it
# adds to a run. COUNT_GITS=0 leaves it out: the time alone, without that cost.
counting=${COUNT_GITS:-1}
runs_log=$work/git-runs.log
if [ "$counting" = 1 ]; then
  mkdir -p "$work/bin"
  flags=(-O2 -DRUNS_LOG="\"$runs_log\"" -DREAL_GIT="\"$real_git\"" -o "$work/bin/git" "$scripts/counting-git.c")
  "$compiler" -static "${flags[@]}" 2>/dev/null || "$compiler" "${flags[@]}" || fail "the counting git did not build"
  python3 "$scripts/clearing-figures.py" spawn-cost "$real_git" "$work/bin/git" &
  wait $!
else
  echo "git runs not counted (COUNT_GITS=0)"
fi

ticks() { awk '{ print $14 + $15 }' /proc/"$app_pid"/stat; }
alive() { kill -0 "$app_pid" 2>/dev/null || { echo "tallix ended early:" >&2; cat "$work/app.log" >&2; exit 1; }; }
forget_pid() {
  local kept=()
  for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  pids=("${kept[@]}")
}
shot() {
  [ -n "${SCREENSHOT:-}" ] || return 0
  python3 "$scripts/screenshot.py" "$work/$screen_dir/Xvfb_screen0" "$SCREENSHOT-$1.png" >/dev/null || true
}

# The scan settled: no git run and the process below 10 % of a core for 5 s running, after the
# first 10 s (on a loaded machine the idle page alone takes about 2 %); sets $settled to the
# seconds it took.
wait_for_scan() {
  local tck quiet=0 last now started elapsed lines last_lines=-1
  tck=$(getconf CLK_TCK)
  started=$(date +%s)
  last=$(ticks)
  while :; do
    sleep 1
    alive
    now=$(ticks)
    lines=$(wc -l 2>/dev/null <"$runs_log" || echo 0)
    if ((lines == last_lines && (now - last) * 10 < tck)); then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    last_lines=$lines
    elapsed=$(($(date +%s) - started))
    ((quiet < 5 || elapsed < 10)) || break
    ((elapsed < longest)) || fail "the scan did not settle within $longest s"
  done
  settled=$elapsed
}

results=()
for ((run = 1; run <= runs; run++)); do
  echo "run $run of $runs: the world ($refs refs) at $world"
  repository=$("$maker" "${maker_args[@]}" | tail -1) || fail "the world maker failed"
  [ -d "$repository/.git" ] || fail "the world maker gave no repository ($repository)"
  loose=$(find "$repository/.git/refs/heads" -type f | wc -l)
  packed=$(grep -c ' refs/heads/' "$repository/.git/packed-refs" 2>/dev/null || true)
  echo "  branches: $loose loose, ${packed:-0} packed"

  # A fresh home each run: no cache of an earlier scan, no deletion log.
  rm -rf "$work/home"
  mkdir -p "$work/home/config/Tallix" "$work/home/data" "$work/home/cache"
  chmod 700 "$work/home"
  {
    printf '[General]\n'
    [ -z "${WEATHER:-}" ] || printf 'tallyrig.cruise.weather.v1=%s\n' "$WEATHER"
    # Reduce Motion: the HUD's sea would otherwise keep the process busy.
    printf 'reduceMotion=true\ntallyrig.branches.addedFolders.v1=%s\n' "$repository"
  } >"$work/home/config/Tallix/Tallix.conf"
  : >"$runs_log"

  if [ "$counting" = 1 ]; then
    PATH=$work/bin:$PATH start_tallix "$app" --show-cleanup
  else
    start_tallix "$app" --show-cleanup
  fi
  wait_for_scan
  echo "  scan settled after $settled s"
  load_at_press=$(cut -d' ' -f1-3 /proc/loadavg)

  # The review of everything Safe to clear: the storage overview's cleanup button (240 px wide,
  # at the page's top right), then the review's red Clear button (its footer's right end). The
  # review is a second window titled as the main one.
  python3 "$scripts/x11-click.py" Tallix -160 140 >/dev/null || fail "could not click the cleanup button"
  if ! python3 "$scripts/x11-click.py" --wait 30 --nth 2 Tallix >/dev/null; then
    shot review-$run
    fail "the review did not open (its button is expected 160 px from the window's right, 140 from its top)"
  fi
  sleep 1
  shot review-$run
  pressed=$(python3 "$scripts/x11-click.py" --nth 2 Tallix -50 -26) || fail "could not press Clear"
  python3 "$scripts/clearing-figures.py" wait-result "$work/home/data" "$app_pid" "$longest" >"$work/result" &
  wait $! || {
    shot result-$run
    fail "no result: was Clear pressed? (it is expected 50 px from the review's right, 26 from its bottom)"
  }
  result=$(cat "$work/result")
  read -r ended worktrees branches unfinished <<<"$result"
  load_at_end=$(cut -d' ' -f1-3 /proc/loadavg)
  # The result's popup, the second window titled as the main one once the review has gone.
  shown=yes
  python3 "$scripts/x11-click.py" --wait 30 --nth 2 Tallix >/dev/null 2>&1 || shown="no (not within 30 s)"
  shot result-$run
  kill -TERM "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  forget_pid "$app_pid"

  seconds=$(awk -v a="$pressed" -v b="$ended" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
  echo "  cleared $worktrees worktrees and $branches branches ($unfinished unfinished) in $seconds s from" \
    "the press to the log's last write (load $load_at_press at the press, $load_at_end at the end);" \
    "the result's popup shown: $shown"
  if [ "$counting" = 1 ]; then
    python3 "$scripts/clearing-figures.py" count-runs "$runs_log" "$pressed" "$ended" "$worktrees" | sed 's/^/  /'
    [ -z "${RUNS_OUT:-}" ] || { mkdir -p "$RUNS_OUT"; cp "$runs_log" "$RUNS_OUT/git-runs-$run.tsv"; }
  fi
  results+=("$seconds")
done
echo "$runs run(s), $refs refs, seconds from the press to the result: ${results[*]}"
