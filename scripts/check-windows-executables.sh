#!/usr/bin/env bash
# Checks that orvandel.exe and orvandel-cli.exe are ordinary Windows executables, as Windows and
# its tools expect them:
# - every imported DLL is one that Windows ships, and has its import lookup table;
# - the tables that unwind a frame (.pdata) are there;
# - the subsystem version is 6.0 (Vista) or later, as the calls they make need;
# - a manifest: the systems supported (Windows 7 to 11), no elevation, long paths, no UTF-8
#   code page; in the window also Common Controls 6 and per-monitor DPI awareness;
# - the icon group, 16 to 256 pixels;
# - the window's link command uses no linker script and no start-up of its own.
#   check-windows-executables.sh BUILD_FOLDER (of the windows preset)
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# DLLs of every Windows since 7, matched without regard to case, as the loader does.
windowsDlls='^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|advapi32|ole32|msvcrt|shlwapi)\.dll$'

check() {
  local exe=$1 window=$2 name before=$failures
  name=$(basename "$exe")
  local headers
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  # The import directory: one row per DLL, its second column the import lookup table's address.
  local rows
  rows=$(sed -n '/^The Import Tables/,/^$/p' <<<"$headers" |
    grep -E '^ [0-9a-f]{8}\s' | grep -v -E '^ [0-9a-f]{8}\s+00000000 00000000 00000000 00000000 00000000$' || true)
  [[ -n "$rows" ]] || fail "$name: no import directory found"
  while read -r _ lookup _; do
    [[ "$lookup" != 00000000 ]] || fail "$name: a DLL is imported without an import lookup table"
  done <<<"$rows"
  local dlls
  dlls=$(grep -E '^\s*DLL Name:' <<<"$headers" | awk '{print $3}')
  [[ -n "$dlls" ]] || fail "$name: imports no DLL"
  for dll in $dlls; do
    grep -qiE "$windowsDlls" <<<"$dll" || fail "$name: imports $dll, which Windows does not ship"
  done
  x86_64-w64-mingw32-objdump -h "$exe" | grep -qE '^\s+[0-9]+ \.pdata ' ||
    fail "$name: no unwind tables (.pdata)"
  local subsystem
  subsystem=$(awk '/^MajorSubsystemVersion/ {print $2}' <<<"$headers")
  ((subsystem >= 6)) || fail "$name: subsystem version $subsystem, below 6.0"

  local manifest
  manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null | tr -d '\r' || true)
  [[ -n "$manifest" ]] || fail "$name: no manifest"
  for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "supportedOS Id=\"{$os}\"" <<<"$manifest" || fail "$name: the manifest lacks supportedOS $os"
  done
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || fail "$name: the manifest asks for more than asInvoker"
  grep -q '<longPathAware[^>]*>true<' <<<"$manifest" || fail "$name: the manifest is not longPathAware"
  if grep -q activeCodePage <<<"$manifest"; then fail "$name: the manifest sets the active code page"; fi
  if [[ $window == yes ]]; then
    grep -q '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor<' <<<"$manifest" || fail "$name: the manifest lacks PerMonitorV2 DPI awareness"
    grep -q '<dpiAware[^>]*>true/pm<' <<<"$manifest" || fail "$name: the manifest lacks the dpiAware fallback"
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" || fail "$name: the manifest lacks Common Controls 6"
  fi

  # The group's directory: 6 bytes, then 14 per icon, each starting with its width (0: 256).
  local group sizes=""
  group=$(wrestool -x --raw --type=14 --name=500 "$exe" 2>/dev/null | od -An -v -tu1 | tr -s ' \n' ' ' || true)
  read -r -a bytes <<<"$group"
  local count=$(( ${#bytes[@]} >= 6 ? bytes[4] + 256 * bytes[5] : 0 ))
  for ((i = 0; i < count && 6 + 14 * i < ${#bytes[@]}; i++)); do
    local width=${bytes[6 + 14 * i]}
    sizes+="$((width == 0 ? 256 : width)) "
  done
  [[ " $sizes" == " 16 "* && "$sizes" == *" 256 " ]] ||
    fail "$name: the icon group holds sizes '${sizes}', not 16 to 256"
  ((failures > before)) || echo "ok: $name: imports ${dlls//$'\n'/ }, each with its lookup table; .pdata; subsystem $subsystem.0; manifest; icons of ${sizes}pixels"
}

check "$build/win32/orvandel.exe" yes
check "$build/cli/orvandel-cli.exe" no

link=$build/win32/CMakeFiles/orvandel.dir/link.txt
if [[ -f "$link" ]]; then
  if grep -qE -- '-nostartfiles|-Wl,-T|-Wl,-e,|\.ld( |$)|-fwhole-program' "$link"; then
    fail "orvandel.exe is linked with a linker script, an entry or a start-up of its own: $(cat "$link")"
  fi
else
  fail "no link command at $link"
fi
((failures == 0)) || { echo "$failures check(s) of the Windows executables failed"; exit 1; }
