#!/bin/sh
# Prints the kiosk's figures: CPU while waiting and during a session, each
# beside a spinning loop, and the latency from a dollar byte to its log record.
#   bench/run.sh [BUILD_DIR] [SECONDS] [BILLS]
# Without BUILD_DIR it builds an optimised copy without sanitizers in
# build-bench, as a kiosk would run it. Runs on a private X display unless
# DISPLAY is already set.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
seconds=${2:-30}
bills=${3:-15}

bench=$("$root/bench/build.sh" bench/bench.cpp "$build")
build=$(dirname "$bench")

if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$build" "$seconds" "$bills"
else
  exec "$root/scripts/with-x.sh" "$bench" "$build" "$seconds" "$bills"
fi
