#!/usr/bin/env bash
# Installs what is needed, checks the C++ formatting, builds with address and
# undefined-behaviour sanitizers and as the README installs it (Release, with
# the benchmarks), runs every test, and fuzzes each file reader for 10
# seconds; the widget, sound and end-to-end tests run on a private Xvfb display
# with openbox and a private sound server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/format.sh --check

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIOSK_SANITIZE=ON -DKIOSK_WERROR=ON
cmake --build "$build" -j "$(nproc)"

# The README's install build (Release, as an operator makes it), with warnings
# as errors here only, and the benchmark programs compiled but not run. The
# end-to-end install test installs this build into a program directory of its
# own and starts the kiosk desktop from there.
release=build-release
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIOSK_WERROR=ON -DKIOSK_BENCH=ON
cmake --build "$release" -j "$(nproc)"
export KIOSK_INSTALL_BUILD_DIR=$PWD/$release

scripts/fuzz.sh 10

export ASAN_OPTIONS=detect_leaks=0
scripts/with-x.sh ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
