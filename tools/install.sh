#!/usr/bin/env bash
# Lays a built program out in its own folder, outside the source tree, where
# it keeps its data files: the folder is created for its owner only (0700).
# Installing again replaces the program and leaves the data files alone.
# Usage: tools/install.sh <build folder> <program folder>
set -euo pipefail
source_tree="$(cd "$(dirname "$0")/.." && pwd -P)"
build="${1:?usage: tools/install.sh <build folder> <program folder>}"
folder="${2:?usage: tools/install.sh <build folder> <program folder>}"
case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac
resolved="$(realpath -m "$folder")"
case "$resolved/" in
  "$source_tree"/*)
    echo "The program folder $folder is inside the source tree; a rebuild or a clean there would take the data files with it. Choose a folder elsewhere." >&2
    exit 1 ;;
esac
if [ ! -d "$folder" ]; then
  mkdir -p "$(dirname "$folder")"
  mkdir -m 0700 "$folder"
fi
cmake --install "$build" --prefix "$folder" >/dev/null
# The browsers start the extension's native messaging host, corvalen-browser
# beside the program, through manifests in the user's home.
if ! "$folder/corvalen-cli" browser install >/dev/null; then
  echo "The browsers' manifests for the extension's host could not be written; run \"$folder/corvalen-cli browser install\" later." >&2
fi
echo "Corvalen is installed in $folder; its data files live there too."
