#!/usr/bin/env bash
# Runs the real program on a desktop like a user's: an X server with a window
# manager (openbox) and a notification area (trayer). Checks that About, Links
# and the compact panel come up centred on the main window at their first
# showing; that minimising with "Minimize to tray" on leaves the window
# unmapped and a click on the tray icon brings it back drawn; and that the tray
# menu works while the compact panel is up, its "Exit" asking the exit
# question. Usage: tools/smoke_desktop.sh <build folder>
# With SMOKE_SHOTS set to a folder, the screenshots are kept there.
set -euo pipefail
smoke_name=smoke-desktop
source "$(dirname "$0")/smoke_program.sh"

source "$here/tools/smoke_common.sh"

start_x_server
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true --transparent false \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 150 xdotool search --onlyvisible --name "^panel$" || { cat "$work/trayer.log" >&2; fail "the notification area did not come up"; }
sleep 0.5

# Without a session bus Qt puts its icon into the X11 notification area.
env -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb \
  "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# visible_window <name regex> [width]: the id of a mapped window of that name.
visible_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    if [ -z "${2:-}" ] || [ "$(xwininfo -id "$id" | awk '/Width:/{print $2}')" = "$2" ]; then echo "$id"; return 0; fi
  done
  return 1
}
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/{print $3}'; }
is_map_state() { [ "$(map_state "$1")" = "$2" ]; }
# A closed window is unmapped or gone altogether.
is_closed() { [ "$(map_state "$1")" != IsViewable ]; }
# frame_centre2 <window>: twice the centre of the window's frame, "x y".
frame_centre2() {
  local x y w h l r t b
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
      /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
  echo "$((2 * (x - l) + w + l + r)) $((2 * (y - t) + h + t + b))"
}
# centred_on <window> <twice the centre to meet, "x y">: within a pixel.
centred_on() {
  local cx cy mx my
  read -r cx cy < <(frame_centre2 "$1")
  read -r mx my <<<"$2"
  local dx=$((cx - mx)) dy=$((cy - my))
  say "  frame centre off by $((dx / 2)),$((dy / 2)) pixels"
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}
# The tray icon: the program's small window inside the notification area.
tray_icon_centre() {
  xwininfo -root -tree | awk '/"Corvalen": \("Corvalen" "Corvalen"\)/ {
      split($(NF-1), size, "[x+]"); split($NF, at, "+");
      if (size[1] <= 48 && size[2] <= 48) { print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); exit }
    }'
}
# mean_brightness <shot> <geometry>: 0 (black) to 100 (white).
mean_brightness() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:int(100*mean)]' info:
}
running() { kill -0 "$program_pid" 2>/dev/null; }

wait_for 300 visible_window '^Corvalen$' 623 || fail "the main window did not come up"
main="$(visible_window '^Corvalen$' 623)"
sleep 1
say "main window $main is up"
main_centre="$(frame_centre2 "$main")"

# About and Links, opened from the tool bar for the first time.
for case in "About|^About\$|149|416 128" "Links|^Tamberly On the Internet\$|180|280 242"; do
  IFS='|' read -r what name button close <<<"$case"
  xdotool mousemove --window "$main" "$button" 17 click 1
  wait_for 100 visible_window "$name" || fail "$what did not come up"
  window="$(visible_window "$name")"
  sleep 0.5
  say "$what came up"
  centred_on "$window" "$main_centre" || fail "$what is not centred on the main window"
  read -r cx cy <<<"$close"
  xdotool mousemove --window "$window" "$cx" "$cy" click 1
  wait_for 50 is_closed "$window" || fail "$what did not close"
done

# Minimise to the tray: only the icon remains.
xdotool windowminimize "$main"
wait_for 50 is_map_state "$main" IsUnMapped || fail "minimising left the main window mapped"
sleep 1
is_map_state "$main" IsUnMapped || fail "the main window was mapped again after minimising"
if xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$main")"; then
  fail "the window manager still lists the main window"
