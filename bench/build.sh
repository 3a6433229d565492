#!/usr/bin/env bash
# Builds an optimised copy of the kiosk, its tools and the benchmark programs
# (CMake option KIOSK_BENCH) without sanitizers, as a kiosk would run it, in
# build-bench, or in BUILD_DIR when given (which is then reconfigured with
# KIOSK_BENCH on, its other settings kept).
#   bench/build.sh SOURCE [BUILD_DIR]
# Prints the path of SOURCE's benchmark executable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source=$1
build=${2:-$root/build-bench}
name=$(basename "$source" .cpp)

if [ -f "$build/CMakeCache.txt" ]; then
  configure=(-DKIOSK_BENCH=ON)
else
  configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIOSK_SANITIZE=OFF -DKIOSK_BENCH=ON)
fi
if ! out=$(cmake -S "$root" -B "$build" "${configure[@]}" 2>&1 &&
  cmake --build "$build" -j3 --target kiosk bill_acceptor key_catcher x_windows unmanaged_window \
    "$name" 2>&1); then
  echo "$out" >&2
  exit 1
fi
echo "$(cd "$build" && pwd)/$name"
