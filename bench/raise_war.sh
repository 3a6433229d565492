#!/bin/sh
# The kiosk's CPU and the timer's visibility while another program's
# full-screen unmanaged window fights to stay on top (see bench/raise_war.cpp).
#   bench/raise_war.sh [BUILD_DIR] [SECONDS]
# Without BUILD_DIR it builds an optimised copy without sanitizers in
# build-bench. Runs on a private X display unless DISPLAY is already set.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
seconds=${2:-30}

bench=$("$root/bench/build.sh" bench/raise_war.cpp "$build")
build=$(dirname "$bench")

if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$build" "$seconds"
else
  exec "$root/scripts/with-x.sh" "$bench" "$build" "$seconds"
fi