fi
shot minimised
say "minimised to the tray: unmapped"

read -r tray_x tray_y < <(tray_icon_centre) || true
[ -n "${tray_x:-}" ] || fail "no tray icon in the notification area"
xdotool mousemove "$tray_x" "$tray_y" click 1
wait_for 50 is_map_state "$main" IsViewable || fail "a tray click did not bring the main window back"
sleep 1
shot restored
read -r mx my < <(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
brightness="$(mean_brightness restored "623x391+$mx+$my")"
say "restored by a tray click; its client area has a mean brightness of $brightness"
[ "$brightness" -ge 50 ] || fail "the restored window is not drawn"

# The compact panel, then the tray menu while it is up.
xdotool mousemove --window "$main" 17 17 click 1
wait_for 100 visible_window '^Corvalen$' 167 || fail "the compact panel did not come up"
panel="$(visible_window '^Corvalen$' 167)"
sleep 0.5
say "compact panel came up"
centred_on "$panel" "$main_centre" || fail "the compact panel is not centred on the main window"

# tray_menu <items to go down>: opens the tray menu and picks the n-th item
# ("Show Full", "About", "Help", "Exit" while the panel is up).
tray_menu() {
  shot before-menu
  xdotool mousemove "$tray_x" "$tray_y" click 3
  sleep 1
  shot menu
  local changed
  changed="$(compare -metric AE "$work/before-menu.png" "$work/menu.png" null: 2>&1 | awk '{print int($1)}' || true)"
  [ "${changed:-0}" -gt 1000 ] || fail "the tray menu did not open (changed pixels: $changed)"
  for _ in $(seq 1 "$1"); do xdotool key Down; sleep 0.1; done
  xdotool key Return
}

tray_menu 2
wait_for 100 visible_window '^About$' || fail "the tray's About did not come up while the panel is up"
about="$(visible_window '^About$')"
sleep 0.5
shot about-over-panel
say "the tray menu opened with the panel up; its About came up"
xdotool mousemove --window "$about" 416 128 click 1
wait_for 50 is_closed "$about" || fail "About did not close"

# "Exit": the question comes; No keeps everything as it was.
tray_menu 4
wait_for 100 visible_window '^Confirmation$' || fail "the tray's Exit did not ask the exit question"
question="$(visible_window '^Confirmation$')"
shot exit-question
xdotool windowactivate --sync "$question" key Escape 2>/dev/null || xdotool key Escape
wait_for 50 is_closed "$question" || fail "the exit question did not go"
sleep 0.5
running || fail "the program ended although the exit question was answered No"
is_map_state "$panel" IsViewable || fail "the compact panel went although the exit question was answered No"
say "the tray's Exit asked the question; No kept the program and the panel"

# A minimised panel with the main window hidden: a tray click still brings
# the main window back, and the panel goes.
xdotool windowminimize "$panel"
wait_for 50 is_closed "$panel" || fail "the compact panel did not minimise"
xdotool mousemove "$tray_x" "$tray_y" click 1
wait_for 50 is_map_state "$main" IsViewable || fail "a tray click did not bring the main window back from the minimised panel"
wait_for 50 is_closed "$panel" || fail "the compact panel stayed after the main window came back"
sleep 0.5
say "with the panel minimised, a tray click brought the main window back"

# "Exit" again (the fourth item: "Show Small", "About", "Help", "Exit"),
# answered Yes: the program ends cleanly.
tray_menu 4
wait_for 100 visible_window '^Confirmation$' || fail "the tray's Exit did not ask the exit question"
question="$(visible_window '^Confirmation$')"
xdotool windowactivate --sync "$question" key Return 2>/dev/null || xdotool key Return
wait_for 100 bash -c "! kill -0 $program_pid" || fail "the program did not end after Exit was answered Yes"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
say "Exit answered Yes ended the program with status 0"
say "passed"
