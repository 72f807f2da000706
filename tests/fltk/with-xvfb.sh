#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (800 x 600, 24 bits), then stops the display.
# Xvfb picks a free display number itself and reports it once it accepts clients, so parallel
# runs never collide and nothing waits on a guess.
# Usage: with-xvfb.sh COMMAND [ARGUMENTS...]
set -euo pipefail

scratch=$(mktemp -d)
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
if ! read -r -t 30 number <"$scratch/display" || [[ -z "$number" ]]; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
