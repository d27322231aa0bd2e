# Shared by the smoke runs that start their own X server: sourced after
# tools/smoke_program.sh.
# Gives a work folder with a copy of the program and the fixture sites
# (settings: tray and exit question on, no splash), the helpers below, and
# cleans up every process it was told of (pids) on exit.

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

say() { echo "$smoke_name: $*"; }
fail() {
  echo "$smoke_name: FAILED: $*" >&2
  for log in "$work"/program*.log; do [ -f "$log" ] && cat "$log" >&2; done
  exit 1
}
# wait_for <tenths of a second> <command...>: true once the command succeeds.
wait_for() {
  local tries="$1"; shift
  for _ in $(seq 1 "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}
# shot <name>: a screenshot of the whole screen, kept in $SMOKE_SHOTS when set.
shot() {
  import -window root "$work/$1.png"
  if [ -n "${SMOKE_SHOTS:-}" ]; then mkdir -p "$SMOKE_SHOTS" && cp "$work/$1.png" "$SMOKE_SHOTS/$smoke_name-$1.png"; fi
}
# main_window: the id of the program's mapped main window; fails while there is none.
main_window() { xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1 | grep .; }
# end_with_exit_button <main window> <pid>: ends the program with the Exit
# button on its tool bar; fails unless it ends, with status 0.
end_with_exit_button() {
  xdotool mousemove --window "$1" 600 17 click 1
  wait_for 100 bash -c "! kill -0 $2" || fail "the program did not end from its Exit button"
  local status=0
  wait "$2" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
# start_x_server: an X server on a display number nobody uses (the server
# picks it); sets DISPLAY.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 100 test -s "$work/display" || fail "the X server did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# The data files live beside the executable, so the program runs from a copy.
cp "$program" "$work/Corvalen"
cp "$here"/tests/fixtures/passwords.cvl "$here"/tests/fixtures/encoded.cvl "$work/"
printf '[index]\r\nnext=8\r\ntotal=6\r\n[main]\r\ntray=1\r\nexit=1\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$work/settings.cvl"
