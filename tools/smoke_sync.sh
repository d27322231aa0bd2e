#!/usr/bin/env bash
# Two machines, one list, under a real sync engine: two Syncthing instances
# on this machine (each with its own home, bound to 127.0.0.1, discovery,
# relays and NAT traversal off, on free ports) keep two data folders in step.
#  1. The list made on one side arrives whole on the other.
#  2. Both sides change the list while the folder is paused on one side; once
#     it runs again Syncthing leaves conflicting copies, `corvalen-cli merge`
#     merges them, and both sides end with the same sites, every password on
#     its own site, no number twice, the copies in backups/.
#  3. The same with the real program running on one side under Xvfb: it
#     merges the copies by itself, says what it did, and both sides agree.
#  4. A master password set on one side: the vault arrives in place of the
#     plain files and opens on the other; changes made apart leave a
#     conflicting vault, which merges; no file on either side holds a site
#     readable.
# Both instances and the program are started here and ended by their PIDs.
# Usage: tools/smoke_sync.sh <build folder>
set -euo pipefail
smoke_name=smoke-sync
source "$(dirname "$0")/smoke_program.sh"
cli="$build/cli/corvalen-cli"
[ -x "$cli" ] || { echo "$smoke_name: FAILED: no corvalen-cli at $cli" >&2; exit 1; }
command -v syncthing >/dev/null || { echo "$smoke_name: FAILED: syncthing is not installed" >&2; exit 1; }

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
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }; done
  exit 1
}
# until <seconds> <command...>: true once the command succeeds.
until_ok() {
  local end=$((SECONDS + $1)); shift
  while ((SECONDS < end)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.5
  done
  return 1
}
free_port() {
  perl -MIO::Socket::INET -e 'my $s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0) or die; print $s->sockport'
}

# --- two Syncthing instances -------------------------------------------------
declare -A home data gui key id listen
for side in one two; do
  home[$side]="$work/home-$side"
  data[$side]="$work/data-$side"
  mkdir -p "${data[$side]}"
  chmod 700 "${data[$side]}"
  syncthing generate --home="${home[$side]}" --no-default-folder --skip-port-probing >"$work/generate-$side.log" 2>&1
  id[$side]="$(syncthing serve --home="${home[$side]}" --device-id)"
  key[$side]="key-$side-$RANDOM$RANDOM"
  gui[$side]="$(free_port)"
  listen[$side]="$(free_port)"
done
for side in one two; do
  other=two; [ "$side" = two ] && other=one
  cat >"${home[$side]}/config.xml" <<EOF
<configuration version="36">
    <folder id="corvalen" label="corvalen" path="${data[$side]}" type="sendreceive" rescanIntervalS="5" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="${id[one]}" introducedBy=""></device>
        <device id="${id[two]}" introducedBy=""></device>
        <minDiskFree unit="%">0</minDiskFree>
        <paused>false</paused>
        <markerName>.stfolder</markerName>
        <maxConflicts>10</maxConflicts>
    </folder>
    <device id="${id[$side]}" name="$side" compression="metadata" introducer="false">
        <address>dynamic</address>
        <paused>false</paused>
    </device>
    <device id="${id[$other]}" name="$other" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:${listen[$other]}</address>
        <paused>false</paused>
    </device>
    <gui enabled="true" tls="false">
        <address>127.0.0.1:${gui[$side]}</address>
        <apikey>${key[$side]}</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${listen[$side]}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
    </options>
</configuration>
EOF
  # What Corvalen writes only for a moment, and the programs themselves, stay on each machine.
  printf '*.tmp.*\nCorvalen\ncorvalen-cli\n' >"${data[$side]}/.stignore"
done
for side in one two; do
  STNODEFAULTFOLDER=1 syncthing serve --home="${home[$side]}" --no-browser --no-restart --no-upgrade \
    --logfile="$work/syncthing-$side.log" >"$work/syncthing-$side.out.log" 2>&1 &
  pids+=($!)
done
api() {  # api <side> <method> <path> [body]
  local side="$1" method="$2" path="$3"
  curl -fsS -X "$method" -H "X-API-Key: ${key[$side]}" ${4:+-d "$4"} "http://127.0.0.1:${gui[$side]}/rest/$path"
}
connected() { api one GET system/connections | grep -q '"connected": *true'; }
until_ok 60 connected || fail "the two Syncthing instances did not connect"
say "two Syncthing instances on 127.0.0.1:${listen[one]} and :${listen[two]} see each other"

# The files both sides must hold alike: the plain pair, or the vault once
# there is a master password (given to every command through master).
shared_files="passwords.cvl encoded.cvl settings.cvl"
master=""
same_files() {
  for f in $shared_files; do
    cmp -s "${data[one]}/$f" "${data[two]}/$f" || return 1
  done
}
no_conflict_copies() { ! ls "${data[one]}" "${data[two]}" | grep -q 'sync-conflict'; }
agree() { same_files && no_conflict_copies; }
# Every site's password is "pw-" and its name; every number once.
# cli_at <side> <command> [arguments...]
cli_at() {
  local side="$1" command="$2"
  shift 2
  if [ -n "$master" ]; then
    printf '%s\n' "$master" | "$cli" --folder "${data[$side]}" "$command" --master-password-stdin "$@"
  else
    "$cli" --folder "${data[$side]}" "$command" "$@"
  fi
}
check_side() {
  local side="$1" list numbers
  list="$(cli_at "$side" list)" || fail "list on side $side: $list"
  numbers="$(cut -f1 <<<"$list")"
  [ "$(sort <<<"$numbers" | uniq -d)" = "" ] || fail "a number stands twice on side $side: $list"
  while IFS=$'\t' read -r number name _; do
    [ -n "$number" ] || continue
    password="$(cli_at "$side" show "$number" --password | sed -n 's/^Password: //p')"
    [[ "$password" == "pw-${name%% (*}" ]] || fail "site $number ($name) on side $side shows the password '$password'"
  done <<<"$list"
}
add() {
  if [ -n "$master" ]; then
    printf '%s\npw-%s\n' "$master" "$3" | "$cli" --folder "${data[$1]}" add --master-password-stdin --name "$3" --user "$2" >/dev/null
  else
    echo "pw-$3" | "$cli" --folder "${data[$1]}" add --name "$3" --user "$2" >/dev/null
  fi
}

# --- 1. the list arrives whole --------------------------------------------------
for name in zero one two three four; do add one me "$name"; done
until_ok 90 same_files || fail "the list did not arrive on side two"
check_side two
[ "$("$cli" --folder "${data[two]}" list | wc -l)" = 5 ] || fail "side two has not the five sites"
say "the list made on side one arrived whole on side two"

# --- 2. both sides change while apart; corvalen-cli merges ------------------------
api two PATCH config/folders/corvalen '{"paused": true}' >/dev/null
sleep 1
"$cli" --folder "${data[one]}" delete 1 >/dev/null
add one me mine
add one me mine-too
"$cli" --folder "${data[two]}" delete 3 >/dev/null
add two me theirs
# Side one's changes are known to its instance (a scan waits until done)
# before side two comes back with its own.
api one POST "db/scan?folder=corvalen" >/dev/null
api two PATCH config/folders/corvalen '{"paused": false}' >/dev/null
copies_on() { ls "${data[$1]}" | grep -q '^passwords\.sync-conflict-.*\.cvl$'; }
until_ok 90 copies_on one || until_ok 30 copies_on two || fail "Syncthing left no conflicting copies"
merge_side=one; copies_on one || merge_side=two
say "Syncthing left conflicting copies on side $merge_side: $(ls "${data[$merge_side]}" | grep sync-conflict | tr '\n' ' ')"
merged=""
for _ in $(seq 1 60); do
  if merged="$("$cli" --folder "${data[$merge_side]}" merge 2>&1)" && [[ "$merged" == *"merged"* ]]; then break; fi
  merged=""
  sleep 1
done
[ -n "$merged" ] || fail "corvalen-cli merge did not merge the copies"
say "$merged"
until_ok 90 agree || fail "the two sides did not end with the same files"
for side in one two; do check_side "$side"; done
names="$("$cli" --folder "${data[one]}" list | cut -f2 | sort | tr '\n' ' ')"
[ "$names" = "four mine mine-too theirs two zero " ] || fail "the merged list holds: $names"
ls "${data[one]}"/backups/*/*/ | grep -q 'passwords.sync-conflict' || fail "the copies are not in backups/"
say "both sides hold the same merged sites: $names"

# --- 3. the real program merges by itself ----------------------------------------
if [ -x "$program" ] && command -v xvfb-run >/dev/null; then
  api two PATCH config/folders/corvalen '{"paused": true}' >/dev/null
  sleep 1
  add one me from-one
  add two me from-two
  api one POST "db/scan?folder=corvalen" >/dev/null
  cp "$program" "${data[one]}/Corvalen"
  inner="$work/run-inside-x.sh"
  cat >"$inner" <<'INNER'
#!/usr/bin/env bash
set -u
folder="$1"; work="$2"; unpause="$3"
export QT_QPA_PLATFORM=xcb
"$folder/Corvalen" >"$work/program.log" 2>&1 &
pid=$!
echo "$pid" >"$work/program.pid"
main=""
for _ in $(seq 1 150); do
  main="$(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null | head -n 1)"
  [ -n "$main" ] && break
  sleep 0.2
done
[ -n "$main" ] || { echo "no main window" >&2; kill "$pid"; exit 1; }
bash -c "$unpause"
box=""
for _ in $(seq 1 450); do
  for id in $(xdotool search --onlyvisible --name '^Corvalen$' 2>/dev/null); do [ "$id" != "$main" ] && box="$id"; done
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || { echo "the program told nothing of a merge" >&2; kill "$pid"; exit 1; }
import -window root "$work/merged.png" 2>/dev/null || true
xdotool windowfocus --sync "$box" key Return
sleep 1
kill -TERM "$pid"
wait "$pid" 2>/dev/null
exit 0
INNER
  chmod +x "$inner"
  unpause="curl -fsS -X PATCH -H 'X-API-Key: ${key[two]}' -d '{\"paused\": false}' http://127.0.0.1:${gui[two]}/rest/config/folders/corvalen >/dev/null"
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" "$inner" "${data[one]}" "$work" "$unpause" \
    >"$work/xvfb.log" 2>&1 || fail "the program under Xvfb: $(cat "$work/xvfb.log")"
  if [ -n "${SMOKE_SHOTS:-}" ]; then mkdir -p "$SMOKE_SHOTS" && cp "$work/merged.png" "$SMOKE_SHOTS/$smoke_name-merged.png"; fi
  rm -f "${data[one]}/Corvalen"
  until_ok 90 agree || fail "the two sides did not agree after the program's merge"
  for side in one two; do check_side "$side"; done
  names="$("$cli" --folder "${data[two]}" list | cut -f2 | sort | tr '\n' ' ')"
  [ "$names" = "four from-one from-two mine mine-too theirs two zero " ] || fail "after the program's merge: $names"
  say "the program merged the copies by itself and told so; both sides hold: $names"
else
  say "no program or no Xvfb: the program's own merge was not tried"
fi

# --- 4. a vault travels whole, its conflicting copies merge, nothing readable ----
printf 'sync master key\nsync master key\n' |
  "$cli" --folder "${data[one]}" passwd --master-password-stdin --kdf-seconds 0 >/dev/null ||
  fail "the master password could not be set on side one"
master="sync master key"
# The default values travel inside the vault; there is no file of their own.
shared_files="sites.cvault settings.cvl"
vault_arrived() { same_files && [ ! -e "${data[two]}/passwords.cvl" ] && [ ! -e "${data[two]}/encoded.cvl" ]; }
until_ok 90 vault_arrived || fail "the vault did not arrive on side two in place of the plain files"
check_side two
say "the vault made on side one arrived whole on side two and opens there"
api two PATCH config/folders/corvalen '{"paused": true}' >/dev/null
sleep 1
add one me vault-one
add two me vault-two
api one POST "db/scan?folder=corvalen" >/dev/null
api two PATCH config/folders/corvalen '{"paused": false}' >/dev/null
vault_copies_on() { ls "${data[$1]}" | grep -q '^sites\.sync-conflict-.*\.cvault$'; }
until_ok 90 vault_copies_on one || until_ok 30 vault_copies_on two || fail "Syncthing left no conflicting vault"
merge_side=one; vault_copies_on one || merge_side=two
merged="$(cli_at "$merge_side" merge 2>&1)" || fail "merge of the vault's copies: $merged"
[[ "$merged" == *"merged"* ]] || fail "the vault's copies were not merged: $merged"
say "$merged"
until_ok 90 agree || fail "the two sides did not end with the same vault"
for side in one two; do check_side "$side"; done
# Both sides added a site under the same number on the same day; a vault
# keeps no record to tell that from one site edited on both, so the merge
# keeps both, one of them named as the other machine's version.
names="$(cli_at one list | cut -f2 | sed 's/ (other machine.s version)$//' | sort | tr '\n' ' ')"
[ "$names" = "four from-one from-two mine mine-too theirs two vault-one vault-two zero " ] ||
  fail "the merged vault holds: $names"
# No name or password of a site in any file on either side, backups included.
for side in one two; do
  for text in mine-too theirs from-one from-two vault-one vault-two pw-zero pw-four pw-mine pw-theirs pw-vault; do
    found="$(grep -r -l -a -F -- "$text" "${data[$side]}" 2>/dev/null | grep -v -e '/Corvalen$' -e '/corvalen-cli$' || true)"
    [ -z "$found" ] || fail "side $side holds \"$text\" readable in: $found"
  done
done
say "the vault's copies merged; both sides hold: $names and no readable site"
say "passed"
