#!/usr/bin/env bash
# Starts the real program under a virtual X server on a copy of the fixture
# data, waits for its main window, ends it with its Exit button and checks
# that it ended cleanly. Usage: tools/smoke.sh <build folder>
set -euo pipefail
smoke_name=smoke
source "$(dirname "$0")/smoke_program.sh"

# The data files live beside the executable, so the program runs from a copy.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/Corvalen"
cp "$here"/tests/fixtures/*.cvl "$work/"
before="$(sha256sum "$work"/*.cvl)"

inner="$work/run-inside-x.sh"
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -u
work="$1"
export QT_QPA_PLATFORM=xcb
"$work/Corvalen" >"$work/program.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 150); do
  window="$(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "smoke: FAILED: the main window did not come up" >&2
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  cat "$work/program.log" >&2
  exit 1
fi
size="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
echo "smoke: main window $window is up, $size"
if [ "$size" != "623x391" ]; then
  echo "smoke: FAILED: main window measures $size, not 623x391" >&2
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  exit 1
fi
# The Exit button sits at 585,2 (30 x 30); exit confirmation is off in the fixture.
sleep 0.5
xdotool mousemove --window "$window" 600 17 click 1
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  echo "smoke: FAILED: the program did not end after Exit" >&2
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "smoke: FAILED: the program ended with status $status" >&2
  cat "$work/program.log" >&2
  exit 1
fi
echo "smoke: the program ended with status 0"
INNER
chmod +x "$inner"
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" "$inner" "$work"
if [ "$(sha256sum "$work"/*.cvl)" != "$before" ]; then
  echo "smoke: FAILED: the data files changed although nothing was edited" >&2
  exit 1
fi
echo "smoke: passed"
# A second copy on the same files, and files replaced behind the program.
bash "$here/tools/smoke_files.sh" "$build"
