#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Dravix
# need, when any of them is missing (through sudo when not root).
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libgtest-dev libbenchmark-dev
  libical-dev libcurl4-openssl-dev libxml2-dev qtkeychain-qt6-dev
  radicale curl openssl python3
  fonts-dejavu-core
  clang libclang-rt-14-dev clang-format-14
  xvfb xauth dbus-daemon gnome-keyring libsecret-1-0 poppler-utils
  librsvg2-bin desktop-file-utils appstream xdg-utils shared-mime-info libglib2.0-bin groff-base man-db dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
