#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings count as errors), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build=build-test
# ccache, where the machine has it, makes a rebuild in a second checkout cheap.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVALEN_SANITIZE=ON -DCORVALEN_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${launcher[@]}"
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
# The real program under Xvfb; then on a desktop with a window manager and a
# tray, under Wayland, and on two machines kept in step by Syncthing. A smoke
# script that is missing fails the run.
bash tools/smoke.sh "$build"
bash tools/smoke_desktop.sh "$build"
# Sites behind a master password: locked at the start, unlocked by typing, locked again.
bash tools/smoke_vault.sh "$build"
# What another process could read of its memory after a lock (as root).
bash tools/smoke_memory.sh "$build"
# The Password Health window from the site list's menu, as a screen reader sees it.
bash tools/smoke_health.sh "$build"
# Typing into another program's window through XTest, with the US and the German layout.
bash tools/smoke_autotype.sh "$build"
bash tools/smoke_wayland.sh "$build"
# Two machines under a real sync engine (two Syncthing instances on 127.0.0.1).
bash tools/smoke_sync.sh "$build"
# The browser extension in Chromium against the real program.
bash tools/smoke_browser.sh "$build"
