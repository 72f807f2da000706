#!/usr/bin/env bash
# Runs orvandel-cli under valgrind over a sample of what users give it: every subcommand, good
# and bad values, good and bad JSON, missing files, help. Fails on any memory error or definite
# leak (valgrind's exit code 99, apart from the program's own 0, 1 and 2), and on an exit code
# other than the one expected.
#
#   cli_valgrind.sh ORVANDEL_CLI DEMO_SAVE
set -euo pipefail
cli=$1
demo=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$demo" "$work/a.sav"
cp "$demo" "$work/b.sav"
head -c 100 "$demo" >"$work/short.sav"
mkdir "$work/many"  # enough saves for set to share them among worker threads
for i in $(seq 40); do cp "$demo" "$work/many/$i.sav"; done

failures=0
# expect CODE [STDIN-FILE] -- ARGUMENTS...
expect() {
  local code=$1 input=/dev/null
  shift
  if [[ $1 != -- ]]; then input=$1; shift; fi
  shift
  local actual=0
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    "$cli" "$@" <"$input" >"$work/out" 2>"$work/err" || actual=$?
  if [[ $actual != "$code" ]]; then
    echo "FAILED (exit $actual, expected $code): orvandel-cli $*"
    cat "$work/err"
    failures=$((failures + 1))
  else
    echo "ok (exit $actual): orvandel-cli $*"
  fi
}

"$cli" export "$work/a.sav" >"$work/a.json"
printf '{"hp": 1e999}' >"$work/overflow.json"
printf '{"name": ' >"$work/cut.json"

expect 0 -- show "$work/a.sav"
expect 0 -- show --json "$work/a.sav" "$work/b.sav"
expect 0 -- set "$work/a.sav" hp=50 name=Someone level=Hero wizardry=3 strength=18
expect 2 -- set "$work/a.sav" hp=-5
expect 2 -- set "$work/a.sav" luck=3
expect 0 -- export "$work/a.sav"
expect 0 -- import "$work/b.sav" "$work/a.json"
expect 0 "$work/a.json" -- import "$work/b.sav" -
expect 2 -- import "$work/b.sav" "$work/overflow.json"
expect 2 -- import "$work/b.sav" "$work/cut.json"
expect 1 -- show "$work/short.sav"
expect 1 -- set /nonexistent/x.sav hp=1
expect 1 -- set --wait 0.01 "$work/a.sav" "$work/short.sav" "$work/b.sav" hp=7
expect 2 -- set "$work/a.sav" "$work/b.sav" hp=7 strenght=3
expect 0 -- import --wait 1 --from "$work/a.json" "$work/a.sav" "$work/b.sav"
expect 0 -- set "$work"/many/*.sav hp=9
expect 2 --
expect 0 -- --help
expect 0 -- set --help

((failures == 0)) || { echo "$failures run(s) failed under valgrind"; exit 1; }
