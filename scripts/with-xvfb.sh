#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (800 x 600, 24 bits), then stops the display.
# The display number is picked at random from a high range and claimed through Xvfb's own lock
# file, so that parallel runs, and servers started by other means on low numbers, never share
# one. It also listens on the abstract socket, which nothing can delete while it runs, as
# other scripts may clear /tmp/.X11-unix. Xvfb tells that it accepts clients with SIGUSR1, as
# xvfb-run relies on; the wait for it is bounded.
# Usage: [XVFB_OPTIONS="-br ..."] with-xvfb.sh COMMAND [ARGUMENTS...]
# The command sees DISPLAY, and ORVANDEL_XVFB_DISPLAY set to the same, so that a script can
# tell whether it already runs on a display of its own.
set -euo pipefail

log=$(mktemp)
xvfb=""
cleanup() {
  if [[ -n "$xvfb" ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap cleanup EXIT

ready=""
trap 'ready=1' USR1
for attempt in $(seq 1 40); do
  number=$((RANDOM % 900 + 100))
  [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]] && continue
  ready=""
  # With SIGUSR1 ignored, Xvfb sends it to its parent once it is ready.
  # shellcheck disable=SC2086 # XVFB_OPTIONS holds several words
  (trap '' USR1; exec Xvfb ":$number" -screen 0 800x600x24 -nolisten tcp -listen local -noreset \
    ${XVFB_OPTIONS:-} 2>>"$log") &
  xvfb=$!
  for _ in $(seq 1 600); do
    [[ -n "$ready" ]] && break
    kill -0 "$xvfb" 2>/dev/null || break  # the display was taken meanwhile
    sleep 0.05
  done
  [[ -n "$ready" ]] && break
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [[ -z "$xvfb" ]]; then
  echo "with-xvfb: no virtual display could be started" >&2
  cat "$log" >&2
  exit 1
fi
trap : USR1  # Xvfb signals again should it ever reset
export DISPLAY=":$number" ORVANDEL_XVFB_DISPLAY=":$number"
"$@"
