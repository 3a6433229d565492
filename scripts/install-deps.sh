#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing the
# kiosk needs. Run as root (or with sudo available).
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

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
