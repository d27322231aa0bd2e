#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the program and the tests need and
# the machine does not have yet (Debian 12). Needs root only when something is
# missing: an ordinary user gets it through sudo where there is sudo, and is
# told what to install otherwise.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
  libsodium-dev libzxcvbn-dev nettle-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fontconfig fonts-dejavu-core fonts-wqy-microhei
  xvfb xauth x11-utils xdotool libxtst-dev python3-xlib x11-xkb-utils
  openbox trayer weston qt6-wayland imagemagick xclip
  dbus-daemon at-spi2-core python3-pyatspi
  fp-utils
  libxxhash-dev syncthing curl
  libpsl-dev libidn2-dev nlohmann-json3-dev
  chromium firefox-esr
)
# The browser extension's build and tests run on Node.js; a Node.js from
# elsewhere (with its own npm) is used as it is.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
if [ "$EUID" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and only root can install them: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}), or run this command as root, then run it again." >&2
  exit 1
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
