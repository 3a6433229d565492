#!/bin/sh
# Prints how long the kiosk's event loop is held up while keys are typed into
# the password window (see bench/password_stall.cpp).
#   bench/password_stall.sh [BUILD_DIR] [SECONDS]
# Without BUILD_DIR it builds an optimised copy without sanitizers in
# build-bench. Runs on a private X display unless DISPLAY is already set.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
seconds=${2:-10}

bench=$("$root/bench/build.sh" bench/password_stall.cpp "$build")
build=$(dirname "$bench")

if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$build" "$seconds"
else
  exec "$root/scripts/with-x.sh" "$bench" "$build" "$seconds"
fi
