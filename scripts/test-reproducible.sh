#!/usr/bin/env bash
# Checks that the packages are reproducible: builds the Debian package, the Windows zip and the
# page a second time, with scripts/package.sh, from a copy of the sources in another folder, and
# compares each byte for byte with those that scripts/package.sh made here in build/, under the
# same SOURCE_DATE_EPOCH (the last commit's, unless it is set). Where two differ, it names the
# files inside that differ, and how: their bytes, or their times, modes or owners.
# The copy holds the files of the working tree that git tracks or would track (edits included),
# or, without git, the tree less build/ and web/node_modules/, with times of their own, as a
# clone's files have. The first packages must be those of the same sources: run
# scripts/package.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
SOURCE_DATE_EPOCH=$(source_date_epoch)
export SOURCE_DATE_EPOCH

version=$(sed -n 's/^project(Orvandel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=("build/orvandel_${version}_amd64.deb" "build/orvandel-${version}-windows-x64.zip"
          build/web/orvandel.html)
for package in "${packages[@]}"; do
  [[ -s "$package" ]] || { echo "$package is missing: run scripts/package.sh" >&2; exit 1; }
done

# The second build's folder: another path, which nothing in the packages may show.
again=$(mktemp -d /tmp/orvandel-again.XXXXXX)
trap 'rm -rf "$again"' EXIT
mkdir "$again/sources"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
    tar -c --null -T - -f - | tar -x -m -C "$again/sources" -f -
else
  tar -c --exclude=./build --exclude=./web/node_modules -f - . | tar -x -m -C "$again/sources" -f -
fi
echo "=== the packages again, from $again/sources (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
start=$SECONDS
"$again/sources/scripts/package.sh" >"$again/package.log" 2>&1 || {
  cat "$again/package.log"; echo "FAILED: scripts/package.sh in $again/sources" >&2; exit 1
}
echo "built in $((SECONDS - start)) s"

# What differs inside two packages of one kind: the files whose bytes differ, and the listing of
# names, modes, owners, sizes and times, where it differs.
unpack() {  # PACKAGE FOLDER: unpacks a .deb or .zip into FOLDER and lists it in FOLDER.list
  mkdir -p "$2"
  case "$1" in
    *.deb)
      dpkg-deb -R "$1" "$2"  # the files, and the control files in DEBIAN/
      { ar tv "$1"; dpkg-deb --ctrl-tarfile "$1" | tar -tv --full-time -f -
        dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time -f -; } >"$2.list" ;;
    *.zip)
      cmake -E chdir "$2" cmake -E tar xf "$(realpath "$1")"
      cmake -E chdir "$2" cmake -E tar tvf "$(realpath "$1")" >"$2.list" ;;
  esac
}
failed=0
for package in "${packages[@]}"; do
  second="$again/sources/$package"
  first_sum=$(sha256sum <"$package" | cut -d' ' -f1)
  second_sum=$(sha256sum <"$second" | cut -d' ' -f1)
  if cmp -s "$package" "$second"; then
    echo "ok: $package is the same, byte for byte, built again in another folder:" \
      "sha256 $first_sum, and $second_sum again"
    continue
  fi
  failed=1
  echo "FAILED: $package differs when built again in another folder:"
  echo "  sha256 $first_sum ($package)"
  echo "  sha256 $second_sum ($second)"
  case "$package" in
    *.deb | *.zip)
      unpack "$package" "$again/compare/first"
      unpack "$second" "$again/compare/second"
      (cd "$again/compare" && diff -r -q first second) | sed 's/^/  /' || true
      diff "$again/compare/first.list" "$again/compare/second.list" | sed 's/^/  /' || true
      rm -rf "$again/compare" ;;
    *) cmp "$package" "$second" | sed 's/^/  /' || true ;;
  esac
done
exit "$failed"
