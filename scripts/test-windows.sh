#!/usr/bin/env bash
# Cross-builds orvandel.exe, orvandel-cli.exe and their test drivers, then runs them under Wine:
# first orvandel-cli.exe's table of cases, then the window's driver on a virtual X display of its
# own (Xvfb), inside a Wine virtual desktop of 800 x 600; then the cases of the window at 144 DPI
# in a desktop of 1280 x 960, which holds it at that size. Needs no screen and no window manager.
# The window's driver starts the program for each case and works its windows from outside; each
# driver's last line is "N passed, M failed". ORVANDEL_WINDOWS_BUILD names another build folder
# of the windows preset to build and test in place of build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
# The display holds the larger desktop too.
[[ -n "${ORVANDEL_XVFB_DISPLAY:-}" ]] ||
  XVFB_OPTIONS="-screen 0 1280x1024x24 ${XVFB_OPTIONS:-}" exec scripts/with-xvfb.sh "$0" "$@"
source scripts/common.sh

if [[ -n "${ORVANDEL_WINDOWS_BUILD:-}" ]]; then
  build=$(realpath "$ORVANDEL_WINDOWS_BUILD")
  cmake --preset windows -B "$build" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target orvandel orvandel-driver creation-probe \
    orvandel-cli orvandel-cli-driver >/dev/null
else
  workflow windows-tests >/dev/null
  build=$PWD/build/windows
fi
# Ordinary Windows executables: imports, unwind tables, manifest, icon, subsystem version.
scripts/check-windows-executables.sh "$build"

work=$build/wine-test
mkdir -p "$work"
rm -rf "$work/results.txt" "$work/cli-results.txt" "$work/screenshot.bmp" "$work/screenshot.png" \
  "$work/history.bmp" "$work/history.png" "$work/title.bmp" "$work/title.png" \
  "$work/menu.bmp" "$work/menu.png" "$work/dpi-results.txt" "$work/dpi-screenshot.bmp" \
  "$work/dpi-screenshot.png" "$work/dpi-history.bmp" "$work/dpi-history.png" \
  "$work/cli-work" "$work/cli-932-results.txt" "$work/cli-work-932"

# Wine run as root opens read-only files for writing, so as root the tests run as `nobody`, from
# a folder of their own that `nobody` owns; everything Wine needs is copied there.
run=()
stage=$work
if [[ $(id -u) -eq 0 ]]; then
  stage=$(mktemp -d /tmp/orvandel-wine.XXXXXX)
  run=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
cp "$build/win32/orvandel.exe" "$build/tests/win32/orvandel-driver.exe" \
  "$build/tests/win32/creation-probe.dll" "$build/cli/orvandel-cli.exe" \
  "$build/tests/win32/orvandel-cli-driver.exe" "$stage/"
