#!/usr/bin/env bash
# Builds the browser extension into browser/dist/chromium and browser/dist/firefox,
# with its packages exactly as browser/package-lock.json pins them; they are
# installed again (npm ci) only when the lock file changed.
set -euo pipefail
browser="$(cd "$(dirname "$0")/../browser" && pwd)"
lock_sum="$(sha256sum "$browser/package-lock.json" | cut -d' ' -f1)"
if [ "$(cat "$browser/node_modules/.installed-lock" 2>/dev/null)" != "$lock_sum" ]; then
  log="$(mktemp)"
  (cd "$browser" && npm ci --no-audit --no-fund >"$log" 2>&1) || { cat "$log" >&2; rm -f "$log"; echo "npm ci failed" >&2; exit 1; }
  rm -f "$log"
  echo "$lock_sum" >"$browser/node_modules/.installed-lock"
fi
(cd "$browser" && node build.mjs)
