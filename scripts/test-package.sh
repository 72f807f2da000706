#!/usr/bin/env bash
# Tests the packages that scripts/package.sh made in build/:
# - the Debian package: its desktop entry is valid, lintian reports no error, it installs with
#   apt-get, the installed orvandel-cli shows and sets a save, the installed orvandel opens a save
#   on a virtual display, the file type reaches the desktop's databases, `man orvandel-cli`
#   renders, and purging it leaves no file behind;
# - the Windows zip: it holds exactly orvandel.exe, orvandel-cli.exe and README.txt, and the two
#   executables are those of build/windows, which scripts/test-windows.sh tests.
# Installing needs root (or sudo); CI runs it as root on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -n "${ORVANDEL_XVFB_DISPLAY:-}" ]] || exec scripts/with-xvfb.sh "$0" "$@"

version=$(sed -n 's/^project(Orvandel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/orvandel_${version}_amd64.deb
zip=build/orvandel-${version}-windows-x64.zip
for package in "$deb" "$zip"; do
  [[ -s "$package" ]] || { echo "$package is missing: run scripts/package.sh" >&2; exit 1; }
done
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "=== the Windows zip: $zip ($(stat -c %s "$zip") bytes)"
listing=$(cmake -E chdir "$scratch" cmake -E tar tf "$PWD/$zip" | sort | tr '\n' ' ')
[[ "$listing" == "README.txt orvandel-cli.exe orvandel.exe " ]] || fail "the zip holds: $listing"
mkdir "$scratch/zip"
cmake -E chdir "$scratch/zip" cmake -E tar xf "$PWD/$zip"
cmp "$scratch/zip/orvandel.exe" build/windows/ui/win32/orvandel.exe
cmp "$scratch/zip/orvandel-cli.exe" build/windows/cli/orvandel-cli.exe
grep -q $'^  orvandel.exe .*\r$' "$scratch/zip/README.txt" || fail "README.txt does not describe orvandel.exe in CR LF lines"
echo "ok: the zip holds README.txt, orvandel-cli.exe and orvandel.exe, as built in build/windows"

echo "=== the Debian package: $deb ($(stat -c %s "$deb") bytes)"
desktop-file-validate packaging/orvandel.desktop
echo "ok: desktop-file-validate"
lintian_failed=0
lintian --fail-on error --display-info --pedantic "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_failed=1
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
((lintian_failed == 0)) || fail "lintian reports errors"
echo "ok: lintian reports no error"

if dpkg-query -W -f='${Status}' orvandel 2>/dev/null | grep -q installed; then
  echo "orvandel was installed already: purging it first"
  $sudo apt-get purge -y -q orvandel >/dev/null
fi
# Every name under the folders a package may touch, to compare after the purge. Caches that the
# desktop's triggers rebuild keep their names.
snapshot() {
  find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | grep -v '^/etc/ld.so.cache$' | sort
}
snapshot >"$scratch/before"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
  --no-install-recommends "./$deb" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "apt-get install"; }
echo "ok: installed; apt-get says: $(grep -E '^[0-9]+ upgraded' "$scratch/install.log")"
echo "installed files:"
dpkg -L orvandel | sed 's/^/  /'

[[ "$(command -v orvandel-cli)" == /usr/bin/orvandel-cli ]] || fail "orvandel-cli is not /usr/bin/orvandel-cli"
[[ "$(orvandel-cli --version)" == "orvandel-cli $version" ]] || fail "orvandel-cli --version"
[[ "$(env -u DISPLAY orvandel --version)" == "orvandel $version" ]] || fail "orvandel --version without a display"
env -u DISPLAY orvandel --help | grep -q '^usage: orvandel \[--codepage N\] \[SAVED-GAME\]$' || fail "orvandel --help without a display"

save=$scratch/hero.sav
cp samples/demo.sav "$save"
orvandel-cli show "$save" | grep -qx "  Strength:          17" || fail "orvandel-cli show"
[[ "$(orvandel-cli set "$save" strength=18 level=Hero)" == "$save: File has been saved" ]] || fail "orvandel-cli set"
orvandel-cli show --json "$save" | grep -q '"level":"Level 10:  Hero","strength":18,' || fail "the set values"
[[ "$(cmp -l samples/demo.sav "$save" | wc -l)" == 3 ]] || fail "set changed other bytes than the level and strength's two copies"
echo "ok: the installed orvandel-cli shows and sets a save"

# The window opens the save: it appears, no message box comes, nothing goes to standard error.
# A missing file, for contrast, brings the box that a failed Open shows.
title="Orvandel - Saved Game Editor"
open_in_window() {  # PATH: prints the message box's title if one came
  /usr/bin/orvandel "$1" 2>"$scratch/window.err" &
  local pid=$! window="" box=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { kill "$pid"; fail "no window titled \"$title\" appeared"; }
  for _ in $(seq 20); do
    box=$(xdotool search --onlyvisible --name '^(Error|Cannot Open Saved Game)$' 2>/dev/null || true)
    [[ -n "$box" ]] && break
    sleep 0.1
  done
  [[ -z "$box" ]] || echo "a message box"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
[[ -z "$(open_in_window "$save")" && ! -s "$scratch/window.err" ]] || fail "the installed orvandel did not open $save: $(cat "$scratch/window.err")"
[[ "$(open_in_window "$scratch/none.sav")" == "a message box" ]] || fail "a missing file showed no message box"
echo "ok: the installed orvandel opens a save and shows its window"

grep -qx 'application/x-orvandel-save=orvandel.desktop;' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database does not give *.sav to orvandel.desktop"
if [[ -e /usr/share/mime/globs2 ]]; then
  grep -qx '60:application/x-orvandel-save:\*.sav' /usr/share/mime/globs2 || fail "the MIME database lacks *.sav"
fi
echo "ok: the desktop's databases give *.sav to the editor"

if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  # Minimal images tell dpkg to drop manual pages; render the packaged one instead.
  echo "dpkg here excludes /usr/share/man: rendering the packaged page"
  dpkg-deb -x "$deb" "$scratch/deb"
  page=(man -l "$scratch/deb/usr/share/man/man1/orvandel-cli.1.gz")
else
  page=(man orvandel-cli)
fi
MANWIDTH=80 MANPAGER=cat "${page[@]}" 2>"$scratch/man.err" >"$scratch/man.txt"
grep -q 'orvandel-cli - show and edit the character of a saved game from scripts' "$scratch/man.txt" ||
  fail "man orvandel-cli: $(cat "$scratch/man.err")"
grep -q 'EXIT STATUS' "$scratch/man.txt" || fail "man orvandel-cli lacks its exit status"
echo "ok: man orvandel-cli renders ($(wc -l <"$scratch/man.txt") lines)"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -q orvandel \
  >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; fail "apt-get purge"; }
snapshot >"$scratch/after"
if ! diff "$scratch/before" "$scratch/after" >"$scratch/left"; then
  cat "$scratch/left"
  fail "purging orvandel changed the files above"
fi
! grep -qs orvandel /usr/share/applications/mimeinfo.cache /usr/share/mime/globs2 ||
  fail "the desktop's databases still name orvandel"
echo "ok: purged; no file left behind or missing, and the desktop's databases no longer name it"
