# Sourced by the measuring scripts: a fresh home in $work (WEATHER=<raw value, e.g. sunny> holds
# the weather still), a virtual display of its own under metacity with compositing, and
# `start_tallix app args...`, which starts Tallix there with no session bus and sets $app_pid.
# Everything started is stopped, and $work removed, when the script exits. $work_name names the
# folder; $screen_dir, when set, is where Xvfb keeps its screen (for screenshots).
# `probe_malloc` asks Tallix through gdb for glibc's report of its arenas (MALLOC_INFO=<file>)
# and, with TRIM_PROBE=1, to malloc_trim(0): what glibc kept freed. `heap_in_use` prints what
# Tallix's allocations hold in glibc's heap (mallinfo2's uordblks and hblkhd), which unlike RssAnon
# does not move with how freed memory lies in pages.
work=$(mktemp -d "${TMPDIR:-/tmp}/${work_name:-tallix-measure}.XXXXXX")
mkdir -p "$work/home/config" "$work/home/data" "$work/home/cache"
chmod 700 "$work/home"
# The automatic cycle follows the clock, and runs taken in different weathers differ by more
# than most changes.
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

xvfb_args=(-screen 0 1920x1080x24 -nolisten tcp)
if [ -n "${screen_dir:-}" ]; then
  mkdir -p "$work/$screen_dir"
  xvfb_args+=(-fbdir "$work/$screen_dir")
fi
exec 3< <(exec Xvfb -displayfd 1 "${xvfb_args[@]}" 2>/dev/null)
pids+=($!)
read -r -t 10 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
metacity --sm-disable --composite >/dev/null 2>&1 &
pids+=($!)
sleep 2

start_tallix() {
  local app=$1
  shift
  HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home \
    DBUS_SESSION_BUS_ADDRESS=unix:path=$work/home/no-bus "$app" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
}

# See above; prints nothing (the caller prints RssAnon again after a trim).
probe_malloc() {
  [ -n "${MALLOC_INFO:-}" ] || [ -n "${TRIM_PROBE:-}" ] || return 0
  local commands=()
  if [ -n "${MALLOC_INFO:-}" ]; then
    : >"$MALLOC_INFO"
    commands+=(-ex "set \$f = ((void* (*)(const char*, const char*)) fopen)(\"$(readlink -f "$MALLOC_INFO")\", \"w\")"
      -ex "call ((int (*)(int, void*)) malloc_info)(0, \$f)" -ex "call ((int (*)(void*)) fclose)(\$f)")
  fi
  [ -z "${TRIM_PROBE:-}" ] || commands+=(-ex "call ((int (*)(unsigned long)) malloc_trim)(0)")
  gdb -p "$app_pid" -batch -nx "${commands[@]}" >/dev/null 2>&1 || echo "gdb could not attach" >&2
}

heap_in_use() {
  gdb -p "$app_pid" -batch -nx -ex "print mallinfo2()" 2>/dev/null |
    sed -n 's/.*hblkhd = \([0-9]*\).*uordblks = \([0-9]*\).*/\1 \2/p' |
    awk '{ printf "%.1f MB", ($1 + $2) / 1048576 }'
}

# Waits until the Tallix started last has settled: under 2 % of a core (in clock ticks) for 5 s
# running, after the first `minimum` s (default 10), giving up after `longest` s (default 900);
# sets $elapsed to the seconds waited. Fails when Tallix has ended.
wait_settled() {
  local longest=${1:-900} minimum=${2:-10} tck quiet=0 last now started
  tck=$(getconf CLK_TCK)
  started=$(date +%s)
  last=$(awk '{ print $14 + $15 }' /proc/"$app_pid"/stat)
  while :; do
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || { echo "tallix ended early:" >&2; cat "$work/app.log" >&2; exit 1; }
    now=$(awk '{ print $14 + $15 }' /proc/"$app_pid"/stat)
    if (((now - last) * 50 < tck)); then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    elapsed=$(($(date +%s) - started))
    ((quiet < 5 || elapsed < minimum)) || break
    ((elapsed < longest)) || { echo "not settled after $longest s" >&2; break; }
  done
}
