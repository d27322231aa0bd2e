#!/usr/bin/env bash
# Installs what is missing, builds the program, installs it into a folder of
# your own outside the source tree and starts it there. That folder also
# holds the data files, so rebuilding or deleting the build never touches
# them. The folder is ~/Corvalen, or the first argument, or $CORVALEN_HOME.
# The browser extension is built into browser/dist as well.
set -euo pipefail
folder="${1:-${CORVALEN_HOME:-${HOME:?}/Corvalen}}"
case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALEN_TESTS=OFF -DCORVALEN_BENCH=OFF
cmake --build build -j "$(nproc)"
bash tools/install.sh build "$folder"
# The browser extension, to load unpacked from browser/dist (see the README).
bash tools/build_extension.sh >/dev/null
exec "$folder/Corvalen"
