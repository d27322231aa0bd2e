#!/usr/bin/env bash
# Typing into another program's window, on an X server with a window
# manager: a window of our own (tests/ui/key_recorder.py) writes down what its
# key presses give, and the typist must bring every character exactly, with
# the US and the German layout (setxkbmap de), also characters no key of the
# layout gives (é ß ü € 日本 and an emoji), and type nothing once another
# window has the focus. Then the real program on the fixture sites: Ctrl+Alt+A
# types the login of the site a window's title names, a title naming two
# brings the chooser, and in the program's own window nothing happens.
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

# The real program on the fixture sites: Ctrl+Alt+A in a window whose title
# names one site types that site's user name, Tab, password and Enter into it.
printf '[main]\r\ntray=1\r\nexit=0\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$work/settings.cvl"
password="$("$build/cli/corvalen-cli" --folder "$work" show 4 --password | sed -n 's/^Password: //p')"
mailbox="$("$build/cli/corvalen-cli" --folder "$work" show 1 --password | sed -n 's/^Password: //p')"
[ -n "$password" ] && [ -n "$mailbox" ] || fail "the fixture's passwords could not be read"
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 600 main_window || fail "the main window did not come up"
main="$(main_window)"
/usr/bin/python3 "$here/tests/ui/key_recorder.py" "Your account - books.example.com - Browser" "$work/typed.txt" \
  2>"$work/recorder.log" &
pids+=($!)
wait_for 100 xdotool search --name 'Browser$' || fail "the recording window did not come up"
recorder="$(xdotool search --name 'Browser$' | head -n 1)"
xdotool windowactivate --sync "$recorder"
xdotool key --clearmodifiers ctrl+alt+a
typed() { [ "$(cat "$work/typed.txt" 2>/dev/null)" = "$(printf 'reader77\t%s' "$password")" ]; }
wait_for 100 typed || fail "Ctrl+Alt+A typed \"$(cat "$work/typed.txt" 2>/dev/null)\", not Book Shop's login"
say "Ctrl+Alt+A typed Book Shop's user name, Tab, password and Enter into the window whose title holds its host"

# A title that names two sites: the chooser asks; Escape types nothing, the
# name and Enter type that site's login into the window that was in front.
/usr/bin/python3 "$here/tests/ui/key_recorder.py" "Technews or Mailbox - Reader" "$work/typed2.txt" \
  2>"$work/recorder2.log" &
pids+=($!)
wait_for 100 xdotool search --name 'Reader$' || fail "the second recording window did not come up"
reader="$(xdotool search --name 'Reader$' | head -n 1)"
chooser() { xdotool search --onlyvisible --name '^Auto-Type$' 2>/dev/null | head -n 1 | grep .; }
xdotool windowactivate --sync "$reader"
xdotool key --clearmodifiers ctrl+alt+a
wait_for 100 chooser || fail "a title naming two sites brought no chooser"
xdotool windowactivate --sync "$(chooser)" 2>/dev/null || true
xdotool key Escape
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Auto-Type\$" >/dev/null 2>&1' || fail "Escape left the chooser open"
sleep 0.5
[ ! -s "$work/typed2.txt" ] || fail "the chooser typed after Escape: $(cat "$work/typed2.txt")"
xdotool windowactivate --sync "$reader"
xdotool key --clearmodifiers ctrl+alt+a
wait_for 100 chooser || fail "the chooser did not come again"
xdotool windowactivate --sync "$(chooser)" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 20 Mailbox
xdotool key Return
typed2() { [ "$(cat "$work/typed2.txt" 2>/dev/null)" = "$(printf 'anna.k\t%s' "$mailbox")" ]; }
wait_for 100 typed2 || fail "the chooser typed \"$(cat "$work/typed2.txt" 2>/dev/null)\", not Mailbox's login"
say "two sites in the title bring the chooser: Escape types nothing, Enter types the chosen site's login"

# In the program's own window it types nothing and asks nothing.
: >"$work/typed.txt"
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers ctrl+alt+a
sleep 1
! xdotool search --onlyvisible --name '^Auto-Type$' >/dev/null 2>&1 || fail "Ctrl+Alt+A in the program's own window opened the chooser"
[ ! -s "$work/typed.txt" ] || fail "Ctrl+Alt+A in the program's own window typed elsewhere"
say "in the program's own window Ctrl+Alt+A does nothing"
end_with_exit_button "$main" "$program_pid"
