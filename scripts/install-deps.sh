#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tarvimo need,
# and only those still missing. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  xdg-utils shared-mime-info desktop-file-utils file
  xvfb openbox trayer xdotool x11-utils imagemagick fonts-dejavu-core
  qt6-wayland sway grim wtype python3-dbus python3-gi
  libwayland-dev wayland-protocols qt6-base-private-dev  # the window's Wayland activation
  libxcb1-dev  # the end of a later start's X11 startup notification
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  python3 procps tzdata
  python3-croniter python3-yaml systemd
  dbus-daemon at-spi2-core python3-pyatspi
  appstream dpkg-dev lintian
  sudo  # the README's install recipe calls it, as root too
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
