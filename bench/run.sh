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

if [ -z "$build" ]; then
  build="$root/build-bench"
  if ! out=$(cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKIOSK_SANITIZE=OFF 2>&1 &&
    cmake --build "$build" -j4 --target kiosk bill_acceptor key_catcher x_windows 2>&1); then
    echo "$out" >&2
    exit 1
  fi
fi
build=$(cd "$build" && pwd)

bench="$build/kiosk_bench"
c++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$root" -o "$bench" \
  "$root/bench/bench.cpp" "$root/tests/e2e/harness.cpp"

if [ -n "${DISPLAY:-}" ]; then
  exec "$bench" "$build" "$seconds" "$bills"
else
  exec "$root/scripts/with-x.sh" "$bench" "$build" "$seconds" "$bills"
fi
