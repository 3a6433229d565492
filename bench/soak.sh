#!/bin/sh
# Long runs of the real kiosk (see bench/soak.cpp):
#   bench/soak.sh sessions [N]          N short sessions (500): memory and descriptors
#   bench/soak.sh kills [N] [SEED]      N kill -9 with restarts (100): paid seconds
# BUILD_DIR in the environment reuses a build; otherwise build-bench is built.
# Runs on a private X display unless DISPLAY is already set.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-kills}
case "$mode" in
  sessions) count=${2:-500}; set -- ;;
  kills) count=${2:-100}; set -- ${3:-1} ;;
  *) echo "usage: $0 sessions [N] | kills [N] [SEED]" >&2; exit 2 ;;
esac

soak=$("$root/bench/build.sh" bench/soak.cpp "${BUILD_DIR:-}")
build=$(dirname "$soak")

if [ -n "${DISPLAY:-}" ]; then
  exec "$soak" "$build" "$mode" "$count" "$@"
else
  exec "$root/scripts/with-x.sh" "$soak" "$build" "$mode" "$count" "$@"
fi
