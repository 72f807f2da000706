#!/usr/bin/env bash
# Measures every figure in bench/README.md, side by side with its floor, in one run:
#
#   bench/run.sh            # everything that is built here
#   RUNS=100 bench/run.sh   # more runs of the whole-process measurements
#
# Builds the `bench` preset (optimised) and, when the Windows program is in the tree, the
# `windows` preset. Needs strace, hyperfine, Xvfb, Wine, mingw-w64, python3, /usr/bin/time and
# valgrind.
# Leaves its scratch files in a temporary directory that it removes at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
# A virtual display of our own with a black root, so that an unpainted window shows black.
[[ -n "${ORVANDEL_XVFB_DISPLAY:-}" ]] || XVFB_OPTIONS=-br exec scripts/with-xvfb.sh "$0" "$@"

runs=${RUNS:-30}
python=/usr/bin/python3  # Debian's, not a version manager's shim that adds its own start-up
jobs=$(nproc)
((jobs > 2)) && jobs=2
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
workflow bench >/dev/null
bin=build/bench
cli=$bin/cli/orvandel-cli
linux=$bin/fltk/orvandel

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
cp samples/demo.sav "$work/demo.sav"

section() { printf '\n=== %s\n' "$*"; }
# The median of each command in a hyperfine JSON export, and its ratio to the last command's:
# medians, since a shared machine adds long outliers.
ratios() {
  python3 - "$1" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
floor = results[-1]["median"]
for r in results:
    print(f'{r["median"] * 1e3:9.3f} ms (min {r["min"] * 1e3:.3f})  x{r["median"] / floor:5.2f}  {r["command"]}')
PY
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

section "Core: Google Benchmark (median of 5 repetitions)"
$bin/bench/core-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 2>/dev/null | grep -E '^(Benchmark|-+$|.*_median)'

section "System calls on the save: one load and one save through the core"
strace -f -o "$work/trace" $bin/bench/load-save-once "$work/demo.sav"
bench/save_calls.py "$work/trace" "$work/demo.sav"
section "System calls: the floor program that only reads the 150 bytes"
strace -f -o "$work/trace" $bin/bench/read-150-bytes "$work/demo.sav" >/dev/null
bench/save_calls.py "$work/trace" "$work/demo.sav"

if [[ -x "$cli" ]]; then
  section "System calls: orvandel-cli show, then orvandel-cli set"
  strace -f -o "$work/trace" "$cli" show "$work/demo.sav" >/dev/null
  bench/save_calls.py "$work/trace" "$work/demo.sav"
  strace -f -c -o "$work/summary" "$cli" show "$work/demo.sav" >/dev/null
  sed -n '1,12p' "$work/summary"
  strace -f -o "$work/trace" "$cli" set "$work/demo.sav" hp=50 >/dev/null
  bench/save_calls.py "$work/trace" "$work/demo.sav"

  section "Whole process: orvandel-cli show against the 150-byte reader ($((runs * 10)) runs each)"
  hyperfine -N --warmup 20 --runs $((runs * 10)) --export-json "$work/show.json" \
    "$cli show $work/demo.sav" "$bin/bench/read-150-bytes $work/demo.sav" >/dev/null
  ratios "$work/show.json"

  section "Whole process: orvandel-cli set against a Python patcher, one save each ($((runs * 3)) runs)"
  hyperfine -N --warmup 5 --runs $((runs * 3)) --export-json "$work/set1.json" \
    "$cli set $work/demo.sav hp=50" "$python bench/patch_record.py $work/demo.sav" >/dev/null
  ratios "$work/set1.json"

  section "Whole process: set over 1000 saves, a process each, against one Python process"
  mkdir "$work/saves"
  for i in $(seq -w 1000); do cp samples/demo.sav "$work/saves/$i.sav"; done
  hyperfine --warmup 1 --runs 5 --export-json "$work/set.json" \
    "for f in $work/saves/*.sav; do $cli set \$f hp=50; done" \
    "$python bench/patch_record.py $work/saves/*.sav" >/dev/null
  ratios "$work/set.json"

  section "set over the 1000 saves in one run, against one Python process that checks, writes and flushes each"
  # Each save is flushed to the disk, which costs far more than the rest; a disk shared with
  # other work wanders, so the two alternate and the medians are compared.
  # The second row names the first save again at the end, which keeps set on one thread
  # (workers never share a file): the saves' flushes then follow one another, as Python's do.
  batch=(orvandel-cli orvandel-cli-one-process set_floor.py)
  for _ in $(seq "${BATCH_RUNS:-5}"); do
    for program in "${batch[@]}"; do
      start=$(date +%s%N)
      case $program in
        orvandel-cli) "$cli" set "$work"/saves/*.sav hp=50 >/dev/null ;;
        orvandel-cli-one-process) "$cli" set "$work"/saves/*.sav "$work/saves/./0001.sav" hp=50 >/dev/null ;;
        set_floor.py) $python bench/set_floor.py "$work"/saves/*.sav >/dev/null 2>&1 ;;
      esac
      echo $((($(date +%s%N) - start) / 1000)) >>"$work/batch-$program"
    done
  done
  floor=$(median <"$work/batch-set_floor.py")
  echo "(median of ${BATCH_RUNS:-5} runs each, alternated)"
  for program in "${batch[@]}"; do
    time=$(median <"$work/batch-$program")
    printf '%9.1f ms  x%.2f  %s\n' "$(awk -v t="$time" 'BEGIN { print t / 1000 }')" \
      "$(awk -v a="$time" -v b="$floor" 'BEGIN { print a / b }')" "$program"
  done
  # Both flush every save: the count of fdatasync calls in one run of each.
  strace -f -c -e trace=fdatasync -o "$work/flushes-cli" "$cli" set "$work"/saves/*.sav hp=50 \
    >/dev/null
  strace -f -c -e trace=fdatasync -o "$work/flushes-python" $python bench/set_floor.py \
    "$work"/saves/*.sav >/dev/null 2>&1
  for program in cli python; do
    printf '%9s fdatasync calls  %s\n' \
      "$(awk '$NF == "fdatasync" { n = $4 } END { print n + 0 }' "$work/flushes-$program")" "$program"
  done

  section "set over the 1000 saves with and without the history, against the floor"
  # bench/history_floor.c does the same durable work in as many threads as set has workers: per
  # save, one history line appended and flushed, then the record written and flushed. Each run
  # starts with no history file and no folder for it; the last run's are counted below.
  batch=(cli-history cli-no-history floor-history floor-no-history)
  for _ in $(seq "${BATCH_RUNS:-5}"); do
    for program in "${batch[@]}"; do
      rm -rf "$work/state-$program"
      start=$(date +%s%N)
      case $program in
        cli-history) XDG_STATE_HOME="$work/state-$program" "$cli" set "$work"/saves/*.sav hp=50 ;;
        cli-no-history)
          XDG_STATE_HOME="$work/state-$program" ORVANDEL_HISTORY=off "$cli" set "$work"/saves/*.sav \
            hp=50
          ;;
        floor-history)
          $bin/bench/history-floor "$work/state-$program/orvandel/history" "$work"/saves/*.sav
          ;;
        floor-no-history)
          $bin/bench/history-floor --no-history "$work/state-$program/orvandel/history" \
            "$work"/saves/*.sav
          ;;
      esac >/dev/null
      echo $((($(date +%s%N) - start) / 1000)) >>"$work/batch-$program"
    done
  done
  echo "(median of ${BATCH_RUNS:-5} runs each, alternated; the history lines of the last run)"
  printf '%-18s %12s %12s %7s  %s\n' "" orvandel-cli history-floor ratio "history lines"
  for kind in history no-history; do
    cli_time=$(median <"$work/batch-cli-$kind")
    floor_time=$(median <"$work/batch-floor-$kind")
    lines=()
    for program in cli-$kind floor-$kind; do
      history="$work/state-$program/orvandel/history"
      lines+=("$(if [[ -f "$history" ]]; then wc -l <"$history"; else echo 0; fi)")
    done
    label=with
    [[ $kind == no-history ]] && label=without
    printf '%-18s %9.1f ms %9.1f ms  x%5.2f  %s and %s\n' "$label history" \
      "$(awk -v t="$cli_time" 'BEGIN { print t / 1000 }')" \
      "$(awk -v t="$floor_time" 'BEGIN { print t / 1000 }')" \
      "$(awk -v a="$cli_time" -v b="$floor_time" 'BEGIN { print a / b }')" "${lines[@]}"
  done

  section "Beside other programs: exports beside four games, sets during a game's save, the settle time (${SHARED_EXPORTS:-300} exports each)"
  mkdir "$work/shared"
  cp samples/demo.sav "$work/shared/demo.sav"
  $python bench/shared_saves.py "$cli" "$work/shared/demo.sav" "${SHARED_EXPORTS:-300}"

  section "Ended part-way: set over 20000 saves, its parent or a worker killed; --wait beside a truncating game"
  $python bench/interrupted_batches.py "$cli" "$work/demo.sav" "${INTERRUPTED_SAVES:-20000}" 50

  section "Reading a full history: history FILE, history --json FILE and history, 12000 saves in 16 MiB"
  $python bench/long_history.py "$cli" "$work/demo.sav" 12000 $((16 << 20)) "${HISTORY_RUNS:-11}"

  section "Peak memory (kB, /usr/bin/time)"
  printf '%8s  %s\n' "$(/usr/bin/time -f %M "$cli" show "$work/demo.sav" 2>&1 >/dev/null)" \
    "orvandel-cli show"
  printf '%8s  %s\n' "$(/usr/bin/time -f %M "$cli" set "$work/demo.sav" hp=50 2>&1 >/dev/null)" \
    "orvandel-cli set"
  printf '%8s  %s\n' \
    "$(/usr/bin/time -f %M $bin/bench/read-150-bytes "$work/demo.sav" 2>&1 >/dev/null)" \
    "read-150-bytes"
  printf '%8s  %s\n' \
    "$(/usr/bin/time -f %M $python bench/patch_record.py "$work/demo.sav" 2>&1 >/dev/null)" \
    "patch_record.py"
else
  section "orvandel-cli is not in this tree: no command-line figures"
fi

if [[ -x "$linux" ]]; then
  section "Linux program: start to first painted window, against FLTK's minimal window"
  minimal=(fltk-minimal fltk-minimal-text fltk-minimal-double fltk-minimal-double-text)
  cp "$linux" "$work/orvandel"
  for program in "${minimal[@]}"; do cp "$bin/bench/$program" "$work/"; done
  for _ in $(seq "$runs"); do  # alternate, so that all see the same machine
    for program in orvandel "${minimal[@]}"; do
      $bin/bench/first-paint 1 "$work/$program" >>"$work/paint-$program"
    done
  done
  floor=$(cut -d' ' -f1 "$work/paint-fltk-minimal" | median)
  double=$(cut -d' ' -f1 "$work/paint-fltk-minimal-double" | median)
  echo "(median of $runs runs, against fltk-minimal and against fltk-minimal-double;"
  echo " peak memory from wait4, as /usr/bin/time reports it)"
  for program in orvandel "${minimal[@]}"; do
    time=$(cut -d' ' -f1 "$work/paint-$program" | median)
    printf '%9.2f ms  x%.2f  x%.2f  %6s kB peak  %s\n' "$time" \
      "$(awk -v a="$time" -v b="$floor" 'BEGIN { print a / b }')" \
      "$(awk -v a="$time" -v b="$double" 'BEGIN { print a / b }')" \
      "$(cut -d' ' -f2 "$work/paint-$program" | median)" "$program"
  done

  section "Linux program: instructions up to the first frame, by phase (callgrind)"
  bench/first_frame_profile.py "$work/orvandel" "${minimal[@]/#/$work/}"

  section "Linux program: the X server's CPU time per start ($runs starts each, 0.4 s to draw)"
  server=$(pgrep -f "^Xvfb $DISPLAY " | head -n1)
  server_cpu() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }  # user + system, in ticks
  for program in orvandel "${minimal[@]}"; do
    before=$(server_cpu)
    for _ in $(seq "$runs"); do
      "$work/$program" &
      sleep 0.4
      kill $! || true
      wait $! 2>/dev/null || true  # ended by the signal
    done
    awk -v a="$before" -v b="$(server_cpu)" -v n="$runs" -v hz="$(getconf CLK_TCK)" -v p="$program" \
      'BEGIN { printf "%9.2f ms  %s\n", (b - a) / hz / n * 1e3, p }'
  done
else
  section "The Linux program is not in this tree: no window figures"
fi

exe=build/windows/win32/orvandel.exe
if [[ -f win32/CMakeLists.txt ]]; then
  workflow windows >/dev/null
  for variant in plain comdlg controls; do
    flags=()
    [[ $variant == comdlg ]] && flags=(-DIMPORT_COMDLG -lcomdlg32)
    [[ $variant == controls ]] && flags=(-DCONTROLS)
    x86_64-w64-mingw32-gcc -O2 -s -static -mwindows bench/win32_minimal.c -o \
      "$work/win32-minimal-$variant.exe" "${flags[@]}"
  done
fi
if [[ -f "$exe" ]]; then
  section "Windows program under Wine: start to first painted window, against a minimal window"
  wine_prefix "$work"
  wineserver -p || true  # one server for every run (2: wineboot's is still up)
  cp "$exe" "$work/orvandel.exe"
  for _ in $(seq "$runs"); do
    for program in orvandel win32-minimal-plain win32-minimal-comdlg win32-minimal-controls; do
      $bin/bench/first-paint 1 wine "$work/$program.exe" >>"$work/wine-$program"
    done
  done
  wineserver -k
  floor=$(cut -d' ' -f1 "$work/wine-win32-minimal-plain" | median)
  for program in orvandel win32-minimal-plain win32-minimal-comdlg win32-minimal-controls; do
    time=$(cut -d' ' -f1 "$work/wine-$program" | median)
    printf '%9.2f ms  x%.2f  %6s kB peak  %s.exe\n' "$time" \
      "$(awk -v a="$time" -v b="$floor" 'BEGIN { print a / b }')" \
      "$(cut -d' ' -f2 "$work/wine-$program" | median)" "$program"
  done
fi

section "Sizes (bytes; stripped in brackets)"
size_of() {
  [[ -f "$1" ]] || return 0
  cp "$1" "$work/stripped" && strip "$work/stripped" 2>/dev/null || x86_64-w64-mingw32-strip "$work/stripped"
  printf '%9s  (%9s)  %s\n' "$(stat -c %s "$1")" "$(stat -c %s "$work/stripped")" "$1"
}
for program in "$exe" "$work/win32-minimal-plain.exe" \
  "$cli" "$linux" $bin/bench/fltk-minimal $bin/bench/read-150-bytes; do
  size_of "$program"
done

# The page: its size and what it is made of, its time to the form beside static HTML, and its
# memory across a 5 GiB save (which needs about 5 GiB free: the browser copies the file to save).
section "The page (headless Chromium)"
workflow web >/dev/null
node bench/web_page.mjs "$runs"
