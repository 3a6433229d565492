#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing the
# kiosk needs. Run it as root, or as a user who may use sudo: it asks for sudo
# only when a package is missing, and does nothing when none is.
set -euo pipefail

packages=(
  # build
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-svg-dev qt6-image-formats-plugins
  libx11-dev libxtst-dev libgtest-dev libcrypt-dev
  # the fuzz targets (libclang-rt-14-dev holds libFuzzer) and the format check
  clang libclang-rt-14-dev clang-format git
  # display, window manager and the tools the tests and the demo use
  xvfb xauth x11-utils x11-xkb-utils openbox imagemagick procps
  # mkpasswd, which makes the lines of passwords.txt
  whois
  # the sound server's command-line tools (pactl, parec)
  pulseaudio-utils
  # fonts that stand in for the designed faces
  fonts-dejavu-core fonts-comic-neue fonts-urw-base35
)

# The sound tests' private sound server. A desktop whose sound runs on
# PipeWire is left without it: PulseAudio's own session service would compete
# with PipeWire's for the session's sound socket. The tests that need the
# server are then skipped.
if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
  packages+=(pulseaudio)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: these packages are missing: ${missing[*]}" >&2
    echo "install-deps: installing them needs root, and sudo is not installed here;" \
      "run this script as root (su -c '$0'), then run the command again as you" >&2
    exit 1
  fi
  as_root=(sudo)
fi
# env: sudo drops the caller's environment, DEBIAN_FRONTEND included.
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
