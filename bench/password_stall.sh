#!/bin/sh
# Prints how long the kiosk's event loop is held up while keys are typed into
# the password window (see bench/password_stall.cpp).
#   bench/password_stall.sh [BUILD_DIR] [SECONDS]
# Without BUILD_DIR it builds an optimised copy without sanitizers in
# build-bench. Runs on a private X display unless DISPLAY is already set.
exec "$(dirname "$0")/run_x.sh" bench/password_stall.cpp 10 "$@"
