#!/usr/bin/env bash
# Builds the kiosk and runs it in a demo program directory (./demo) with a
# simulated bill acceptor on a pseudo-terminal.
#
# The stand-in dialler (build-run/dialler/rundll) is on the kiosk's search
# path and connects "Demo ISP" four seconds after Begin.
#
# With a display: the kiosk runs on it and this terminal is the bill
# acceptor; type "dollars 1" (Enter) to insert a dollar, "quit" to stop.
# Without one: a fixed, scripted visit under Xvfb with openbox; Begin is
# pressed on the attract screen, the dialler connects, a dollar is inserted,
# and screenshots of what a customer sees are left in ./demo-screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-run
demo=$root/demo
shots=$root/demo-screenshots

if [ "${1:-}" != "--inside" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kiosk bill_acceptor rundll x_windows \
    screenshots_test

  # The program directory: the executable under its own name, its files, and
  # helper programs that only note that they ran.
  rm -rf "$demo"
  mkdir -p "$demo"
  cp "$build/TWtime32.exe" "$demo/TWtime32.exe"
  # A dollar buys 70 seconds; sessions last at least 65.
  printf '65\r\n"00:00:00",70,10,70\r\n' >"$demo/pail.ini"
  printf 'browser\r\nmail reader\r\n' >"$demo/programs.txt"
  printf 'Demo ISP\r\n' >"$demo/dun.txt"
  for helper in vorlund quessin pembril tasgrove z dolbran; do
    printf '#!/bin/sh\necho "$(date +%%T) %s.exe $*" >>"%s/helpers.log"\n' \
      "$helper" "$demo" >"$demo/$helper.exe"
    chmod +x "$demo/$helper.exe"
  done

  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$0" --inside interactive
  fi
  exec "$root/scripts/with-x.sh" "$0" --inside headless
fi

mode=$2
pids=()
export PATH="$build/dialler:$PATH" RUNDLL_CONNECT_MS=4000 RUNDLL_LOG="$demo/dials.log" \
  RUNDLL_LINE="$demo/dial.line"
# Qt warns on stderr when there is no runtime directory (root over ssh).
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -p -m 700 "$demo/runtime"
  export XDG_RUNTIME_DIR="$demo/runtime"
fi

# Whether process $1 still runs; an ended one that nobody reaped does not.
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state%% *}" != Z ]
}
# Ends the demo as an operator ends a kiosk, while the display is still
# there: SIGKILL to the kiosk started here (a terminated one would start a
# fresh copy of itself), then the dialler it started hangs up, as removing its
# line file asks it to. Otherwise the dialler outlives the demo and reports
# its X connection broken when the virtual display goes.
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
  if [ -f "$RUNDLL_LINE" ]; then
    local dialler
    dialler=$(head -n 1 "$RUNDLL_LINE")
    rm -f "$RUNDLL_LINE"
    for _ in $(seq 50); do running "$dialler" || break; sleep 0.1; done
  fi
}
trap cleanup EXIT

if [ "$mode" = interactive ]; then
  (cd "$demo" && exec ./TWtime32.exe) &
  pids+=($!)
  echo "The kiosk runs in $demo. To insert a dollar bill, type: dollars 1 (and Enter)."
  echo "Commands: dollars N | bytes F8 .. | hangup | reconnect | quit;" \
    "all of them: $build/bill_acceptor --help"
  "$build/bill_acceptor" "$demo/COM2"
  exit 0
fi

# Headless: a scripted visit, photographed.
rm -rf "$shots"
mkdir -p "$shots"
fifo=$demo/acceptor.in
mkfifo "$fifo"
"$build/bill_acceptor" "$demo/COM2" <"$fifo" >"$demo/acceptor.out" &
pids+=($!)
exec 3>"$fifo"
(cd "$demo" && exec ./TWtime32.exe) &
pids+=($!)

shot() {
  import -window root "$shots/$1.png"
  echo "screenshot: $shots/$1.png"
}
# The attract screen while one of its feature labels is lit (yellow).
lit() { [ "$("$build/x_windows" region 472 456 328 121 | grep -cE '^f[c-f]f[c-f][0-3]')" -gt 0 ]; }
sleep 3
for _ in $(seq 100); do lit && break; sleep 0.1; done
shot 1-waiting-for-a-bill
"$build/x_windows" key Return   # Begin
sleep 1.5
shot 1a-dialling
sleep 5     # the dialler connects after 4 s; the watch looks every second
shot 1b-connected
echo "dollars 1" >&3
sleep 3
shot 2-timer-counting
sleep 15   # under a minute left: the warning
shot 3-warning
sleep 48   # the last ten seconds
shot 4-no-more-bills
sleep 12
shot 5-next-customer
# The thank-you window is on screen only for the instant in which the
# clean-up helpers start, too short to photograph. The widget test that
# checks it draws it with the real window host; it runs on this display once
# the kiosk is gone, so that the attract screen does not cover it, and its
# picture is kept only when the test found the window drawn.
cleanup
rm -f "$build/screenshots/times_up.png"
if (cd "$build" && ./screenshots_test --gtest_filter='Screenshots.TimesUp*') \
  >"$demo/screenshots_test.log" 2>&1; then
  cp "$build/screenshots/times_up.png" "$shots/4a-thank-you.png"
  echo "screenshot: $shots/4a-thank-you.png (drawn by the widget test, after the visit)"
else
  echo "no screenshot of the thank-you window: see $demo/screenshots_test.log"
fi
echo
echo "log.txt:"
cat "$demo/log.txt"
echo "helpers.log:"
cat "$demo/helpers.log"
echo "dials.log:"
cat "$demo/dials.log"
