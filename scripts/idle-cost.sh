#!/usr/bin/env bash
# What Tallix costs while nothing of it is seen: starts the given `tallix` (a Release build)
# with a fresh home on a virtual display of its own with metacity, its rail docked at the
# left edge and slid out of sight (as a user leaves it after docking it) and no window open
# (`--background`), lets it settle, then prints the CPU share of the process and of each of
# its threads, with their wake-ups, over a stretch of real time.
#
#   scripts/idle-cost.sh build/bench/src/app/tallix [settle-seconds] [measure-seconds]
#
# Defaults: 20 s to settle, 60 s measured. IDLE_COST_MODE=shown leaves the rail undocked and
# on screen instead, for comparison. Figures are CPU time (from /proc/<pid>/task/*/schedstat)
# and wake-ups (the threads' voluntary context switches). A busy virtual machine charges each
# wake-up much more than a quiet one: compare two builds side by side, run at the same time.
set -euo pipefail
app=$(realpath "$1")
settle=${2:-20}
measure=${3:-60}
mode=${IDLE_COST_MODE:-docked}

work=$(mktemp -d "${TMPDIR:-/tmp}/tallix-idle.XXXXXX")
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null)
pids+=($!)
if ! read -r -t 20 number <&3; then
  echo "The virtual X display did not start." >&2
  exit 1
fi
export DISPLAY=:$number
metacity --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 2

home=$work/home
mkdir -p "$home/config" "$home/data" "$home/cache"
chmod 700 "$home"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home
export QT_QPA_PLATFORM=xcb
# A session bus of its own, as a desktop has one (nothing answers on it but the bus).
exec 4< <(exec dbus-daemon --session --nofork --print-address=1 2>/dev/null)
pids+=($!)
if read -r -t 10 address <&4; then
  export DBUS_SESSION_BUS_ADDRESS=$address
else
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus
fi

if [ "$mode" = docked ]; then
  # Docked at the left edge of Xvfb's one output ("screen", the name Qt keys it by); the
  # rail slides out of sight once the pointer is away.
  screen=screen
  mkdir -p "$XDG_CONFIG_HOME/Tallix"
  chmod 700 "$XDG_CONFIG_HOME/Tallix"
  cat >"$XDG_CONFIG_HOME/Tallix/Tallix.conf" <<EOF
[General]
tallyrig.settings.v1="{\"positions\":{\"$screen\":{\"x\":0,\"y\":200,\"edge\":\"left\"}},\"lastDisplayKey\":\"$screen\"}"
EOF
fi

"$app" --background >"$work/tallix.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
echo "tallix $app_pid on DISPLAY=$DISPLAY (home $home)"

python3 - "$app_pid" "$settle" "$measure" "$mode" <<'PY'
import os, sys, time

pid, settle, measure, mode = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]

def process_ticks():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, ended threads included

def threads():
    out = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"{base}/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"{base}/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        switches = int(line.split()[1])
            out[int(tid)] = (name, ns, switches)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return out

time.sleep(settle)
if not os.path.exists(f"/proc/{pid}"):
    sys.exit("tallix ended before the measurement")
before, ticks0, t0 = threads(), process_ticks(), time.monotonic()
time.sleep(measure)
after, ticks1, t1 = threads(), process_ticks(), time.monotonic()
wall = t1 - t0

rows = []
total_ns = total_wakes = 0
for tid, (name, ns, sw) in after.items():
    b = before.get(tid, (name, 0, 0))
    d_ns, d_sw = ns - b[1], sw - b[2]
    total_ns += d_ns
    total_wakes += d_sw
    rows.append((d_ns, d_sw, tid, name, tid in before))
rows.sort(reverse=True)
gone = [t for t in before if t not in after]
print(f"mode {mode}: {len(after)} threads, {wall:.1f} s measured after {settle:.0f} s")
print(f"{'thread':<20} {'tid':>8} {'% core':>8} {'wakes/s':>8}")
for d_ns, d_sw, tid, name, old in rows:
    if d_ns == 0 and d_sw == 0:
        continue
    mark = "" if old else " (new)"
    print(f"{name:<20} {tid:>8} {100 * d_ns / 1e9 / wall:8.3f} {d_sw / wall:8.2f}{mark}")
if gone:
    print(f"{len(gone)} threads ended during the measurement (their time is not counted)")
print(f"{'process':<20} {'':>8} {100 * total_ns / 1e9 / wall:8.3f} {total_wakes / wall:8.2f}")
hz = os.sysconf("SC_CLK_TCK")
print(f"process (/proc/{pid}/stat, ended threads included): {100 * (ticks1 - ticks0) / hz / wall:.3f} % core")
PY
