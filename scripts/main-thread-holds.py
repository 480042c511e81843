#!/usr/bin/env python3
"""The main thread's holds in a perf recording: how long it kept its event loop from looking for
input, each time.

Usage: main-thread-holds.py <perf.data> <main thread id> [<from, ns of CLOCK_MONOTONIC>]

The recording holds, for that thread, a uprobe at the entry of glib's g_poll (an event named
`*:wait`) and one at its return (`*:woke__return`), where Qt's event loop waits for work, and
sched:sched_switch events in and out of it, recorded with `perf record -k monotonic`. A hold runs
from a return of g_poll to its next call: the loop dispatched work and looked for no input
meanwhile. For each hold: its wall time, the thread's CPU in it (switched in to switched out), and
its wall time less the thread's wait for a CPU (preempted and runnable: what a quiet machine
shows, as a busy one stretches only that). Holds ending before `from` are left out (the press a
measurement follows); a hold still open at the recording's end counts up to its last event.
Printed: the longest hold by wall time, by CPU and by unloaded time, each with when it ended
(ms after `from`, or after the first event), the holds over 50 ms, and the thread's CPU in all.
"""
import re
import subprocess
import sys

SWITCH = re.compile(r"prev_pid=(\d+) .*prev_state=(\S+) ==> .*next_pid=(\d+)")


def events(data):
    out = subprocess.run(["perf", "script", "-i", data, "-F", "tid,time,event,trace", "--ns"],
                         check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        match = re.match(r"\s*(\d+)\s+(\d+)\.(\d+):\s+(\S+):\s*(.*)", line)
        if match:
            tid, seconds, fraction, event, rest = match.groups()
            yield int(tid), int(seconds) * 10**9 + int(fraction.ljust(9, "0")[:9]), event, rest


def holds(data, main):
    """Each hold as (end ns, wall ns, cpu ns, queued ns), in order, the thread's CPU ns, the first
    event's time and the switches out that had no switch in before them."""
    found = []
    running_since = None  # when the thread was last switched in (None: off the CPU)
    queued_since = None  # when it was last preempted while runnable
    hold = None  # [start, cpu, queued] while a hold is open
    total_cpu = 0
    unmatched = 0
    last = None
    first = None
    for tid, time, event, rest in events(data):
        first = time if first is None else first
        last = time
        if event == "sched:sched_switch":
            match = SWITCH.search(rest)
            if not match:
                continue
            prev, state, nxt = int(match.group(1)), match.group(2), int(match.group(3))
            if prev == main:
                if running_since is None:
                    # Switched out with no switch in seen since: an event was lost.
                    unmatched += 1
                else:
                    total_cpu += time - running_since
                    if hold:
                        hold[1] += time - max(running_since, hold[0])
                running_since = None
                if state.startswith("R"):
                    queued_since = time
            if nxt == main:
                if queued_since is not None and hold:
                    hold[2] += time - max(queued_since, hold[0])
                queued_since = None
                running_since = time
            continue
        if tid != main:
            continue
        if event.endswith(":woke__return"):
            hold = [time, 0, 0]
            running_since = time if running_since is None else running_since
        elif event.endswith(":wait") and hold:
            start = running_since if running_since is not None else time
            hold[1] += time - max(start, hold[0])
            if running_since is not None:
                total_cpu += time - running_since
                running_since = time
            found.append((time, time - hold[0], hold[1], hold[2]))
            hold = None
    if hold and last is not None:
        if running_since is not None:
            hold[1] += last - max(running_since, hold[0])
        found.append((last, last - hold[0], hold[1], hold[2]))
    return found, total_cpu, first, unmatched


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    data, main_tid = sys.argv[1], int(sys.argv[2])
    found, total_cpu, first, unmatched = holds(data, main_tid)
    origin = int(sys.argv[3]) if len(sys.argv) == 4 else first
    kept = [h for h in found if h[0] >= origin]
    if not kept:
        sys.exit("no hold of thread %d in %s: were the g_poll probes recorded?" % (main_tid, data))
    ms = lambda ns: ns / 1e6

    def longest(key, name):
        end, wall, cpu, queued = max(kept, key=key)
        print("longest by %s: %.1f ms wall, %.1f ms CPU, %.1f ms unloaded, ending %.0f ms after %s"
              % (name, ms(wall), ms(cpu), ms(wall - queued), ms(end - origin),
                 "the press" if len(sys.argv) == 4 else "the first event"))

    longest(lambda h: h[1], "wall")
    longest(lambda h: h[2], "CPU")
    longest(lambda h: h[1] - h[3], "unloaded")
    over = [h for h in kept if h[1] > 50e6]
    print("holds over 50 ms wall: %d (%s); %d holds in all; main thread CPU %.1f ms in the recording"
          % (len(over), ", ".join("%.0f" % ms(h[1]) for h in over) or "none", len(kept), ms(total_cpu)))
    if unmatched:
        print("%d switches out of the thread came with no switch in before them (events lost): its CPU"
              " is undercounted" % unmatched)


if __name__ == "__main__":
    main()
