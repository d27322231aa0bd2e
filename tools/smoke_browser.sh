#!/usr/bin/env bash
# The browser extension in Chromium and then Firefox (both headless) against
# the real Corvalen under an X server: Corvalen runs on fixture sites behind a master password,
# the extension is loaded unpacked from browser/dist/chromium, the native
# host is corvalen-browser beside the program, and login pages are served on
# 127.0.0.1 under real-looking and look-alike host names. Corvalen's
# questions are answered with xdotool. Afterwards nothing of a password may
# be in the program's, the browser's or the host's output.
# Usage: tools/smoke_browser.sh <build folder>
# With SMOKE_SHOTS set to a folder, the screenshots (Corvalen's questions) are kept there.
set -euo pipefail
smoke_name=smoke-browser
source "$(dirname "$0")/smoke_program.sh"
source "$here/tools/smoke_common.sh"

# The extension and the test's packages, exactly as the lock file pins them.
bash "$here/tools/build_extension.sh" >"$work/extension.log" 2>&1 || { cat "$work/extension.log" >&2; fail "the extension could not be built"; }

cp "$build/browser_host/corvalen-browser" "$build/cli/corvalen-cli" "$work/"
master='blue whale 7'
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
# add <name> <address> <user> <password>
add() {
  printf '%s\n' "$4" | "$work/corvalen-cli" --folder "$work" add --name "$1" --address "$2" --user "$3" >/dev/null \
    || fail "the site $1 could not be added"
}
rm -f "$work/passwords.cvl" "$work/encoded.cvl"
printf '[main]\r\ntray=1\r\nexit=0\r\n[visual]\r\nsplash=0\r\nflat=1\r\n' > "$work/settings.cvl"
add Bank "http://www.bank.example:$port/" ann Ann-Secret-1
add Shop "http://shop.example:$port" carl Carl-Secret-2
add "Bank (https only)" "https://bank.example" eve Eve-Secret-4
printf '%s\n' "$master" | "$work/corvalen-cli" --folder "$work" passwd --master-password-stdin --kdf-seconds 0.05 \
  >/dev/null 2>&1 || fail "the master password could not be set"
mkdir -p "$work/home"
"$work/corvalen-cli" browser install --home "$work/home" >/dev/null || fail "corvalen-cli browser install failed"
for manifest in "$work"/home/.config/chromium/NativeMessagingHosts/org.tamberly.corvalen.json \
  "$work"/home/.mozilla/native-messaging-hosts/org.tamberly.corvalen.json; do
  grep -q "\"path\": \"$work/corvalen-browser\"" "$manifest" || fail "$manifest does not name the host beside the program"
done
say "the fixture: three sites behind a master password, the host manifests written"

start_x_server
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$work/Corvalen" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 300 main_window || fail "the main window did not come up"
main="$(main_window)"

# run_browser <browser> <user name of the login to save> <bank site allowed always already: 0 or 1>
run_browser() {
  local status=0
  if [ -n "${SMOKE_SHOTS:-}" ]; then mkdir -p "$SMOKE_SHOTS"; fi
  SHOTS="${SMOKE_SHOTS:-}" BROWSER="$1" SAVE_USER="$2" REMEMBERED="$3" CORVALEN_FOLDER="$work" PAGES_PORT="$port" MASTER="$master" \
    HOME_FOLDER="$work/home" PROFILE="$work/$1" timeout 240 node "$here/browser/test/browser.mjs" >"$work/$1.log" 2>&1 || status=$?
  grep -E '^(ok|FAILED|chromium|firefox)' "$work/$1.log" | sed "s/^/$smoke_name: $1: /"
  shot "$1"
  [ "$status" -eq 0 ] || { tail -n 40 "$work/$1.log" >&2; fail "the tests in $1 failed"; }
}
run_browser chromium dora 0
run_browser firefox erin 1

end_with_exit_button "$main" "$program_pid"
# Exactly one site more from each browser: the login saved from the page, with its own address.
listed="$(printf '%s\n' "$master" | "$work/corvalen-cli" --folder "$work" list --master-password-stdin)"
[ "$(wc -l <<<"$listed")" -eq 5 ] && grep -qP "\thttp://news.example:$port\tdora$" <<<"$listed" \
  && grep -qP "\thttp://news.example:$port\terin$" <<<"$listed" || fail "the saved logins are not the new sites: $listed"
say "each browser's saved login is one new site"
for secret in Ann-Secret-1 Carl-Secret-2 dora-Pass-3 erin-Pass-3 Eve-Secret-4; do
  ! grep -qF "$secret" "$work/program.log" "$work/chromium.log" "$work/firefox.log" || fail "a password appears in the output"
  ! grep -rqF "$secret" "$work"/firefox/storage/default/moz-extension* || fail "a password appears in the extension's storage"
  ! grep -rqF "$secret" "$work/chromium/Default/Local Extension Settings" || fail "a password appears in the extension's storage"
done
say "no password in the program's, the browser's or the host's output, nor in the extension's storage"
say "passed"
