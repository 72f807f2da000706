#!/usr/bin/env bash
# Opens the editor: installs what building and opening it need, if missing (never what only the
# tests use), builds the program (build/program, without the tests), and opens the window on
# build/demo.sav, a copy of samples/demo.sav made the first time only, so that edits survive
# and the tree stays clean. With an argument, opens that saved game instead.
# With --web, builds the page (build/web/orvandel.html) in place of the program and serves it on
# 127.0.0.1 until stopped (Ctrl+C), printing the address to open in a browser.
set -euo pipefail
web=false
if [[ "${1:-}" == --web ]]; then
  (($# == 1)) || { echo "usage: $0 [--web | SAVED-GAME]" >&2; exit 2; }
  web=true
  shift
fi
# A relative FILE names a file of the caller's folder, not of the repository's.
if [[ $# -gt 0 && "$1" != /* ]]; then
  set -- "$PWD/$1" "${@:2}"
fi
cd "$(dirname "$0")/.."
source scripts/common.sh

if $web; then
  scripts/install-deps.sh page
  workflow web >/dev/null
  exec node web/serve.mjs build/web
fi
scripts/install-deps.sh window
workflow program >/dev/null

saved_game="${1:-build/demo.sav}"
if [[ $# -eq 0 && ! -e build/demo.sav ]]; then
  cp samples/demo.sav build/demo.sav
fi
exec build/program/fltk/orvandel "$saved_game"
