#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test: the core's unit tests in the
# normal and the sanitizer build, then the programs' own tests, the page's among them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh tests

echo "=== formatting (.clang-format)"
# The project's own sources: not the build trees, nor the page's npm packages.
find . \( -path ./build -o -path ./.git -o -path ./web/node_modules \) -prune -o \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) \
  -print0 | xargs -0 clang-format --dry-run --Werror

for preset in native sanitize; do
  echo "=== $preset build"
  workflow "$preset"
done

# The page: built with emscripten, then driven in headless Chromium. Its tests compare its saves
# with orvandel-cli's, so they come after the native build.
echo "=== web build and tests"
workflow web
(cd web && node --test tests/)

echo "=== fuzz targets, briefly"
scripts/fuzz-briefly.sh

# Both packages; the packages and the page built again in another folder, the same byte for
# byte; then the Debian package installed, used and purged, and the zip's contents.
scripts/package.sh
scripts/test-reproducible.sh
scripts/test-package.sh

# The Windows programs, cross-built and driven under Wine on a virtual display. The last line,
# "N passed, M failed", closes the run; the zip's executables are the ones tested here, as
# test-package.sh compared them with build/windows and nothing rebuilt them since.
scripts/test-windows.sh
zipped=$(mktemp -d)
cmake -E chdir "$zipped" cmake -E tar xf "$PWD"/build/orvandel-*-windows-x64.zip
cmp build/windows/win32/orvandel.exe "$zipped"/orvandel-*/orvandel.exe
cmp build/windows/cli/orvandel-cli.exe "$zipped"/orvandel-*/orvandel-cli.exe
rm -rf "$zipped"
