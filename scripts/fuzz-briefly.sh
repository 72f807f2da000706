#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one from its seed corpus in fuzz/corpus/.
#
#   scripts/fuzz-briefly.sh            # a few seconds each: what CI runs
#   scripts/fuzz-briefly.sh 3600       # an hour each, by hand
#   scripts/fuzz-briefly.sh 600 walks  # only the targets named
#
# Inputs found along the way go to build/fuzz/corpus/NAME, never into the tree; a crash leaves
# its input in build/fuzz/artifacts/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

seconds=${1:-10}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=()
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

workflow fuzz >/dev/null

mkdir -p build/fuzz/artifacts build/fuzz/logs
for name in "${targets[@]}"; do
  echo "=== fuzz_$name for ${seconds}s"
  mkdir -p "build/fuzz/corpus/$name"
  log="build/fuzz/logs/$name.log"
  if ! "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" \
      "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$name failed; the input is in build/fuzz/artifacts/, the whole log in $log" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log"
done
