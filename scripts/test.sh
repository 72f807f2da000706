#!/usr/bin/env bash
# Builds everything and runs every test: the core's unit tests in the normal and the sanitizer
# build, then the programs' own tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

for preset in native sanitize; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== fuzz targets, briefly"
scripts/fuzz-briefly.sh

# Both packages, then the Debian package installed, used and purged, and the zip's contents.
scripts/package.sh
scripts/test-package.sh

# The Windows programs, cross-built and driven under Wine on a virtual display. The last line,
# "N passed, M failed", closes the run; the zip's executables are the ones tested here, as
# test-package.sh compared them with build/windows and nothing rebuilt them since.
scripts/test-windows.sh
zipped=$(mktemp -d)
cmake -E chdir "$zipped" cmake -E tar xf "$PWD"/build/orvandel-*-windows-x64.zip
cmp build/windows/ui/win32/orvandel.exe "$zipped/orvandel.exe"
cmp build/windows/cli/orvandel-cli.exe "$zipped/orvandel-cli.exe"
rm -rf "$zipped"
