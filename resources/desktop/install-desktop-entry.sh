#!/bin/sh
# Adds Corvalen to the desktop's application menu for the current user. Run it
# from anywhere; it points the menu entry at the folder this script sits in, so
# run it again after moving the folder. With --uninstall it removes the menu
# entry and the icons it added.
set -eu
folder=$(cd "$(dirname "$0")" && pwd)
data="${XDG_DATA_HOME:-$HOME/.local/share}"
applications="$data/applications"

if [ "${1:-}" = "--uninstall" ]; then
  rm -f "$applications/corvalen.desktop"
  for icon in "$data"/icons/hicolor/*/apps/corvalen.png "$data/icons/hicolor/scalable/apps/corvalen.svg"; do
    rm -f "$icon"
  done
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$applications" 2>/dev/null || true
  echo "Corvalen removed from the application menu"
  exit 0
fi
mkdir -p "$applications"

# The icon goes into the user's icon theme, so the menu finds it by name.
for png in "$folder"/icons/*x*/corvalen.png; do
  [ -f "$png" ] || continue
  size=$(basename "$(dirname "$png")")
  mkdir -p "$data/icons/hicolor/$size/apps"
  cp "$png" "$data/icons/hicolor/$size/apps/corvalen.png"
done
mkdir -p "$data/icons/hicolor/scalable/apps"
cp "$folder/corvalen.svg" "$data/icons/hicolor/scalable/apps/corvalen.svg"

entry="$applications/corvalen.desktop"
# The desktop entry format wants quotes around a path with blanks and a
# doubled backslash before a backslash, quote, backquote or dollar inside them,
# and a doubled percent sign.
quoted=$(printf '%s' "$folder/Corvalen" | sed -e 's/[\\"`$]/\\\\&/g' -e 's/%/%%/g')
{
  printf '[Desktop Entry]\n'
  printf 'Type=Application\n'
  printf 'Version=1.0\n'
  printf 'Name=Corvalen\n'
  printf 'GenericName=Web Site Logins\n'
  printf 'Comment=Keep a list of web sites with your account details\n'
  printf 'Exec="%s"\n' "$quoted"
  printf 'Path=%s\n' "$folder"
  printf 'Icon=corvalen\n'
  printf 'Terminal=false\n'
  printf 'Categories=Utility;\n'
  printf 'StartupWMClass=Corvalen\n'
} > "$entry"
chmod 644 "$entry"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$applications" || true
echo "Corvalen added to the application menu: $entry"
