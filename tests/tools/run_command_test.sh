#!/usr/bin/env bash
# The run command's parts as an ordinary user meets them: the package check
# asks for root only when a package is missing, and the program is installed
# into a private folder of the user's own, outside the source tree, which
# keeps the data files across installs.
# Usage: run_command_test.sh <source tree> <build folder>
set -uo pipefail
src="$1"
build="$2"
work="$(mktemp -d)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
# result <status of the checks just made> <what they check>
result() {
  if [ "$1" -eq 0 ]; then echo "ok: $2"; else echo "FAILED: $2" >&2; failures=$((failures + 1)); fi
}
# An ordinary user: nobody, when this runs as root.
as_user() {
  if [ "$EUID" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}
user_name="$(as_user id -un)"

# --- The package check, with a PATH of its own: a dpkg-query that reports
# the packages in $MISSING as not installed, and an apt-get and a sudo that
# only write down how they were called.
fakes="$work/bin"
mkdir "$fakes"
for tool in grep env cat; do ln -s "$(command -v "$tool")" "$fakes/$tool"; done
cat >"$fakes/dpkg-query" <<'FAKE'
#!/bin/bash
for p in $MISSING; do [ "${@: -1}" = "$p" ] && exit 1; done
printf 'install ok installed'
FAKE
cat >"$fakes/apt-get" <<'FAKE'
#!/bin/bash
echo "apt-get $* as $(id -u)" >>"$CALLS"
FAKE
cat >"$fakes/sudo.fake" <<'FAKE'
#!/bin/bash
echo "sudo" >>"$CALLS"
exec "$@"
FAKE
ln -s "$(command -v id)" "$fakes/id"
chmod 755 "$fakes"/*
calls="$work/calls"
deps() {  # deps <run as: user|root> <missing packages> <with sudo: yes|no>
  : >"$calls"
  chmod 666 "$calls"
  rm -f "$fakes/sudo"
  [ "$3" = yes ] && ln -s "$fakes/sudo.fake" "$fakes/sudo"
  local run=(env -i PATH="$fakes" MISSING="$2" CALLS="$calls" /bin/bash "$src/tools/deps.sh")
  if [ "$1" = user ]; then as_user "${run[@]}"; else "${run[@]}"; fi
}

deps user "" no >"$work/out" 2>&1
[ $? -eq 0 ] && [ ! -s "$calls" ]
result $? "nothing missing: an ordinary user passes without apt-get"
deps user "xdotool fp-utils" no >"$work/out" 2>&1
status=$?
[ "$status" -ne 0 ] && [ ! -s "$calls" ] && grep -q "only root can install them: xdotool fp-utils" "$work/out"
result $? "missing, no sudo: an ordinary user is told and nothing runs"
deps user "xdotool" yes >"$work/out" 2>&1
[ $? -eq 0 ] && [ "$(grep -c '^sudo$' "$calls")" = 2 ] && grep -q "^apt-get install .* xdotool as" "$calls"
result $? "missing, with sudo: an ordinary user installs through sudo"
if [ "$EUID" -eq 0 ]; then
  deps root "xdotool" yes >"$work/out" 2>&1
  [ $? -eq 0 ] && ! grep -q '^sudo$' "$calls" && grep -q "^apt-get install .* xdotool as 0$" "$calls"
  result $? "missing, as root: apt-get runs without sudo"
fi

# --- Installing, as an ordinary user into a home of the user's own.
home="$work/home"
mkdir "$home"
[ "$EUID" -eq 0 ] && chown nobody:nogroup "$home"
# In real use the build folder is the user's own; here cmake must be able to
# write its list of installed files into this one.
touch "$build/install_manifest.txt" && chmod 666 "$build/install_manifest.txt"
folder="$home/Corvalen"
as_user env HOME="$home" bash "$src/tools/install.sh" "$build" "$folder" >"$work/out" 2>&1
[ $? -eq 0 ] && [ -x "$folder/Corvalen" ] && [ -d "$folder/help" ]
result $? "an ordinary user installs the program"
for manifest in .config/chromium/NativeMessagingHosts .config/google-chrome/NativeMessagingHosts .mozilla/native-messaging-hosts; do
  [ -x "$folder/corvalen-browser" ] && grep -q "\"path\": \"$folder/corvalen-browser\"" "$home/$manifest/org.tamberly.corvalen.json" || false
  result $? "the install names the browser host beside the program in $manifest"
done
[ "$(stat -c '%a %U' "$folder")" = "700 $user_name" ] && [ "$(stat -c '%U' "$folder/Corvalen")" = "$user_name" ]
result $? "the new folder is the user's own, mode 0700"
as_user bash -c "printf '0|kept\r\n' >'$folder/passwords.cvl'"
as_user bash "$src/tools/install.sh" "$build" "$folder" >"$work/out" 2>&1
[ $? -eq 0 ] && [ "$(cat "$folder/passwords.cvl")" = "$(printf '0|kept\r')" ]
result $? "installing again keeps the data files"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$folder/Corvalen" >"$work/out" 2>&1
status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <"$work/out")" -eq 1 ] && grep -q "no display.*xvfb-run -a Corvalen" "$work/out"
result $? "with no display at all, the program says so in one line and how to run it"
bash "$src/tools/install.sh" "$build" "$src/build-somewhere/Corvalen" >"$work/out" 2>&1
status=$?
[ "$status" -ne 0 ] && [ ! -e "$src/build-somewhere" ] && grep -q "inside the source tree" "$work/out"
result $? "a folder inside the source tree is refused"

[ "$failures" -eq 0 ] || { cat "$work/out" >&2; exit 1; }
