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

# The Windows program, cross-built and driven under Wine on a virtual display. Its last line,
# "N passed, M failed", closes the run.
scripts/test-windows.sh
