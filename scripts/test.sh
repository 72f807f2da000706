#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test: the core's unit tests in the
# normal and the sanitizer build, then the programs' own tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh

echo "=== formatting (.clang-format)"
find . -path ./build -prune -o -path ./.git -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) \
  -print0 | xargs -0 clang-format --dry-run --Werror

for preset in native sanitize; do
  echo "=== $preset build"
  workflow "$preset"
done

echo "=== fuzz targets, briefly"
scripts/fuzz-briefly.sh

# The Windows program, cross-built and driven under Wine on a virtual display. Its last line,
# "N passed, M failed", closes the run.
scripts/test-windows.sh
