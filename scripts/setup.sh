#!/usr/bin/env bash
# Installs the Debian packages the build needs; quiet and quick when all are present.
set -euo pipefail

# Beyond the usual list: the sanitizer runtimes (only recommended by clang-19),
# pkg-config for find_package(PkgConfig), make, python3 for a child-process test,
# clang-format for the format check, metacity as the window manager of the window
# tests, the XInput headers for global button presses and the XFixes headers for
# watching the compositing manager, openssl for the certificates of the HTTPS test
# servers, git-delete-merged-branches as the branch scanner benchmark's peer, ccache and
# lld to keep builds short, Mesa's software OpenGL driver for the scenes, zlib for
# inflating update manifests under their cap, bindfs for a FUSE mount whose daemon a
# test kills, libfuse-dev for a test's own FUSE file system without hard links; npm below.
packages=(
  clang-19 libclang-rt-19-dev cmake ninja-build make pkgconf
  qt6-base-dev libqt6opengl6-dev qcoro-qt6-dev
  libsqlite3-dev libzstd-dev zlib1g-dev libsodium-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus git python3 clang-format-19 metacity libxcb-xinput-dev libxcb-xfixes0-dev
  openssl git-delete-merged-branches ccache lld-19 libgl1-mesa-dri bindfs libfuse-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The Codex app-server tests install the Codex command-line program with npm. Any npm
# will do (a machine may carry its own Node.js), so Debian's is added only when none is found.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
# sudo drops the environment, so the front end is passed through env.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
