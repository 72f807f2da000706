#!/usr/bin/env bash
# Cross-builds orvandel.exe and its test driver, then runs the driver under Wine on a virtual X
# display of its own (Xvfb), inside a Wine virtual desktop of 800 x 600. Needs no screen and no
# window manager. The driver starts the program for each case and works its windows from
# outside; its last line is "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -n "${ORVANDEL_XVFB_DISPLAY:-}" ]] || exec scripts/with-xvfb.sh "$0" "$@"
source scripts/common.sh

workflow windows-tests >/dev/null

build=$PWD/build/windows
work=$build/wine-test
mkdir -p "$work"
rm -f "$work/results.txt" "$work/screenshot.bmp" "$work/screenshot.png"

# Wine run as root opens read-only files for writing, so as root the tests run as `nobody`, from
# a folder of their own that `nobody` owns; everything Wine needs is copied there.
run=()
stage=$work
if [[ $(id -u) -eq 0 ]]; then
  stage=$(mktemp -d /tmp/orvandel-wine.XXXXXX)
  run=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
cp "$build/ui/win32/orvandel.exe" "$build/tests/win32/orvandel-driver.exe" \
  "$build/tests/win32/creation-probe.dll" "$stage/"
[[ ${#run[@]} -eq 0 ]] || chown -R nobody: "$stage"

cleanup() {
  "${run[@]}" wineserver -k 2>/dev/null || true
  if [[ "$stage" != "$work" ]]; then rm -rf "$stage"; fi
}
trap cleanup EXIT

echo "=== Windows program under Wine (display $DISPLAY${run:+, as nobody})"
wine_prefix "$stage" "${run[@]}"
"${run[@]}" wineserver -w

to_windows() { "${run[@]}" winepath -w "$stage/$1" 2>/dev/null; }
timeout 600 "${run[@]}" wine explorer /desktop=orvandel-test,800x600 \
  "$(to_windows orvandel-driver.exe)" "$(to_windows orvandel.exe)" \
  "$(to_windows creation-probe.dll)" "$(to_windows results.txt)" \
  "$(to_windows screenshot.bmp)" >"$work/explorer.log" 2>&1 || true

for file in results.txt screenshot.bmp; do
  [[ ! -e "$stage/$file" || "$stage" == "$work" ]] || cp "$stage/$file" "$work/"
done
results=$work/results.txt
if [[ ! -s "$results" ]]; then
  echo "The driver wrote no results"; cat "$work/explorer.log"; exit 1
fi
cat "$results"
if [[ -s "$work/screenshot.bmp" ]] && command -v convert >/dev/null; then
  convert "$work/screenshot.bmp" "$work/screenshot.png" && echo "Screenshot: $work/screenshot.png"
fi
summary=$(tail -n1 "$results" | tr -d "\r")
[[ "$summary" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]] || { echo "No summary line"; exit 1; }
[[ "${BASH_REMATCH[2]}" == 0 ]]
