#!/usr/bin/env bash
# Tests the packages that scripts/package.sh made in build/:
# - both: every piece of another project linked into their programs and the page has its notice
#   in packaging/copyright (packaging/check_notices.cmake, over build/deb's, build/windows' and
#   build/web's link maps), the page's own notices (web/NOTICES.txt, at its top) name each of
#   those in the page, and the check fails when a notice is missing; both hold the page,
#   byte for byte build/web/orvandel.html;
# - the Debian package: its desktop entry and AppStream metainfo are valid, lintian --pedantic
#   reports no tag, its programs carry no
#   .comment section, it installs with apt-get, the installed orvandel-cli shows and sets a save,
#   the installed orvandel opens a save on a virtual display, the page is
#   /usr/share/orvandel/orvandel.html, the file type reaches the desktop's
#   databases (a game's save gets a type offered to the editor, an SPSS data file keeps its own),
#   `man orvandel-cli` renders, and purging it leaves no file behind;
# - the Windows zip: it holds exactly the folder orvandel-VERSION with orvandel.exe,
#   orvandel-cli.exe, orvandel.html, README.txt and LICENSES.txt, and the two executables are
#   those of build/windows, which scripts/test-windows.sh tests.
# Installing needs root (or sudo); CI runs it as root on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -n "${ORVANDEL_XVFB_DISPLAY:-}" ]] || exec scripts/with-xvfb.sh "$0" "$@"

