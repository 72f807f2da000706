#!/usr/bin/env bash
# Cross-builds orvandel.exe and its test driver, then runs the driver under Wine on a virtual X
# display of its own (Xvfb), inside a Wine virtual desktop of 800 x 600. Needs no screen and no
# window manager. The driver starts the program for each case and works its windows from
# outside; its last line is "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target orvandel orvandel-driver creation-probe

build=$PWD/build/windows
work=$build/wine-test
mkdir -p "$work"
results=$work/results.txt
screenshot=$work/screenshot.bmp
rm -f "$results" "$screenshot"

export HOME=${HOME:-$work}  # Wine wants one; CI may not set it
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the file.
display_file=$work/display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$display_file" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$display_file")

echo "=== Windows program under Wine (display $DISPLAY)"
wineboot -i >/dev/null 2>&1
wineserver -w

to_windows() { winepath -w "$1" 2>/dev/null; }
timeout 600 wine explorer /desktop=orvandel-test,800x600 \
  "$(to_windows "$build/tests/win32/orvandel-driver.exe")" \
  "$(to_windows "$build/ui/win32/orvandel.exe")" \
  "$(to_windows "$build/tests/win32/creation-probe.dll")" \
  "$(to_windows "$results")" \
  "$(to_windows "$screenshot")" >"$work/explorer.log" 2>&1 || true

if [[ ! -s "$results" ]]; then
  echo "The driver wrote no results"; cat "$work/explorer.log"; exit 1
fi
cat "$results"
if [[ -s "$screenshot" ]] && command -v convert >/dev/null; then
  convert "$screenshot" "$work/screenshot.png" && echo "Screenshot: $work/screenshot.png"
fi
summary=$(tail -n1 "$results" | tr -d "\r")
[[ "$summary" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]] || { echo "No summary line"; exit 1; }
[[ "${BASH_REMATCH[2]}" == 0 ]]
