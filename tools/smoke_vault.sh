#!/usr/bin/env bash
# Runs the real program on sites behind a master password, on a desktop with
# a session bus: it starts locked with no site to be seen (as a screen reader
# sees the windows, AT-SPI), refuses a wrong master password (said with the
# field), shows the sites once the right one is typed, with the keyboard in the
# list on the first site, where Down moves on, Ctrl+N opens Add; it locks
# again with Ctrl+L, after which the keys typed in the list do not spoil the
# next unlock, which comes back to the site selected before; and it locks when
# the desktop's screen saver says the screen locked.
# Usage: tools/smoke_vault.sh <build folder>
# With SMOKE_SHOTS set to a folder, the screenshots are kept there.
set -euo pipefail
smoke_name=smoke-vault
source "$(dirname "$0")/smoke_program.sh"
source "$here/tools/smoke_common.sh"

master='blue whale 7'
# No exit question, so the door ends the run.
printf '[main]\r\ntray=1\r\nexit=0\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$work/settings.cvl"
# The lowest key cost, so that each unlock takes a moment only.
printf '%s\n' "$master" | "$build/cli/corvalen-cli" --folder "$work" passwd --master-password-stdin --kdf-seconds 0.05 \
  >/dev/null 2>&1 || fail "the master password could not be set"
[ -f "$work/sites.cvault" ] || fail "no vault was written"
! ls "$work"/passwords.cvl "$work"/encoded.cvl >/dev/null 2>&1 || fail "the plain files are still there"
! grep -rlaF Technews "$work" --exclude=Corvalen || fail "a site's name is readable in the data folder"
say "the fixture sites are behind a master password; no file shows a site's name"

start_x_server
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# A session bus of its own: the screen reader's and the screen saver's.
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" || fail "no session bus"
pids+=("$(sed -n 2p "$work/bus")")
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS
seen() { timeout 30 "$here/tools/smoke_atspi.py" Corvalen Corvalen; }
# Taken whole before it is searched: grep -q would stop reading early and
# break the pipe under pipefail.
shows_sites() { local out; out="$(seen)" && grep -qP '\tTechnews\t' <<<"$out"; }
shows_unlock_view() {
  local out
  out="$(seen)" && grep -qP '^push button\tUnlock\t' <<<"$out" && ! grep -qF Technews <<<"$out"
}
says() { local out; out="$(seen)" && grep -qF "$1" <<<"$out"; }
# selected_site <name>: the list has the keyboard focus, and the row of that site is selected.
selected_site() {
  local out
  out="$(seen)" && grep -qP '^table\tWeb Sites\t([^\t]*\t){5}[^\t]*focused' <<<"$out" \
    && grep -qP "^table cell\t$1\t([^\t]*\t){5}[^\t]*selected" <<<"$out"
}

env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 300 main_window || fail "the main window did not come up"
main="$(main_window)"
wait_for 100 seen || fail "AT-SPI shows nothing of the program"
sleep 1
shot locked
shows_unlock_view || fail "the program did not start locked"
say "starts locked: the unlock view, no site"

# type_master <text>: typed into the focused master password field, then Enter.
type_master() {
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool type --delay 20 "$1"
  xdotool key Return
}
type_master 'green fox'
wait_for 100 says 'The master password is not right.' || fail "a wrong master password was not refused plainly"
shows_unlock_view || fail "a wrong master password showed the sites"
shot refused
seen >"$work/refused.txt"
grep -qP '^password text\t[^\t]*\tThe master password is not right\.' "$work/refused.txt" \
  || fail "the master password field does not tell screen readers why it was refused"
say "a wrong master password is refused, and the field says so to screen readers"

type_master "$master"
wait_for 100 shows_sites || fail "the right master password did not show the sites"
shot unlocked
wait_for 50 selected_site Technews || fail "after the unlock the keyboard is not in the list on the first site"
xdotool key Down
wait_for 50 selected_site Mailbox || fail "Down did not move the selection to the next site"
say "the right master password shows the sites, the keyboard in the list: Down moves on"

xdotool key ctrl+n
wait_for 100 xdotool search --onlyvisible --name '^Add New Site$' || fail "Ctrl+N did not open Add"
xdotool key Escape
wait_for 50 bash -c "! xdotool search --onlyvisible --name '^Add New Site\$'" || fail "Esc did not close Add"
say "Ctrl+N opens Add"

xdotool windowactivate --sync "$main" 2>/dev/null || true
# Typed into the list, not into the hidden master password field.
xdotool type --delay 20 'stray'
xdotool key ctrl+l
wait_for 100 shows_unlock_view || fail "Ctrl+L did not lock"
shot ctrl-l
say "Ctrl+L locks"

type_master "$master"
wait_for 100 shows_sites || fail "the sites did not come back: what was typed after the unlock spoilt the next one"
wait_for 50 selected_site Mailbox || fail "the unlock did not come back to the site selected before the lock"
say "the unlock brings the keyboard back to the site selected before"
dbus-send --session --type=signal /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.ActiveChanged boolean:true \
  || fail "the screen saver's signal could not be sent"
wait_for 100 shows_unlock_view || fail "the screen lock did not lock the program"
say "the desktop's screen lock locks"

end_with_exit_button "$main" "$program_pid"
! ls "$work"/passwords.cvl "$work"/encoded.cvl >/dev/null 2>&1 || fail "the program left plain files behind"
say "passed"
