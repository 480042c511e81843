#!/usr/bin/env bash
# Packs a built Tallix into Tallix-<version>-linux-<arch>.tar.gz in the build folder: one folder
# Tallix.app with bin/tallix, bin/tallix-swap (puts a new build in place in one step), Info.json
# (identifier, version, build, executable), the icon and install.sh. The same archive is what self-update downloads, which accepts nothing outside
# Tallix.app, so install.sh lives inside it: after unpacking, run Tallix.app/install.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: package.sh <build folder>}

cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1
}
version=$(cached CMAKE_PROJECT_VERSION)
build_number=$(cached TALLIX_BUILD_NUMBER)
binary=$build/src/app/tallix
swap=$build/src/swap/tallix-swap
if [ -z "$version" ] || [ -z "$build_number" ] || [ ! -x "$binary" ] || [ ! -x "$swap" ]; then
  echo "package.sh: $build holds no configured and built Tallix." >&2
  exit 1
fi
case $version in *[!A-Za-z0-9._-]*) echo "package.sh: unusable version '$version'." >&2; exit 1 ;; esac
if [ -z "$(cached TALLIX_UPDATE_SIGNING_KEY)" ]; then
  echo "package.sh: warning: this build carries no update signing key, so it will never accept an update." >&2
fi
arch=$(uname -m)
archive=$build/Tallix-$version-linux-$arch.tar.gz

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
app=$staging/Tallix.app
mkdir -p "$app/bin" "$app/share"
install -m 0755 "$binary" "$app/bin/tallix"
install -m 0755 "$swap" "$app/bin/tallix-swap"
install -m 0644 "$root/packaging/tallix.png" "$app/share/tallix.png"
install -m 0755 "$root/packaging/install.sh" "$app/install.sh"
printf '{\n  "CFBundleIdentifier": "com.kestovar.tallix",\n  "CFBundleShortVersionString": "%s",\n  "CFBundleVersion": "%s",\n  "CFBundleExecutable": "tallix"\n}\n' \
  "$version" "$build_number" >"$app/Info.json"

tar -C "$staging" --sort=name --owner=0 --group=0 --numeric-owner -czf "$archive" Tallix.app
echo "$archive"
echo "sha256 $(sha256sum "$archive" | cut -d ' ' -f 1)"
