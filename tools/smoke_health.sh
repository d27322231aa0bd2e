#!/usr/bin/env bash
# Runs the real program on the fixture sites, on a desktop with a session
# bus, and opens "Password Health..." from the site list's menu: the window
# lists the sites to change, each with its reason, as a screen reader sees it
# (AT-SPI), and never a password; Escape closes it.
# Usage: tools/smoke_health.sh <build folder>
# With SMOKE_SHOTS set to a folder, the screenshots are kept there.
set -euo pipefail
smoke_name=smoke-health
source "$(dirname "$0")/smoke_program.sh"
source "$here/tools/smoke_common.sh"

printf '[main]\r\ntray=1\r\nexit=0\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$work/settings.cvl"
# The fixture's passwords, to look for in the window (read before the program
# holds the folder).
cli="$build/cli/corvalen-cli"
for number in $("$cli" --folder "$work" list | cut -f1); do
  "$cli" --folder "$work" show "$number" --password | sed -n 's/^Password: //p'
done >"$work/passwords.txt"
[ -s "$work/passwords.txt" ] || fail "the fixture's passwords could not be read"

start_x_server
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" || fail "no session bus"
pids+=("$(sed -n 2p "$work/bus")")
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS
seen() { timeout 30 "$here/tools/smoke_atspi.py" Corvalen "$1"; }
health_window() { xdotool search --onlyvisible --name '^Password Health$' 2>/dev/null | head -n 1 | grep .; }

env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 600 main_window || fail "the main window did not come up"
main="$(main_window)"
wait_for 100 seen Corvalen || fail "AT-SPI shows nothing of the program"
sleep 1

# The list's menu: a right click on the list; its last item is "Password Health...".
seen Corvalen >"$work/main.txt"
read -r x y w h < <(awk -F'\t' '$1 == "table" && $2 == "Web Sites" {print $4, $5, $6, $7}' "$work/main.txt") || true
[ -n "${x:-}" ] || fail "no site list to right-click"
xdotool mousemove $((x + w / 2)) $((y + h / 3)) click 3
sleep 0.5
xdotool key Up Return
wait_for 100 health_window || fail "\"Password Health...\" opened no window"
health="$(health_window)"
sleep 1
seen 'Password Health' >"$work/health.txt"
shot health

grep -qP '^table\tPasswords to change, worst first\t' "$work/health.txt" || fail "the findings have no name for screen readers"
rows="$(grep -cP '^table cell\t[^\t]*(Not changed since|Weak:|Used on|Short:|No password)' "$work/health.txt" || true)"
[ "$rows" -gt 0 ] || fail "no finding names its reason: $(cat "$work/health.txt")"
grep -qP '^label\t[0-9]+ findings? on [0-9]+ sites, worst first' "$work/health.txt" || fail "no count of the findings"
grep -qP '^push button\tChoose\.\.\.\t' "$work/health.txt" || fail "no button to choose a breach list"
while IFS= read -r password; do
  [ -z "$password" ] || ! grep -qF -- "$password" "$work/health.txt" || fail "the window shows a password"
done <"$work/passwords.txt"
say "the Password Health window lists $rows reasons for a screen reader, with the count, and no password"

xdotool windowactivate --sync "$health" 2>/dev/null || true
xdotool key Escape
wait_for 50 bash -c '! xdotool search --onlyvisible --name "^Password Health$" >/dev/null 2>&1' || fail "Escape did not close the window"
say "Escape closes it"
end_with_exit_button "$main" "$program_pid"
