#!/usr/bin/env bash
# Runs the real program on sites behind a master password, as a user of its
# own, and reads its memory as another process would: after the sites were
# viewed, a password copied, the Edit dialog opened and cancelled, and master
# passwords typed into the Master Password dialog, the idle lock leaves no
# text of any site and no master password in the memory root reads; and the
# program's own user cannot read it at all.
# Usage: tools/smoke_memory.sh <build folder>   (as root, for the read)
set -euo pipefail
smoke_name=smoke-memory
source "$(dirname "$0")/smoke_program.sh"
source "$here/tools/smoke_common.sh"
[ "$(id -u)" -eq 0 ] || { say "skipped: reading another user's memory needs root"; exit 0; }
# The address sanitizer keeps freed blocks as they were, for a while, where
# the system's allocator hands them out again: they are overwritten on free,
# so that what is found is what the program still holds.
export ASAN_OPTIONS="max_free_fill_size=2147483647:free_fill_byte=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

master='blue whale 7'
new_master='amber kite 93'
# A word of each field of each fixture site (tests/fixtures), and the master passwords.
words=(Technews 'Photo Forum' 'Book Shop' _Archive 'bank online' Mailbox
  www.technews.example mail.example.org forum.photos.example books.example.com archive.example.net bank.example
  tomr anna.k shutterbug reader77 keeper client0815
  tom@mail.example anna@mail.example old@mail.example
  'Tn!2007x' letmein42 'f-stop 1.8' 'Ch4pter#9' dusty 'S4fe&Sound'
  "$master" "$new_master")
# The idle lock after a minute; no exit question, so the door ends the run.
printf '[main]\r\ntray=1\r\nexit=0\r\nlockminutes=1\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$work/settings.cvl"
printf '%s\n' "$master" | "$build/cli/corvalen-cli" --folder "$work" passwd --master-password-stdin --kdf-seconds 0.05 \
  >/dev/null 2>&1 || fail "the master password could not be set"

user=nobody
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
chmod 755 "$work"
chown -R "$user" "$work"
scan() { python3 "$here/tools/memory_scan.py" "$program_pid" "$@"; }
scan_as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups /usr/bin/python3 "$here/tools/memory_scan.py" "$program_pid" "$@"; }
# found <scan output>: the count on its last line.
found() { tail -n 1 <<<"$1" | sed -n 's/^found //p'; }

start_x_server
unset WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
  env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 600 main_window || { ps -p "$program_pid" -o pid,stat,cmd || true; fail "the main window did not come up"; }
main="$(main_window)"
sleep 1

# Before the first unlock nothing of a site is in memory: a word found now is
# in the program's or a library's own text, and is not looked for.
out="$(scan "${words[@]}")" || fail "root could not read the program's memory: $out"
if [ "$(found "$out")" != 0 ]; then
  say "found before any unlock, so not looked for:"
  sed '$d' <<<"$out"
  kept=()
  for word in "${words[@]}"; do grep -qF "'$word'" <<<"$out" || kept+=("$word"); done
  words=("${kept[@]}")
fi

in_main() { xdotool windowactivate --sync "$main" 2>/dev/null || true; }
in_main
xdotool type --delay 20 "$master"
xdotool key Return
shows_sites() { [ "$(found "$(scan Technews)")" != 0 ]; }
wait_for 100 shows_sites || fail "the right master password did not show the sites"
say "unlocked: the sites are in memory ($(found "$(scan "${words[@]}")") finds)"

# Every site in the detail panel, one after the other.
in_main
xdotool mousemove --window "$main" 200 84 click 1
for _ in 1 2 3 4 5 6; do xdotool key Down; sleep 0.2; done
# row_menu <downs>: the list's menu on the selected row, that many items down, then Enter.
row_menu() {
  in_main
  xdotool mousemove --window "$main" 200 84 click 3
  sleep 0.5
  xdotool key "$@" Return
  sleep 1
}
row_menu Down Down  # Copy Password
row_menu Down Down Down  # Edit WebSite
wait_for 50 xdotool search --onlyvisible --name '^Edit Site$' || fail "the Edit dialog did not open"
xdotool key Escape
wait_for 50 bash -c "! xdotool search --onlyvisible --name '^Edit Site\$'" || fail "Esc did not close the Edit dialog"
sleep 0.5
row_menu Up Up  # Master Password... (above Password Health...)
dialog="$(xdotool search --onlyvisible --name '^Master Password$' | head -n 1)"
[ -n "$dialog" ] || fail "the Master Password dialog did not open"
shot master-password
xdotool type --delay 20 "$master"
xdotool key Tab
xdotool type --delay 20 "$new_master"
xdotool key Tab
xdotool type --delay 20 "$new_master"
say "sites viewed, a password copied, the Edit dialog cancelled, master passwords typed; waiting for the idle lock"
dialog_gone() { ! xdotool search --onlyvisible --name '^Master Password$' >/dev/null; }
wait_for 900 dialog_gone || fail "the idle lock did not close the Master Password dialog"
sleep 2
shot locked

out="$(scan "${words[@]}")" || fail "root could not read the program's memory: $out"
count="$(found "$out")"
say "after the lock: $count finds of ${#words[@]} words"
left=""
[ "$count" = 0 ] || { sed '$d' <<<"$out" >&2; left="site texts or master passwords are left in memory"; }
if out="$(scan_as_user "${words[@]}" 2>&1)"; then
  say "the program's own user reads $(found "$out") finds"
  left="${left:+$left; }the program's own user could read its memory"
else
  grep -q '^refused' <<<"$out" || fail "the read as the program's user failed otherwise: $out"
  say "the program's own user cannot read its memory"
fi
[ -z "$left" ] || fail "$left"

end_with_exit_button "$main" "$program_pid"
say "passed"