version=$(sed -n 's/^project(Orvandel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/orvandel_${version}_amd64.deb
zip=build/orvandel-${version}-windows-x64.zip
page=build/web/orvandel.html
for package in "$deb" "$zip" "$page"; do
  [[ -s "$package" ]] || { echo "$package is missing: run scripts/package.sh" >&2; exit 1; }
done
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "=== the notices of the code of other projects in the programs and the page"
for build in build/deb build/windows build/web; do
  cmake -DPROGRAMS=$build/packaging/linked-programs.txt -DCOPYRIGHT=packaging/copyright \
    -P packaging/check_notices.cmake || fail "$build: a program holds code without a notice"
done
echo "ok: packaging/copyright has a notice for every piece of another project in the programs and the page"
# The page's cases of the check's own test (the programs' run in CTest).
cmake -DPROGRAMS=build/web/packaging/linked-programs.txt -DCOPYRIGHT=packaging/copyright \
  -DCHECK=packaging/check_notices.cmake -DSCRATCH="$scratch/copyright-missing-one" \
  -P tests/check_notices_test.cmake || fail "the notice check missed a notice that the page lacks"
# The page carries its notices in a comment at its top, as web/NOTICES.txt says them.
{ printf '<!doctype html>\n<!--\n'; cat web/NOTICES.txt; printf -- '-->\n'; } >"$scratch/top.html"
head -c "$(stat -c %s "$scratch/top.html")" "$page" | cmp -s - "$scratch/top.html" ||
  fail "$page does not begin with web/NOTICES.txt in a comment"
echo "ok: $page begins with its notices"

echo "=== the Windows zip: $zip ($(stat -c %s "$zip") bytes)"
top=orvandel-$version
listing=$(cmake -E chdir "$scratch" cmake -E tar tf "$PWD/$zip" | LC_ALL=C sort | tr '\n' ' ')
expected="$top/ $top/LICENSES.txt $top/README.txt $top/orvandel-cli.exe $top/orvandel.exe $top/orvandel.html "
[[ "$listing" == "$expected" ]] || fail "the zip holds: $listing"
mkdir "$scratch/zip"
cmake -E chdir "$scratch/zip" cmake -E tar xf "$PWD/$zip"
cmp "$scratch/zip/$top/orvandel.exe" build/windows/win32/orvandel.exe
cmp "$scratch/zip/$top/orvandel-cli.exe" build/windows/cli/orvandel-cli.exe
cmp "$scratch/zip/$top/orvandel.html" "$page"
grep -q $'^  orvandel.html .*\r$' "$scratch/zip/$top/README.txt" || fail "README.txt does not describe orvandel.html"
grep -q $'^  orvandel.exe .*\r$' "$scratch/zip/$top/README.txt" || fail "README.txt does not describe orvandel.exe in CR LF lines"
# LICENSES.txt is written for Windows: it sends the reader to no Debian system's file and has
# none of the copyright file's Files fields. It holds every line of the text of each licence that
# packaging/copyright gives (but the Debian sentence, and glibc's LGPL: only the Linux programs
# link glibc), and the full texts that the copyright leaves in /usr/share/common-licenses.
licences=$scratch/LICENSES.txt
tr -d '\r' <"$scratch/zip/$top/LICENSES.txt" >"$licences"
grep -q $'\r$' "$scratch/zip/$top/LICENSES.txt" || fail "LICENSES.txt is not in CR LF lines"
! grep -n -e /usr/share/common-licenses -e '^Files:' "$licences" || fail "LICENSES.txt names a Debian system's files"
grep -qx 'Programs: orvandel.exe, orvandel-cli.exe, orvandel.html' "$licences" || fail "LICENSES.txt does not name the programs"
! grep -q 'GNU C Library' "$licences" || fail "LICENSES.txt names glibc, which no Windows program holds"
missing=$(awk 'NR == FNR { have[$0] = 1; next }
  /^License: / && previous == "" { name = substr($0, 10); text = name !~ /^LGPL/ }
  /^$/ { text = 0 }
  text && /^ / && $0 !~ /Debian systems|common-licenses/ {
    line = substr($0, 2); if (line == ".") line = ""
    if (!(line in have)) print name ": " line
  }
  { previous = $0 }' "$licences" packaging/copyright)
[[ -z "$missing" ]] || fail "LICENSES.txt lacks these lines of the licences' texts:"$'\n'"$missing"
for full in GPL-3 Apache-2.0; do
  sed -n "/^$full\$/,\$p" "$licences" | tail -n +4 | head -n "$(wc -l </usr/share/common-licenses/$full)" |
    cmp -s - "/usr/share/common-licenses/$full" || fail "LICENSES.txt lacks the full text of $full"
done
echo "ok: LICENSES.txt: $(wc -c <"$scratch/zip/$top/LICENSES.txt") bytes, $(grep -c -- '^---' "$licences") licences, the full GPL-3 and Apache-2.0"
echo "ok: the zip holds $top/ with README.txt, LICENSES.txt, orvandel-cli.exe and orvandel.exe, as built in build/windows, and orvandel.html, as built in build/web"

echo "=== the Debian package: $deb ($(stat -c %s "$deb") bytes)"
desktop-file-validate packaging/orvandel.desktop
echo "ok: desktop-file-validate"
dpkg-deb -x "$deb" "$scratch/deb"
appstreamcli validate --no-net --pedantic "$scratch"/deb/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli validate"
echo "ok: appstreamcli validate"
for program in orvandel orvandel-cli; do
  ! readelf -S -W "$scratch/deb/usr/bin/$program" | grep -q ' \.comment ' ||
    fail "/usr/bin/$program has a .comment section: $(readelf -p .comment "$scratch/deb/usr/bin/$program")"
done
echo "ok: the programs carry no .comment section"
# Every tag fails, at every level, and so does an override that no longer matches. An override
# says why (packaging/orvandel.lintian-overrides); they are listed, but apart, since lintian
# counts a tag that it shows as overridden as reported.
lintian_failed=0
lintian --fail-on error,warning,info,pedantic --display-info --pedantic "$deb" \
  >"$scratch/lintian.txt" 2>&1 || lintian_failed=1
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
((lintian_failed == 0)) || fail "lintian reports the tags above"
lintian --display-info --pedantic --show-overrides "$deb" 2>/dev/null | grep '^O: ' | sed 's/^/  overridden: /' || true
echo "ok: lintian --pedantic reports no tag"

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
zcat /usr/share/doc/orvandel/README.gz | grep -q "^Orvandel, version $version\$" ||
  fail "/usr/share/doc/orvandel/README.gz is not the players' README"
cmp /usr/share/orvandel/orvandel.html "$page" || fail "/usr/share/orvandel/orvandel.html is not $page"
[[ "$(stat -c %a /usr/share/orvandel/orvandel.html)" == 644 ]] || fail "/usr/share/orvandel/orvandel.html is not 644"
echo "ok: the page is /usr/share/orvandel/orvandel.html, as built in build/web"

[[ "$(command -v orvandel-cli)" == /usr/bin/orvandel-cli ]] || fail "orvandel-cli is not /usr/bin/orvandel-cli"
[[ "$(orvandel-cli --version)" == "orvandel-cli $version" ]] || fail "orvandel-cli --version"
[[ "$(env -u DISPLAY orvandel --version)" == "orvandel $version" ]] || fail "orvandel --version without a display"
env -u DISPLAY orvandel --help | grep -q '^usage: orvandel \[--codepage N\] \[--\] \[SAVED-GAME\]$' || fail "orvandel --help without a display"

save=$scratch/hero.sav
cp samples/demo.sav "$save"
orvandel-cli show "$save" | grep -qx "  Strength:          17" || fail "orvandel-cli show"
[[ "$(orvandel-cli set "$save" strength=18 level=Hero)" == "$save: File has been saved" ]] || fail "orvandel-cli set"
orvandel-cli show --json "$save" | grep -q '"level":"Level 10:  Hero","strength":18,' || fail "the set values"
[[ "$(cmp -l samples/demo.sav "$save" | wc -l)" == 3 ]] || fail "set changed other bytes than the level and strength's two copies"
echo "ok: the installed orvandel-cli shows and sets a save"

# The window opens the save: it appears, no message box comes, nothing goes to standard error.
# A missing file, for contrast, brings the box that a failed Open shows.
# The title ends with the program's name: it begins with the save's once one is open. The window
# keeps its list of saves opened last in the scratch folder, not in this user's.
title="Orvandel - Saved Game Editor"
open_in_window() {  # PATH: prints the message box's title if one came
  HOME=$scratch /usr/bin/orvandel "$1" 2>"$scratch/window.err" &
  local pid=$! window="" box=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$title\$" 2>/dev/null || true)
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

grep -qx '50:application/x-orvandel-save:\*.sav' /usr/share/mime/globs2 ||
  fail "the MIME database lacks *.sav at the default weight"
# freedesktop.org gives *.sav to SPSS data files too, at the same weight, and tells them by their
# first bytes: such a file keeps its type. A game's save gets one of the two, and the editor is
# offered for both.
for type in application/x-orvandel-save application/x-spss-sav; do
  grep -qE "^$type=(.*;)?orvandel\.desktop;" /usr/share/applications/mimeinfo.cache ||
    fail "the desktop database does not offer orvandel.desktop for $type"
done
spss=$scratch/survey.sav
{ printf '$FL2@(#) SPSS DATA FILE'; head -c 200 /dev/zero; } >"$spss"
export XDG_CURRENT_DESKTOP=X-Generic  # xdg-mime's own lookup, from the MIME database
spss_type=$(xdg-mime query filetype "$spss")
[[ "$spss_type" == application/x-spss-sav ]] || fail "xdg-mime: an SPSS data file is $spss_type"
save_type=$(xdg-mime query filetype "$save")
[[ "$save_type" == application/x-orvandel-save || "$save_type" == application/x-spss-sav ]] ||
  fail "xdg-mime: a game's save is $save_type"
echo "ok: the desktop's databases offer the editor for *.sav; xdg-mime: a save is $save_type, an SPSS file $spss_type"

if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  # Minimal images tell dpkg to drop manual pages; render the packaged one instead.
  echo "dpkg here excludes /usr/share/man: rendering the packaged page"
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