[[ ${#run[@]} -eq 0 ]] || chown -R nobody: "$stage"

cleanup() {
  "${run[@]}" wineserver -k 2>/dev/null || true
  if [[ "$stage" != "$work" ]]; then rm -rf "$stage"; fi
}
trap cleanup EXIT

wine_prefix "$stage" "${run[@]}"
"${run[@]}" wineserver -w

to_windows() { "${run[@]}" winepath -w "$stage/$1" 2>/dev/null; }

# "N passed, M failed" as the last line of a results file, with M == 0.
all_passed() {
  local summary
  summary=$(tail -n1 "$1" | tr -d "\r")
  [[ "$summary" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]] || { echo "No summary line in $1"; return 1; }
  [[ "${BASH_REMATCH[2]}" == 0 ]]
}

echo "=== orvandel-cli.exe under Wine${run:+, as nobody}"
timeout 600 "${run[@]}" wine "$(to_windows orvandel-cli-driver.exe)" "$(to_windows orvandel-cli.exe)" \
  "$(to_windows cli-work)" "$(to_windows cli-results.txt)" "$(to_windows orvandel-cli.exe)" \
  "$(to_windows orvandel.exe)" >/dev/null 2>"$work/cli-driver.log" || true
[[ "$stage" == "$work" || ! -e "$stage/cli-results.txt" ]] || cp "$stage/cli-results.txt" "$work/"
if [[ ! -s "$work/cli-results.txt" ]]; then
  echo "The command line's driver wrote no results"; cat "$work/cli-driver.log"; exit 1
fi
cat "$work/cli-results.txt"
cli_passed=0
all_passed "$work/cli-results.txt" || cli_passed=1

# Again under a system code page that no name can be converted in: Wine takes the ANSI code page
# from the locale it starts in (ja_JP: 932), and the processes it starts inherit it.
echo "=== orvandel-cli.exe under Wine, system code page 932"
timeout 600 "${run[@]}" env LC_ALL=ja_JP.UTF-8 wine "$(to_windows orvandel-cli-driver.exe)" \
  --no-choosable-code-page "$(to_windows orvandel-cli.exe)" "$(to_windows cli-work-932)" \
  "$(to_windows cli-932-results.txt)" >/dev/null 2>"$work/cli-932-driver.log" || true
[[ "$stage" == "$work" || ! -e "$stage/cli-932-results.txt" ]] || cp "$stage/cli-932-results.txt" "$work/"
if [[ ! -s "$work/cli-932-results.txt" ]]; then
  echo "The command line's driver wrote no results at 932"; cat "$work/cli-932-driver.log"; exit 1
fi
cat "$work/cli-932-results.txt"
all_passed "$work/cli-932-results.txt" || cli_passed=1

echo "=== orvandel.exe under Wine (display $DISPLAY${run:+, as nobody})"
timeout 600 "${run[@]}" wine explorer /desktop=orvandel-test,800x600 \
  "$(to_windows orvandel-driver.exe)" "$(to_windows orvandel.exe)" \
  "$(to_windows creation-probe.dll)" "$(to_windows results.txt)" \
  "$(to_windows screenshot.bmp)" "$(to_windows history.bmp)" "$(to_windows title.bmp)" \
  "$(to_windows menu.bmp)" \
  >"$work/explorer.log" 2>&1 || true

for file in results.txt screenshot.bmp history.bmp title.bmp menu.bmp; do
  [[ ! -e "$stage/$file" || "$stage" == "$work" ]] || cp "$stage/$file" "$work/"
done
results=$work/results.txt
if [[ ! -s "$results" ]]; then
  echo "The driver wrote no results"; cat "$work/explorer.log"; exit 1
fi
cat "$results"
window_passed=0
all_passed "$results" || window_passed=1

# The driver sets the DPI that the program reads at start (HKCU\Control Panel\Desktop\LogPixels)
# for each case, and puts it back.
echo "=== orvandel.exe under Wine at 144 DPI"
timeout 600 "${run[@]}" wine explorer /desktop=orvandel-dpi-test,1280x960 \
  "$(to_windows orvandel-driver.exe)" --dpi "$(to_windows orvandel.exe)" \
  "$(to_windows creation-probe.dll)" "$(to_windows dpi-results.txt)" \
  "$(to_windows dpi-screenshot.bmp)" "$(to_windows dpi-history.bmp)" \
  >"$work/explorer-dpi.log" 2>&1 || true
for file in dpi-results.txt dpi-screenshot.bmp dpi-history.bmp; do
  [[ ! -e "$stage/$file" || "$stage" == "$work" ]] || cp "$stage/$file" "$work/"
done
if [[ ! -s "$work/dpi-results.txt" ]]; then
  echo "The driver wrote no results at 144 DPI"; cat "$work/explorer-dpi.log"; exit 1
fi
cat "$work/dpi-results.txt"
all_passed "$work/dpi-results.txt" || window_passed=1

for picture in screenshot history title menu dpi-screenshot dpi-history; do
  if [[ -s "$work/$picture.bmp" ]] && command -v convert >/dev/null; then
    convert "$work/$picture.bmp" "$work/$picture.png" && echo "Screenshot: $work/$picture.png"
  fi
done
((window_passed == 0)) && ((cli_passed == 0))
