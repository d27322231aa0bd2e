#!/usr/bin/env bash
# Runs the real program on a desktop like a user's: an X server with a window
# manager (openbox) and a notification area (trayer). Checks that About, Links
# and the compact panel come up centred on the main window at their first
# showing; that minimising with "Minimize to tray" on leaves the window
# unmapped and a click on the tray icon brings it back drawn; that the tray
# menu works while the compact panel is up, its "Exit" asking the exit
# question; and that a dialog is always the window in front that takes the
# keys: opened from the tray over another dialog or over the compact panel,
# back from the compact panel, back from minimised, after the exit question.
# A second run looks at the windows as a screen reader does (AT-SPI): the
# Settings dialog's layout, long texts in the detail panel, the names of the
# site list and its dividing lines, and the Links window by keyboard.
# Usage: tools/smoke_desktop.sh <build folder>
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
# The place of a window in the window manager's stacking order, bottom first.
stacking_place() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g' | grep -nix "$(printf '0x%x' "$1")" | cut -d: -f1
}
# in_front <window> <other>: the window is the active one, stacked above the other.
in_front() {
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || return 1
  local a b
  a="$(stacking_place "$1")"; b="$(stacking_place "$2")"
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
# takes_keys <window> <what>: Esc, typed as the user types it, closes the window.
takes_keys() {
  xdotool key Escape
  wait_for 50 is_closed "$1" || fail "the keyboard does not reach $2"
}
# open_dialog <tool bar x> <caption regex>: the dialog's window, once it is up.
open_dialog() {
  xdotool mousemove --window "$main" "$1" 17 click 1
  wait_for 100 visible_window "$2" || fail "$2 did not come up"
  visible_window "$2"
}
# tray_menu <items to go down>: opens the tray menu and picks the n-th item
# ("Show Small" or "Show Full", "About", "Help", "Master Password...",
# "Password Health...", "Exit"; "Lock" only with a master password on).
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

read -r tray_x tray_y < <(tray_icon_centre) || true
[ -n "${tray_x:-}" ] || fail "no tray icon in the notification area"

# Opened from the tray over an open dialog, About takes the keys; once it has
# gone, the dialog has them again.
for case in "Add|52|^Add New Site\$" "Settings|84|^Settings\$" "Search|115|^Search For...\$"; do
  IFS='|' read -r what button name <<<"$case"
  dialog="$(open_dialog "$button" "$name")"
  tray_menu 2
  wait_for 100 visible_window '^About$' || fail "the tray's About did not come up over $what"
  about="$(visible_window '^About$')"
  wait_for 30 in_front "$about" "$dialog" || fail "the tray's About is not in front of $what"
  takes_keys "$about" "the tray's About over $what"
  wait_for 30 in_front "$dialog" "$main" || fail "$what is not in front once About has gone"
  takes_keys "$dialog" "$what after the tray's About"
done
say "About from the tray over Add, Settings and Search takes the keys, then the dialog does"

# The exit question asked from the tray over a dialog, answered No: the
# dialog has the keys again, not the main window it blocks.
for case in "Add|52|^Add New Site\$" "Settings|84|^Settings\$" "Search|115|^Search For...\$"; do
  IFS='|' read -r what button name <<<"$case"
  dialog="$(open_dialog "$button" "$name")"
  tray_menu 6
  wait_for 100 visible_window '^Confirmation$' || fail "the tray's Exit did not ask the exit question over $what"
  question="$(visible_window '^Confirmation$')"
  takes_keys "$question" "the exit question over $what"
  wait_for 30 in_front "$dialog" "$main" || fail "$what is not in front after the exit question"
  takes_keys "$dialog" "$what after the exit question"
done
say "after the exit question, answered No, Add, Settings and Search take the keys"

# A dialog open while the tray swaps in the compact panel comes back in front
# of the main window when the panel goes.
dialog="$(open_dialog 52 '^Add New Site$')"
tray_menu 1
wait_for 100 visible_window '^Corvalen$' 167 || fail "the tray's Show Small did not bring the compact panel"
panel="$(visible_window '^Corvalen$' 167)"
sleep 0.5
xdotool mousemove --window "$panel" 14 186 click 1
wait_for 50 is_closed "$panel" || fail "the compact panel did not close"
wait_for 50 is_map_state "$main" IsViewable || fail "the main window did not come back from the compact panel"
wait_for 30 in_front "$dialog" "$main" || fail "Add came back behind the main window it blocks"
takes_keys "$dialog" "Add back from the compact panel"
say "Add, open while the compact panel was up, came back in front of the main window"

# A minimised dialog takes the main window with it (to the tray); a tray
# click brings both back, the dialog in front.
dialog="$(open_dialog 52 '^Add New Site$')"
xdotool windowminimize "$dialog"
wait_for 50 is_closed "$dialog" || fail "Add did not minimise"
sleep 1
if is_map_state "$main" IsViewable; then
  xdotool windowactivate "$main" 2>/dev/null || true
else
  xdotool mousemove "$tray_x" "$tray_y" click 1
fi
wait_for 50 is_map_state "$main" IsViewable || fail "the main window did not come back"
wait_for 50 is_map_state "$dialog" IsViewable || fail "the minimised Add stayed minimised when the main window came back"
wait_for 30 in_front "$dialog" "$main" || fail "Add is not in front of the main window it blocks"
takes_keys "$dialog" "Add back from minimised"
say "a minimised Add came back in front with the main window"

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

tray_menu 2
wait_for 100 visible_window '^About$' || fail "the tray's About did not come up while the panel is up"
about="$(visible_window '^About$')"
sleep 0.5
shot about-over-panel
wait_for 30 in_front "$about" "$panel" || fail "the tray's About came up under the always-on-top compact panel"
say "the tray menu opened with the panel up; its About came up in front of the panel"
takes_keys "$about" "the tray's About over the compact panel"

# "Exit": the question comes; No keeps everything as it was.
tray_menu 6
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

# "Exit" again (the sixth item: "Show Small", "About", "Help", "Master Password...", "Password Health...", "Exit"),
# answered Yes: the program ends cleanly.
tray_menu 6
wait_for 100 visible_window '^Confirmation$' || fail "the tray's Exit did not ask the exit question"
question="$(visible_window '^Confirmation$')"
xdotool windowactivate --sync "$question" key Return 2>/dev/null || xdotool key Return
wait_for 100 bash -c "! kill -0 $program_pid" || fail "the program did not end after Exit was answered Yes"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
say "Exit answered Yes ended the program with status 0"

# --- The windows as a screen reader sees them (AT-SPI) ---
# A session bus of its own, which starts the accessibility bus on demand;
# everything started through it ends with it.
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" || fail "no session bus for AT-SPI"
pids+=("$(sed -n 2p "$work/bus")")
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS
# seen <window>: one line per element of that window: role, name,
# description, x, y, width, height, tab-separated.
seen() { timeout 30 "$here/tools/smoke_atspi.py" Corvalen "$1"; }
# ink_at_start <shot> <x> <y> <height>: the first 4 pixel columns of a text hold ink.
ink_at_start() {
  [ "$(convert "$work/$1.png" -crop "4x$4+$2+$3" +repage -colorspace Gray -format '%[fx:int(100*minima)]' info:)" -lt 50 ]
}

# Sites with long texts and a password with a line break, as an import brings them.
a11y="$work/a11y"
mkdir -p "$a11y" "$work/bin"
cp "$program" "$a11y/Corvalen"
printf '[main]\r\ntray=1\r\nexit=0\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$a11y/settings.cvl"
address='https://login.example.org/accounts/signin/continue?service=mail&followup=https%3A%2F%2Fmail.example.org'
cat > "$work/long.csv" <<CSV
"Group","Title","Username","Password","URL","Notes"
"Root","Mail","the.very.long.username@example.org","first line
second line","$address",""
CSV
"$build/cli/corvalen-cli" --folder "$a11y" import "$work/long.csv" >/dev/null || fail "the sites could not be imported"
# The desktop's opener as the program finds it: it writes down what it was given.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$work/opened" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PATH="$work/bin:$PATH" \
  "$a11y/Corvalen" >"$work/program-a11y.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 300 visible_window '^Corvalen$' 623 || fail "the main window did not come up for the screen reader"
main="$(visible_window '^Corvalen$' 623)"
wait_for 100 seen Corvalen || fail "AT-SPI shows nothing of the program"
sleep 1
seen Corvalen >"$work/main.txt"
shot a11y-main

grep -qP '^table\tWeb Sites\t' "$work/main.txt" || fail "the site list has no name for screen readers"
frames="$(awk -F'\t' '$1 == "frame" {print $2}' "$work/main.txt")"
[ -z "$frames" ] || fail "dividing lines are announced as frames: $frames"
[ "$(awk -F'\t' '$1 == "separator"' "$work/main.txt" | wc -l)" -ge 2 ] || fail "the dividing lines are not separators"
say "the site list is named \"Web Sites\"; the dividing lines are separators"

# The long address: its start, cut at the end, clear of its caption; the
# whole address is the tooltip (the description screen readers read).
read -r name x y h < <(awk -F'\t' -v a="$address" '$1 == "label" && $3 == a {print $2, $4, $5, $7}' "$work/main.txt") || true
[ -n "${name:-}" ] || fail "the whole address is not the tooltip of its label"
case "$name" in *…) ;; *) fail "the long address is not cut at its end: $name" ;; esac
[ "${address#"${name%…}"}" != "$address" ] || fail "the detail panel does not show the start of the address: $name"
! ink_at_start a11y-main "$x" "$y" "$h" || fail "the long address is cut at its start, against its caption"
read -r x y h < <(awk -F'\t' '$1 == "label" && $3 == "the.very.long.username@example.org" {print $4, $5, $7}' "$work/main.txt") || true
[ -n "${x:-}" ] || fail "the long user name has no tooltip"
! ink_at_start a11y-main "$x" "$y" "$h" || fail "the long user name is cut at its start, against its caption"
! grep -qP '^label\t[^\t]*\\n' "$work/main.txt" || fail "a line break in the detail panel shows as two lines"
say "long texts show their start, cut at the end, with the whole text as tooltip; line breaks stay on one line"

