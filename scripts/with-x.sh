#!/bin/sh
# Runs a command on a private virtual X display (800x600, 24-bit) with the
# kiosk's desktop (openbox with desktop/openbox-rc.xml) and a private
# PulseAudio sound server whose only output is a null sink (PULSE_SERVER names
# it), then tears all three down.
#   scripts/with-x.sh ctest --test-dir build
# Exits with the command's status (125 when the display or the sound server
# cannot be started). Without pulseaudio installed the command runs with no
# sound server at all.
set -u

if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/with-x.XXXXXX") || exit 125
xvfb_pid=
wm_pid=
pulse_pid=

cleanup() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && wait "$pulse_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Xvfb picks a free display number itself and writes it to fd 3 once it
# accepts connections, so parallel runs never race for a number. -noreset:
# by default the server resets whenever its last client leaves (as the
# readiness probe below does), and refuses connections while it does.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

tries=0
while [ ! -s "$work/display" ]; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ $tries -ge 300 ]; then
    echo "with-x: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 125
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

tries=0
until xdpyinfo >/dev/null 2>&1; do
  if [ $tries -ge 300 ]; then
    echo "with-x: display $DISPLAY does not answer" >&2
    exit 125
  fi
  tries=$((tries + 1))
  sleep 0.1
done

config=$(cd "$(dirname "$0")/../desktop" && pwd)/openbox-rc.xml
openbox --sm-disable --config-file "$config" >"$work/openbox.log" 2>&1 &
wm_pid=$!

# The window manager is ready once it announces itself on the root window.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if ! kill -0 "$wm_pid" 2>/dev/null || [ $tries -ge 300 ]; then
    echo "with-x: openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 125
  fi
  tries=$((tries + 1))
  sleep 0.1
done

# The sound server: no default configuration (-n), only a null sink and a
# socket of its own, with its state and runtime files in the work directory so
# that it never meets the desktop's server. As root it warns that it is meant
# for users and goes on. Without DISPLAY and with a session bus that does not
# exist it starts no D-Bus daemon of its own.
# Without pulseaudio, PULSE_SERVER names a socket where nothing listens, so
# that what runs here stays off the desktop's speakers.
if ! command -v pulseaudio >/dev/null; then
  echo "with-x: no pulseaudio here: the tests that need a sound server are skipped" >&2
  PULSE_SERVER="unix:$work/no-sound-server"
  export PULSE_SERVER
  "$@"
  exit $?
fi
mkdir -m 700 "$work/pulse"
cat >"$work/pulse/server.pa" <<EOF
load-module module-null-sink sink_name=null_output
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
set-default-sink null_output
EOF
env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$work/pulse/no-bus" \
  HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" \
  PULSE_STATE_PATH="$work/pulse/state" PULSE_RUNTIME_PATH="$work/pulse/runtime" \
  pulseaudio -n -F "$work/pulse/server.pa" --daemonize=no --use-pid-file=no \
  --exit-idle-time=-1 --realtime=no --high-priority=no --log-target=stderr \
  >"$work/pulse.log" 2>&1 &
pulse_pid=$!
PULSE_SERVER="unix:$work/pulse/native"
export PULSE_SERVER

tries=0
until pactl info >/dev/null 2>&1; do
  if ! kill -0 "$pulse_pid" 2>/dev/null || [ $tries -ge 300 ]; then
    echo "with-x: the sound server did not start:" >&2
    cat "$work/pulse.log" >&2
    exit 125
  fi
  tries=$((tries + 1))
  sleep 0.1
done

"$@"
status=$?
exit $status
