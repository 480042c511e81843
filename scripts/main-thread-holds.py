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

The recording may also hold, for that thread, uprobes where a window is mapped (`*:map`, with
`window=`) and where an image is put into a window (`*:frame` and `*:copy`, with `drawable=`), and
one where the review takes its rows (`*:listed`). Then, after `from`: when the first window mapped
and when it was first drawn, with the thread's CPU and longest hold between the two (the window's
first show); and when it was first drawn after its rows came (with no `*:listed`, the first frame
holds them). Last, when the recording's first event came.
"""
import re
import subprocess
import sys

SWITCH = re.compile(r"prev_pid=(\d+) .*prev_state=(\S+) ==> .*next_pid=(\d+)")
TARGET = re.compile(r"(?:window|drawable)=(\S+)")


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
    event's time, the switches out that had no switch in before them, the spans the thread ran
    (start ns, end ns) and the marks: (ns, kind, window) for maps and frames, (ns, "listed", None)."""
    found = []
    ran = []
    marks = []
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
                    ran.append((running_since, time))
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
        kind = event.rsplit(":", 1)[-1]
        if kind in ("map", "frame", "copy"):
            target = TARGET.search(rest)
            marks.append((time, "map" if kind == "map" else "frame", target.group(1) if target else None))
            continue
        if kind == "listed":
            marks.append((time, "listed", None))
            continue
        if event.endswith(":woke__return"):
            hold = [time, 0, 0]
            running_since = time if running_since is None else running_since
        elif event.endswith(":wait") and hold:
            start = running_since if running_since is not None else time
            hold[1] += time - max(start, hold[0])
            if running_since is not None:
                total_cpu += time - running_since
                ran.append((running_since, time))
                running_since = time
            found.append((time, time - hold[0], hold[1], hold[2]))
            hold = None
    if hold and last is not None:
        if running_since is not None:
            hold[1] += last - max(running_since, hold[0])
        found.append((last, last - hold[0], hold[1], hold[2]))
    if running_since is not None and last is not None:
        ran.append((running_since, last))
    return found, total_cpu, first, unmatched, ran, marks


def cpu_between(ran, start, end):
    """The thread's CPU ns between two moments."""
    return sum(max(0, min(b, end) - max(a, start)) for a, b in ran)


def shown(found, ran, marks, origin, ms):
    """When the first window mapped after the press was first drawn, and its rows."""
    maps = [m for m in marks if m[1] == "map"]
    if not maps:
        if marks:
            print("no window was mapped after the press")
        return
    mapped, _, window = maps[0]
    frames = [t for t, kind, target in marks if kind == "frame" and target == window and t >= mapped]
    if not frames:
        print("its window mapped %.0f ms after the press, and was never drawn" % ms(mapped - origin))
        return
    drawn = frames[0]
    inside = [h for h in found if h[0] > mapped and h[0] - h[1] < drawn]
    longest = max(inside, key=lambda h: h[2]) if inside else (0, 0, 0, 0)
    print("its window mapped %.0f ms after the press and drawn %.0f ms after it; its first show:"
          " %.1f ms of main thread CPU from the map to the frame, its longest hold %.1f ms CPU"
          " (%.1f ms wall)" % (ms(mapped - origin), ms(drawn - origin),
                               ms(cpu_between(ran, mapped, drawn)), ms(longest[2]), ms(longest[1])))
    listed = [t for t, kind, _ in marks if kind == "listed"]
    if not listed:
        print("its rows came with its first frame")
        return
    after = [t for t in frames if t >= listed[0]]
    if after:
        print("its rows came %.0f ms after the press and were drawn %.0f ms after it"
              % (ms(listed[0] - origin), ms(after[0] - origin)))
    else:
        print("its rows came %.0f ms after the press and were never drawn" % ms(listed[0] - origin))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    data, main_tid = sys.argv[1], int(sys.argv[2])
    found, total_cpu, first, unmatched, ran, marks = holds(data, main_tid)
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
    shown(found, ran, [m for m in marks if m[0] >= origin], origin, ms)
    if first is not None:
        print("the recording's first event came %.0f ms %s the press"
              % (abs(ms(first - origin)), "after" if first >= origin else "before"))
    if unmatched:
        print("%d switches out of the thread came with no switch in before them (events lost): its CPU"
              " is undercounted" % unmatched)


if __name__ == "__main__":
    main()
