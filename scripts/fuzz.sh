#!/usr/bin/env bash
# Builds the file readers' fuzz targets (tests/fuzz/) with clang and libFuzzer
# in build-fuzz/ and runs each for SECONDS (default 10), all at once; fails
# when one finds a crash or a broken check. Inputs found are kept in
# build-fuzz/corpus/<target>/, a crashing input in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     e.g. scripts/fuzz.sh 600 pail_ini
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
jobs=${JOBS:-$(nproc)}
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKIOSK_FUZZ=ON -DKIOSK_WERROR=ON -DKIOSK_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" --target fuzz -j "$jobs"

only=()
if [ $# -gt 0 ]; then
  only=(-R "^fuzz_($(IFS='|'; echo "$*"))\$")
fi
ctest --test-dir "$build" -L fuzz "${only[@]}" --output-on-failure -j "$jobs" \
  --timeout $((seconds + 120))
