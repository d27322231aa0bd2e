#!/usr/bin/env bash
# Runs the real program under a Wayland compositor (weston, drawing into a
# virtual X server, which gives it input from xdotool):
#  1. natively on Wayland, as a user who chose it: every button of the title
#     bars that Qt draws there (minimise, maximise, close) on the main window
#     and on the compact panel is pressed, and the program must go on running
#     and end cleanly at the end;
#  2. with both a Wayland and an X display and no platform chosen: the program
#     must come up on X11.
# Usage: tools/smoke_wayland.sh <build folder>
# With SMOKE_SHOTS set to a folder, the screenshots are kept there.
set -euo pipefail
smoke_name=smoke-wayland
source "$(dirname "$0")/smoke_program.sh"

source "$here/tools/smoke_common.sh"

start_x_server
x_display="$DISPLAY"

# The compositor's socket lives in a private runtime folder of our own.
runtime="$work/runtime"
mkdir -m 700 "$runtime"
socket="wl-corvalen-$$"
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --socket="$socket" --use-pixman \
  --width=1024 --height=768 --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 150 test -S "$runtime/$socket" || { cat "$work/weston.log" >&2; fail "weston did not start"; }
sleep 2  # its shell and panel come up

# The program's windows in a screenshot: Qt draws title bars and window
# backgrounds in one grey, which neither weston's desktop nor its panel use.
# window_box <shot>: "left top right bottom" of the frame of the one window up.
window_box() {
  local box w h x y
  box="$(convert "$work/$1.png" -fill black +opaque 'srgb(239,239,239)' -fill white -opaque 'srgb(239,239,239)' \
    -morphology Erode Rectangle:30x1 -format '%@' info: 2>/dev/null)" || return 1
  IFS='x+' read -r w h x y <<<"$box"
  [ "${w:-0}" -gt 0 ] || return 1
  echo "$((x - 15)) $y $((x + w + 14)) $((y + h))"
}
# The buttons that Qt's title bar draws, counted from the frame's right edge,
# half way down its 30-pixel title bar.
declare -A button_from_right=([close]=16 [maximise]=39 [minimise]=62)

running() { kill -0 "$program_pid" 2>/dev/null; }
# press <window name> <button>: presses that title bar button and checks the
# program survives it.
press() {
  local left top right bottom
  shot "before-$1-$2"
  read -r left top right bottom < <(window_box "before-$1-$2") || fail "no window of the program on the screen"
  xdotool mousemove "$((right - ${button_from_right[$2]}))" "$((top + 15))" click 1
  sleep 2
  shot "after-$1-$2"
  running || fail "pressing $2 on the $1 ended the program"
  grep -qi 'protocol error' "$work/program.log" && fail "pressing $2 on the $1 broke the Wayland connection"
  say "$1: $2 pressed, the program still runs"
}
# The window currently on the screen measures as before.
same_box() { [ "$(window_box "$1")" = "$2" ]; }
# Weston brings a minimised window back with its window switcher.
restore_minimised() {
  xdotool keydown super key Tab keyup super
  sleep 1.5
}

# 1. Native Wayland, as chosen by the user.
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
  "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window_up() { import -window root "$work/up.png" && window_box up; }
wait_for 100 window_up || fail "the main window did not come up on Wayland"
sleep 2
shot main-up
main_box="$(window_box main-up)" || fail "the main window is not on the screen"
say "main window up natively on Wayland at $main_box"

press "main window" maximise
same_box "after-main window-maximise" "$main_box" || fail "the main window did not go back to its size after maximise"
press "main window" minimise
window_box "after-main window-minimise" >/dev/null && fail "minimise left the main window on the screen"
restore_minimised
shot main-restored
same_box main-restored "$main_box" || fail "the minimised main window did not come back"
press "main window" close  # the exit question comes up; No keeps the program
xdotool key Escape
sleep 1.5
running || fail "answering No to the exit question ended the program"
shot main-after-question
same_box main-after-question "$main_box" || fail "the main window went although the exit question was answered No"

# The compact panel, from the tool bar button at 17,17 of the client area
# (Qt's frame adds 3 pixels at the left and its 30-pixel title bar on top).
read -r left top _ _ <<<"$main_box"
xdotool mousemove "$((left + 3 + 17))" "$((top + 30 + 17))" click 1
sleep 2
shot panel-up
panel_box="$(window_box panel-up)" || fail "the compact panel did not come up"
read -r pl _ pr _ <<<"$panel_box"
[ $((pr - pl)) -lt 300 ] || fail "the compact panel did not come up ($panel_box)"
say "compact panel up at $panel_box"
press "compact panel" maximise
press "compact panel" minimise
restore_minimised
shot panel-restored
window_box panel-restored >/dev/null || fail "the minimised compact panel did not come back"
press "compact panel" close
# Shown anew, the main window may come up elsewhere: Wayland places windows itself.
size_of() { local l t r b; read -r l t r b <<<"$1"; echo "$((r - l))x$((b - t))"; }
back_box="$(window_box "after-compact panel-close")" || fail "closing the panel did not bring the main window back"
[ "$(size_of "$back_box")" = "$(size_of "$main_box")" ] || fail "closing the panel did not bring the main window back"
main_box="$back_box"

# The end: the close box, and Yes (the default answer) to the exit question.
read -r _ top right _ <<<"$main_box"
xdotool mousemove "$((right - ${button_from_right[close]}))" "$((top + 15))" click 1
sleep 1.5
xdotool key Return
wait_for 100 bash -c "! kill -0 $program_pid" || fail "the program did not end after Yes to the exit question"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status on Wayland"
say "ended with status 0 on Wayland"

# 2. Both displays there and no choice made: the program takes X11.
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland \
  DISPLAY="$x_display" "$work/Corvalen" >"$work/program-x11.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 300 xdotool search --onlyvisible --name '^Corvalen$' || fail "with both displays the program did not come up on X11"
window="$(xdotool search --onlyvisible --name '^Corvalen$' | head -n 1)"
size="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
[ "$size" = "623x391" ] || fail "the X11 window measures $size, not 623x391"
say "with a Wayland and an X display and no choice, the program came up on X11"
sleep 0.5
xdotool mousemove --window "$window" 600 17 click 1  # Exit
sleep 1
question="$(xdotool search --onlyvisible --name '^Confirmation$' | head -n 1 || true)"
[ -n "$question" ] || fail "Exit did not ask the exit question on X11"
xdotool windowactivate --sync "$question" key Return 2>/dev/null || xdotool key Return
wait_for 100 bash -c "! kill -0 $program_pid" || fail "the program did not end on X11"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status on X11"
say "passed"
