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
