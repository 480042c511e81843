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
set -euo pipefail
app=$(readlink -f "$1")
rows=${2:-50000}
longest=${3:-900}
after=${AFTER:-70}
scripts=$(cd "$(dirname "$0")" && pwd)

work_name=tallix-page
# shellcheck source=measure-desktop.sh
source "$scripts/measure-desktop.sh"

repository=${REPOSITORY:-$work/repository}
(
  export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
  own=$((rows / 10))
  folders=$((rows >= 200 ? 20 : 1))
  merged=$((rows - own - folders))
  if [ -d "$repository/.git" ] && [ "$(git -C "$repository" for-each-ref refs/heads | wc -l)" = $((rows + 1)) ]; then
    exit 0
  fi
  rm -rf "$repository" "$repository-worktrees"
  git init -q -b main "$repository"
  cd "$repository"
  # One stream for git fast-import: main's 500 commits, the merged branches at them, and a
  # commit of its own on each of the others.
  awk -v main=500 -v own="$own" -v merged="$merged" -v folders="$folders" 'BEGIN {
    time = 1600000000
    for (i = 1; i <= main; i++) {
      text = "Main change " i
      printf "commit refs/heads/main\nmark :%d\ncommitter A <a@example.invalid> %d +0000\ndata %d\n%s\n", i, ++time, length(text), text
      if (i > 1) printf "from :%d\n", i - 1
      content = "line " i "\n"
      printf "M 100644 inline main.txt\ndata %d\n%s\n\n", length(content), content
    }
    for (i = 0; i < folders + merged; i++)
      printf "reset refs/heads/agent/%s-%d\nfrom :%d\n\n", i < folders ? "folder" : "task", i, i % main + 1
    for (i = 0; i < own; i++) {
      text = "Make the thing " i " faster"
      printf "commit refs/heads/codex/fix-%d\nmark :%d\ncommitter A <a@example.invalid> %d +0000\ndata %d\n%s\nfrom :%d\n", i, main + 1 + i, ++time, length(text), text, i % main + 1
      content = "own " i "\n"
      printf "M 100644 inline own-%d.txt\ndata %d\n%s\n\n", i, length(content), content
    }
  }' | git fast-import --quiet
  git pack-refs --all
  git checkout -q main
  for ((i = 0; i < folders; i++)); do
    git worktree add -q "$repository-worktrees/folder-$i" "agent/folder-$i"
  done
)

# Reduce Motion: the HUD's sea would otherwise keep the process busy, and settling unseen.
mkdir -p "$work/home/config/Tallix"
conf=$work/home/config/Tallix/Tallix.conf
[ -f "$conf" ] || printf '[General]\n' >"$conf"
printf 'reduceMotion=true\ntallyrig.branches.addedFolders.v1=%s\n' "$repository" >>"$conf"

pin=()
[ -z "${CPUS:-}" ] || pin=(taskset -c "$CPUS")
start_tallix "${pin[@]}" "$app" --show-branches
started=$(date +%s)

ticks() { awk '{ print $14 + $15 }' /proc/"$app_pid"/stat; }
field() { awk -v f="$1:" '$1 == f { printf "%.1f MB", $2 / 1024 }' /proc/"$app_pid"/status; }
alive() { kill -0 "$app_pid" 2>/dev/null || { echo "tallix ended early:" >&2; cat "$work/app.log" >&2; exit 1; }; }

# Settled: under 2 % of a core (in clock ticks) for 5 s running, after the first 10 s.
tck=$(getconf CLK_TCK)
quiet=0
last=$(ticks)
while :; do
  sleep 1
  alive
  now=$(ticks)
  if (( (now - last) * 50 < tck )); then quiet=$((quiet + 1)); else quiet=0; fi
  last=$now
  elapsed=$(($(date +%s) - started))
  (( quiet < 5 || elapsed < 10 )) || break
  (( elapsed < longest )) || { echo "not settled after $longest s" >&2; break; }
done
echo "$rows rows, settled after $elapsed s: RssAnon $(field RssAnon)"
# The render services give their contexts back after a minute without jobs.
sleep "$after"
alive
echo "$after s later: RssAnon $(field RssAnon), peak VmHWM $(field VmHWM), VmRSS $(field VmRSS)"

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
  start_tallix "${pin[@]}" "$app" --show-branches
  # Settled again: the page shown on the rows of the last run's cache and checked anew.
  quiet=0
  last=$(ticks)
  while (( quiet < 5 )); do
    sleep 1
    alive
    now=$(ticks)
    if (( (now - last) * 50 < tck )); then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
  done
  quit_once
done
