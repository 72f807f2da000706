#!/usr/bin/env bash
# Builds both packages into build/: the Debian package of the Linux programs
# (build/orvandel_VERSION_amd64.deb, from the `deb` preset) and the Windows zip
# (build/orvandel-VERSION-windows-x64.zip, from the `windows` preset, whose orvandel.exe is the
# one scripts/test-windows.sh tests). Both hold the page, build/web/orvandel.html, which the
# `web` preset builds first. Prints the two paths and their sizes.
# The same sources make the same packages, byte for byte, in any folder and on any day: the files'
# times are SOURCE_DATE_EPOCH, which is the last commit's time unless it is set
# (scripts/test-reproducible.sh checks it).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/common.sh
SOURCE_DATE_EPOCH=$(source_date_epoch)
export SOURCE_DATE_EPOCH
echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC'))"

echo "=== the page"
workflow web >/dev/null
page=$PWD/build/web/orvandel.html
[[ -s "$page" ]] || { echo "package.sh: the web build made no $page" >&2; exit 1; }

made=()
for preset in deb windows; do
  echo "=== $preset package"
  rm -rf "build/$preset/packages"
  # The package's install rules take the page from ORVANDEL_PAGE, which the cache keeps for the
  # workflow's own configure step.
  cmake --preset "$preset" -DORVANDEL_PAGE="$page" >/dev/null
  workflow "package-$preset" >/dev/null
  for package in build/"$preset"/packages/orvandel*.{deb,zip}; do
    [[ -e "$package" ]] || continue
    cp "$package" build/
    made+=("build/$(basename "$package")")
  done
done
((${#made[@]} == 2)) || { echo "package.sh: expected two packages, made: ${made[*]}" >&2; exit 1; }
for package in "${made[@]}"; do
  echo "$package: $(stat -c %s "$package") bytes"
done
