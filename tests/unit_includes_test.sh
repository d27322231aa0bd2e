#!/usr/bin/env bash
# How the source units include each other: a unit is a header and its source
# file (store/sitestore.h and store/sitestore.cpp). No two units may include
# each other, however far round, and a unit that includes the site store's
# header uses the store, not only what reaches it through there.
# Usage: unit_includes_test.sh <source tree>
set -uo pipefail
cd "$1" || exit 2
failures=0

# Every unit that includes another, as "includer included" pairs.
edges="$(mktemp)"
trap 'rm -f "$edges"' EXIT
for file in $(find app browser_link cli lists platform store ui -name '*.h' -o -name '*.cpp' | sort); do
  unit="${file%.*}"
  sed -nE 's#^\#include "((app|browser_link|cli|lists|platform|store|ui)/[^"]+)\.h".*#\1#p' "$file" | while read -r included; do
    [ "$included" != "$unit" ] && echo "$unit $included"
  done
done | sort -u >"$edges"
if ! loops="$(tsort "$edges" 2>&1 >/dev/null)"; then
  echo "FAILED: units include each other:" >&2
  echo "$loops" | sed -n 's/^tsort: //p' | grep -v 'input contains a loop' >&2
  failures=$((failures + 1))
else
  echo "ok: $(wc -l <"$edges") includes between units, none of them round"
fi

# What store/sitestore.h declares of its own.
sitestore_names='SiteStore|ProgramSettings|ClearClipboardSeconds|ReplaceSiteEntry'
for file in $(grep -rlE '^#include "store/sitestore\.h"' app cli lists platform store ui | sort); do
  [ "$file" = store/sitestore.cpp ] && continue
  # grep -c reads to the end: an early stop would break the pipe under pipefail.
  uses="$(grep -v '^#include' "$file" | grep -cE "\b($sitestore_names)\b")"
  if [ "$uses" -eq 0 ]; then
    echo "FAILED: $file includes store/sitestore.h but uses nothing of it" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "ok: every unit that includes the store's header uses the store"
exit $((failures > 0))
