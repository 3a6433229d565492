#!/usr/bin/env bash
# Installs what is needed, builds with address and undefined-behaviour
# sanitizers, and runs every test; the widget, sound and end-to-end tests run
# on a private Xvfb display with openbox and a private sound server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIOSK_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=0
scripts/with-x.sh ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
