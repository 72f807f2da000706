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

# The Windows program, cross-built and driven under Wine on a virtual display.
scripts/test-windows.sh

echo "=== fuzz targets, briefly"
scripts/fuzz-briefly.sh
