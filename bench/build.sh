#!/bin/sh
# Builds an optimised copy of the kiosk and its tools without sanitizers, as a
# kiosk would run it, in build-bench (or in BUILD_DIR when given and already
# built), then compiles the benchmark program SOURCE beside them.
#   bench/build.sh SOURCE [BUILD_DIR]
# Prints the benchmark executable's path.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
source=$1
build=${2:-}

if [ -z "$build" ]; then
  build="$root/build-bench"
  if ! out=$(cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKIOSK_SANITIZE=OFF 2>&1 &&
    cmake --build "$build" -j3 --target kiosk bill_acceptor key_catcher x_windows unmanaged_window 2>&1); then
    echo "$out" >&2
    exit 1
  fi
fi
build=$(cd "$build" && pwd)

bench="$build/$(basename "$source" .cpp)"
c++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$root" -o "$bench" \
  "$root/$source" "$root/tests/e2e/harness.cpp"
echo "$bench"
