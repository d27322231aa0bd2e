#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVALEN_SANITIZE=ON -DCORVALEN_BENCH=OFF
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
if [ -x tools/smoke.sh ]; then bash tools/smoke.sh "$build"; fi
# The same program on a desktop with a window manager and a tray, and under Wayland.
bash tools/smoke_desktop.sh "$build"
bash tools/smoke_wayland.sh "$build"
