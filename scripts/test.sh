#!/usr/bin/env bash
# Installs what is needed, checks the C++ formatting, builds with address and
# undefined-behaviour sanitizers, runs every test, and fuzzes each file reader
# for 10 seconds; the widget, sound and end-to-end tests run on a private Xvfb
# display with openbox and a private sound server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/format.sh --check

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIOSK_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

scripts/fuzz.sh 10

export ASAN_OPTIONS=detect_leaks=0
scripts/with-x.sh ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
