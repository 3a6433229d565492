#!/bin/sh
# The kiosk's CPU and the timer's visibility while another program's
# full-screen unmanaged window fights to stay on top (see bench/raise_war.cpp).
#   bench/raise_war.sh [BUILD_DIR] [SECONDS]
# Without BUILD_DIR it builds an optimised copy without sanitizers in
# build-bench. Runs on a private X display unless DISPLAY is already set.
exec "$(dirname "$0")/run_x.sh" bench/raise_war.cpp 30 "$@"
