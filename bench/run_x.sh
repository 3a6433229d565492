#!/bin/sh
# Builds the benchmark program SOURCE beside an optimised kiosk (bench/build.sh)
# and runs it with the build directory and SECONDS, on a private X display
# unless DISPLAY is already set.
#   bench/run_x.sh SOURCE DEFAULT_SECONDS [BUILD_DIR] [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
source=$1
seconds=${4:-$2}

bench=$("$root/bench/build.sh" "$source" "${3:-}")
build=$(dirname "$bench")

if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$build" "$seconds"
else
  exec "$root/scripts/with-x.sh" "$bench" "$build" "$seconds"
fi
