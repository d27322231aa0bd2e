#!/usr/bin/env bash
# Runs the real program under a virtual X server on a copy of the fixture
# data and checks how it shares its files:
#  - a second copy started on the same folder hands over to the running one,
#    which comes to the front (also from the compact panel), and ends with 0;
#  - files replaced behind the running program (as a sync tool replaces them,
#    by rename) show in its list at once, and the program writes nothing;
#  - a copy that cannot reach the one holding its folder says so and ends;
#  - a run leaves no new file beside the data files.
# Usage: tools/smoke_files.sh <build folder>
set -euo pipefail
smoke_name=smoke-files
source "$(dirname "$0")/smoke_program.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/held"
cp "$program" "$work/data/Corvalen"
cp "$program" "$work/held/Corvalen"
cp "$here"/tests/fixtures/*.cvl "$work/data/"

inner="$work/run-inside-x.sh"
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -u
work="$1"
data="$work/data"
export QT_QPA_PLATFORM=xcb
fail() {
  echo "smoke-files: FAILED: $*" >&2
  [ -n "${first:-}" ] && kill "$first" 2>/dev/null
  [ -n "${cover:-}" ] && kill "$cover" 2>/dev/null
  cat "$work"/*.log >&2 2>/dev/null
  exit 1
}
# The visible window captioned "Corvalen" of the given size, if there is one.
window_of_size() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null); do
    [ "$(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" = "$1" ] && { echo "$id"; return; }
  done
}
wait_for() {  # wait_for <tries> <command...>: until the command prints something
  local out
  for _ in $(seq 1 "$1"); do
    out="$("${@:2}")"
    [ -n "$out" ] && { echo "$out"; return 0; }
    sleep 0.2
  done
  return 1
}
# Top-level windows, topmost first.
stacking() { xwininfo -root -children | awk '/^ +0x/{print $1}'; }
index_of() { stacking | grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1; }
second_copy() {
  local status
  timeout 30 "$data/Corvalen" >"$work/second.log" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "the second copy ended with status $status"
}
# The password that the site list's context menu copies for the row at y.
copied_password() {
  xdotool mousemove --window "$main" 150 "$1" click 3
  sleep 0.5
  xdotool key Down Down Return
  sleep 0.5
  xclip -o -selection clipboard
}

"$data/Corvalen" >"$work/first.log" 2>&1 &
first=$!
main="$(wait_for 150 window_of_size 623x391)" || fail "the main window did not come up"
echo "smoke-files: main window $main is up"
sleep 0.5

# A second copy while another window covers the main window.
xmessage -geometry +250+250 "covering the main window" &
cover=$!
wait_for 50 bash -c "xdotool search --onlyvisible --class Xmessage 2>/dev/null" >/dev/null || fail "no covering window"
sleep 0.3
[ "$(index_of "$main")" -gt 1 ] || fail "the main window was not covered"
second_copy
sleep 0.5
[ "$(index_of "$main")" = 1 ] || fail "the main window did not come to the front: $(stacking | tr '\n' ' ')"
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ] || fail "the main window did not take the focus"
kill "$cover" 2>/dev/null; wait "$cover" 2>/dev/null; cover=""
echo "smoke-files: a second copy ended with 0 and the covered main window came to the front"

# A second copy while the compact panel stands in for the main window.
xdotool mousemove --window "$main" 17 17 click 1
wait_for 50 window_of_size 167x205 >/dev/null || fail "the compact panel did not come up"
[ -z "$(window_of_size 623x391)" ] || fail "the main window stayed up beside the panel"
second_copy
wait_for 50 window_of_size 623x391 >/dev/null || fail "the main window did not come back for the second copy"
sleep 0.5
[ -z "$(window_of_size 167x205)" ] || fail "the compact panel stayed up"
echo "smoke-files: a second copy brought the main window back from the compact panel"

# The first two sites swap places in both files, replaced by rename behind the program.
first_password="$(copied_password 80)"
second_password="$(copied_password 97)"
[ -n "$first_password" ] && [ "$first_password" != "$second_password" ] ||
  fail "could not read two different passwords from the list ('$first_password', '$second_password')"
for f in passwords encoded; do
  { sed -n 2p "$data/$f.cvl"; sed -n 1p "$data/$f.cvl"; sed -n '3,$p' "$data/$f.cvl"; } >"$work/$f.new"
  mv "$work/$f.new" "$data/$f.cvl"
done
sha256sum "$data"/*.cvl >"$work/replaced.sum"
sleep 1.5
[ "$(copied_password 80)" = "$second_password" ] || fail "the list did not show the replaced files"
sha256sum -c --quiet "$work/replaced.sum" || fail "the program wrote to the replaced files"
echo "smoke-files: files replaced behind the program show in its list"

# A folder held by a copy that does not answer: the new copy says so and ends.
flock -n "$work/held" -c 'sleep 60' &
holder=$!
sleep 0.3
"$work/held/Corvalen" >"$work/refused.log" 2>&1 &
refused=$!
box=""
for _ in $(seq 1 100); do
  for id in $(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null); do
    [ "$id" != "$main" ] && box="$id"
  done
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || { kill "$holder" "$refused" 2>/dev/null; fail "no message for a folder held by a copy that does not answer"; }
[ "$(xwininfo -id "$box" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" != 623x391 ] ||
  { kill "$holder" "$refused" 2>/dev/null; fail "a main window came up on a folder held by another copy"; }
xdotool windowfocus --sync "$box" key Return
wait "$refused"
status=$?
kill "$holder" 2>/dev/null
[ "$status" -eq 1 ] || fail "the refused copy ended with status $status"
echo "smoke-files: a copy that cannot reach the one holding its folder says so and ends"

# The Exit button; exit confirmation is off in the fixture.
xdotool mousemove --window "$main" 600 17 click 1
for _ in $(seq 1 50); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$first" 2>/dev/null && fail "the program did not end after Exit"
wait "$first"
status=$?
first=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "smoke-files: the program ended with status 0"
INNER
chmod +x "$inner"
before="$(ls -A "$work/data")"
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" "$inner" "$work"
if [ "$(ls -A "$work/data")" != "$before" ]; then
  echo "smoke-files: FAILED: files were left beside the data files: $(ls -A "$work/data" | tr '\n' ' ')" >&2
  exit 1
fi
echo "smoke-files: passed"
