#!/usr/bin/env bash
# Typing into another program's window, on an X server with a window
# manager: a window of our own (tests/ui/key_recorder.py) writes down what its
# key presses give, and the typist must bring every character exactly, with
# the US and the German layout (setxkbmap de), also characters no key of the
# layout gives (é ß ü € 日本 and an emoji), and type nothing once another
# window has the focus.
# Usage: tools/smoke_autotype.sh <build folder>
set -euo pipefail
smoke_name=smoke-autotype
source "$(dirname "$0")/smoke_program.sh"
source "$here/tools/smoke_common.sh"

start_x_server
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$build/tests/ui/platform_tests" --gtest_filter="X11TypistOnADesktop.*" \
  >"$work/typist.log" 2>&1 || { cat "$work/typist.log" >&2; fail "the typist did not type exactly"; }
grep -q '\[  PASSED  \] 1 test' "$work/typist.log" || { cat "$work/typist.log" >&2; fail "the typist's tests did not run"; }
say "every character arrives, with the US and the German layout; nothing once the focus moved"
