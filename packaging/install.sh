#!/usr/bin/env bash
# Installs this Tallix.app for the current user: the app under ~/.local/opt, a desktop entry
# and the icon under ~/.local/share, so Tallix appears in the desktop's launcher. Running it
# again replaces the installed app, where the file system can swap two folders in one step
# (elsewhere, as on FUSE, NFS or FAT, it installs a first one only). Uninstalling is removing
# those three:
#   ~/.local/opt/Tallix.app
#   ~/.local/share/applications/com.kestovar.tallix.desktop
#   ~/.local/share/icons/hicolor/256x256/apps/com.kestovar.tallix.png
set -euo pipefail
source_app=$(cd "$(dirname "$0")" && pwd -P)
opt=$HOME/.local/opt
share=$HOME/.local/share
target=$opt/Tallix.app
applications=$share/applications
icons=$share/icons/hicolor/256x256/apps

mkdir -p "$opt" "$applications" "$icons"
if [ "$(cd "$opt" && pwd -P)/Tallix.app" != "$source_app" ]; then
  # Copied beside the target first, so a failed copy leaves the installed app as it was, then
  # swapped in one step: the installed path holds a whole Tallix at every instant, the old or
  # the new, however this script ends (a leftover copy goes at Tallix's next start). With
  # nothing installed yet the copy is moved into place on any file system; status 3 means an
  # installed app is there and cannot be swapped.
  rm -rf -- "$target.update"
  trap 'rm -rf -- "$target.update"' EXIT
  cp -a -- "$source_app" "$target.update"
  status=0
  "$source_app/bin/tallix-swap" "$target.update" "$target" || status=$?
  if [ "$status" -eq 3 ]; then
    echo "install.sh: the file system of $opt cannot swap two folders in one step, so the" \
      "installed Tallix cannot be replaced safely. Quit Tallix, remove $target and run" \
      "install.sh again." >&2
  fi
  [ "$status" -eq 0 ] || exit 1
  # The old build, and the backup an earlier install.sh may have left.
  rm -rf -- "$target.update" "$target.backup"
  trap - EXIT
fi

install -m 0644 "$target/share/tallix.png" "$icons/com.kestovar.tallix.png"

# Desktop entries quote the program: \, ", ` and $ take a backslash, which the file's own
# escaping doubles; % is written %%.
escaped=$target/bin/tallix
escaped=${escaped//\\/\\\\\\\\}
escaped=${escaped//\"/\\\\\"}
escaped=${escaped//\`/\\\\\`}
escaped=${escaped//\$/\\\\\$}
escaped=${escaped//%/%%}
entry=$applications/com.kestovar.tallix.desktop
cat >"$entry.new" <<ENTRY
[Desktop Entry]
Type=Application
Name=Tallix
Comment=Usage limits of your AI tools at a glance
Exec="$escaped"
Icon=com.kestovar.tallix
Terminal=false
Categories=Utility;Development;
StartupNotify=false
ENTRY
mv -f -- "$entry.new" "$entry"

command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$applications" || true
command -v gtk-update-icon-cache >/dev/null 2>&1 && gtk-update-icon-cache -q -t "$share/icons/hicolor" || true
echo "Tallix is installed in $target."