# Settings keeps its controls where they were, none below its buttons; the
# clipboard delay has a dialog of its own.
settings="$(open_dialog 84 '^Settings$')"
size="$(xwininfo -id "$settings" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
[ "$size" = 376x229 ] || fail "Settings measures $size, not 376x229"
sleep 0.5
seen Settings >"$work/settings.txt"
save_top="$(awk -F'\t' '$1 == "push button" && $2 == "Save" {print $5}' "$work/settings.txt")"
[ -n "$save_top" ] || fail "Settings has no Save button"
below="$(awk -F'\t' -v top="$save_top" '($1 == "check box" || $1 == "text" || $1 == "spin button") && $5 + $7 > top {print $1 " " $2}' \
  "$work/settings.txt")"
[ -z "$below" ] || fail "Settings has settings below its Save button: $below"
read -r x y w h < <(awk -F'\t' '$1 == "push button" && $2 == "Clipboard..." {print $4, $5, $6, $7}' "$work/settings.txt") || true
[ -n "${x:-}" ] || fail "Settings has no Clipboard... button"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for 100 visible_window '^Clipboard$' || fail "Clipboard... opened no dialog"
clipboard="$(visible_window '^Clipboard$')"
sleep 0.5
# Read whole before searching: grep -q stopping early would break the pipe.
seen Clipboard >"$work/clipboard.txt"
grep -qP '^spin button\t' "$work/clipboard.txt" || fail "the Clipboard dialog has no field for the delay"
shot settings-clipboard
takes_keys "$clipboard" "the Clipboard dialog"
wait_for 30 in_front "$settings" "$main" || fail "Settings is not in front once the Clipboard dialog has gone"
takes_keys "$settings" "Settings"
say "Settings has nothing below its buttons; Clipboard... opens the dialog of the delay"

# The Links window's five links: links to a screen reader, each reached by
# Tab and opened with Enter.
links="$(open_dialog 180 '^Tamberly On the Internet$')"
sleep 0.5
seen 'Tamberly On the Internet' | awk -F'\t' '$1 == "link" {print $2}' >"$work/links.txt"
[ "$(wc -l <"$work/links.txt")" -eq 5 ] || fail "the Links window shows $(wc -l <"$work/links.txt") links to screen readers, not 5"
: >"$work/opened"
for _ in 1 2 3 4 5; do
  xdotool key Return
  sleep 0.3
  xdotool key Tab
done
wait_for 50 test "$(wc -l <"$work/opened")" -ge 5 || fail "Enter opened $(wc -l <"$work/opened") of the 5 links"
while IFS=$'\t' read -r shown target; do
  case "$target" in *"$shown") ;; *) fail "the link $shown opened $target" ;; esac
done < <(paste "$work/links.txt" "$work/opened")
takes_keys "$links" "the Links window"
say "the five links are links, reached by Tab and opened with Enter"

end_with_exit_button "$main" "$program_pid"
say "passed"
