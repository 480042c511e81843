#!/usr/bin/env bash
# Runs CTest with a virtual X display and a private D-Bus session, so window and
# notification tests work on a machine without a desktop. Tests get a home and
# XDG folders of their own, so nothing touches the user's files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/test}
shift || true
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# Mesa's shader cache outlives the run, unlike the run's own cache folder: llvmpipe would otherwise
# compile every program, and again each way it is drawn, in every run (half of what the render
# tests cost). Its entries are keyed by the driver's build and the shader's text.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tallix-tests/mesa-shader-cache}
# Mesa makes only its own folder inside it.
mkdir -p "$MESA_SHADER_CACHE_DIR"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_STATE_HOME="$scratch/state"
# The tools' own homes would lead tests to the developer's real sign-ins and programs.
unset GROK_HOME CODEX_HOME NVM_DIR npm_config_prefix TALLIX_TOOL_MARKS_DIR

# Each CTest entry runs one GoogleTest suite; the programs add their counts of cases here.
export TALLIX_TEST_TALLY="$scratch/tally"
: >"$TALLIX_TEST_TALLY"

# A display no other program can be given: Xvfb picks a free number itself and writes it once it
# accepts clients (xvfb-run -a picks one and then starts the server, so two runs starting together
# pick the same). -noreset: Xvfb otherwise resets whenever its last client leaves, and a test
# starting then is refused.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null)
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
if ! read -r number <&3; then
  echo "The virtual X display did not start (the xvfb package provides it)." >&2
  exit 1
fi
exec 3<&-
export DISPLAY=:$number

status=0
dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 "$@" || status=$?
awk '{ passed += $1; failed += $2; skipped += $3 }
     END { printf "GoogleTest cases: %d passed, %d failed, %d skipped\n", passed, failed, skipped }' \
  "$TALLIX_TEST_TALLY" | tee "$build/test-cases.txt"
exit $status
