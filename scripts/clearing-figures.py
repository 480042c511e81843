#!/usr/bin/env python3
"""The figures of scripts/measure-clearing.sh.

Usage: clearing-figures.py spawn-cost <git> <counting git>
       clearing-figures.py wait-result <data folder> <pid> <longest wait s>
       clearing-figures.py count-runs <runs log> <press ns> <end ns> <worktree rows>

spawn-cost: what the counting git adds to a run: `git --version` through it and without it, in
turn, in CPU time (the children's) and wall time.
wait-result: waits for a write of the deletion log (branch-deletions.json below the data folder)
that holds records and none under way (the clearing's last write, made right before its result is
shown) and prints the write's time (ns), the records of worktrees, of branches alone, and those left
unfinished. Fails when the process ends or the wait runs out first.
count-runs: the git runs the counting git noted (wall time in ns, then the arguments,
tab-separated) from the press to the end, by command (git's own options skipped; a worktree's with
its subcommand), the reads of the repository (worktree lists), and per worktree row over the
worktrees' part of the run: up to the branch deletion that follows the last `worktree remove`.
"""
import glob
import json
import os
import resource
import sys
import time


def spawn_cost(git, counting):
    def cost(program, n=100):
        before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.monotonic()
        for _ in range(n):
            pid = os.posix_spawn(program, [program, "--version"], os.environ,
                                 file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
            os.waitpid(pid, 0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
        return cpu / n * 1e3, (time.monotonic() - start) / n * 1e3

    plain, counted = [0.0, 0.0], [0.0, 0.0]
    for _ in range(3):
        for sums, program in ((plain, git), (counted, counting)):
            cpu, wall = cost(program)
            sums[0] += cpu / 3
            sums[1] += wall / 3
    print("counting git: `git --version` takes %.1f ms of CPU (%.1f ms wall) through it, %.1f ms (%.1f ms)"
          " without: %.1f ms of CPU added to each git run"
          % (counted[0], counted[1], plain[0], plain[1], counted[0] - plain[0]))


def wait_result(data, pid, longest):
    deadline = time.monotonic() + longest
    seen = None
    while time.monotonic() < deadline:
        if not os.path.exists("/proc/%d" % pid):
            sys.exit("tallix ended before the result")
        found = glob.glob(os.path.join(data, "**", "branch-deletions.json"), recursive=True)
        if found:
            try:
                stat = os.stat(found[0])
                if (stat.st_mtime_ns, stat.st_size) != seen:
                    seen = (stat.st_mtime_ns, stat.st_size)
                    with open(found[0], "rb") as f:
                        records = json.loads(f.read())
                    if records and not any(record.get("underWay") for record in records):
                        worktrees = sum(1 for record in records if "worktreePath" in record)
                        unfinished = sum(1 for record in records if "unfinishedBecause" in record)
                        print(stat.st_mtime_ns, worktrees, len(records) - worktrees, unfinished)
                        return
            except (OSError, ValueError):
                seen = None  # replaced while read: read again
        time.sleep(0.05)
    sys.exit("no finished deletion log within %d s" % longest)


def command_of(args):
    i = 0
    while i < len(args) and args[i].startswith("-"):
        i += 2 if args[i] in ("-c", "-C") else 1
    if i == len(args):
        return "(none)"
    if args[i] == "worktree" and i + 1 < len(args):
        return "worktree " + args[i + 1]
    return args[i]


def count_runs(log, since, until, worktree_rows):
    runs = []
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            words = line.rstrip("\n").split("\t")
            runs.append((int(words[0]), command_of(words[1:])))
    before = sum(1 for at, _ in runs if at < since)
    during = [command for at, command in runs if since <= at <= until]

    def table(commands):
        counts = {}
        for command in commands:
            counts[command] = counts.get(command, 0) + 1
        return sorted(counts.items(), key=lambda item: (-item[1], item[0]))

    print("git runs before the press (the scan): %d; from the press to the result: %d" % (before, len(during)))
    for command, n in table(during):
        print("  %-18s %6d" % (command, n))
    print("reads of the repository (worktree list): %d" % sum(1 for c in during if c == "worktree list"))
    removes = [k for k, command in enumerate(during) if command == "worktree remove"]
    if not worktree_rows or not removes:
        return
    end = next((k + 1 for k in range(removes[-1], len(during)) if during[k] == "update-ref"), removes[-1] + 1)
    part = during[:end]
    print("the worktrees' part: %d runs; per worktree row (%d rows):" % (len(part), worktree_rows))
    for command, n in table(part):
        print("  %-18s %6.2f" % (command, n / worktree_rows))
    reads = sum(1 for c in part if c == "worktree list")
    if reads:
        print("  a read of the repository every %.1f worktree rows (%d reads)" % (worktree_rows / reads, reads))


def main():
    args = sys.argv[1:]
    if args[:1] == ["spawn-cost"] and len(args) == 3:
        spawn_cost(args[1], args[2])
    elif args[:1] == ["wait-result"] and len(args) == 4:
        wait_result(args[1], int(args[2]), float(args[3]))
    elif args[:1] == ["count-runs"] and len(args) == 5:
        count_runs(args[1], int(args[2]), int(args[3]), int(args[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
