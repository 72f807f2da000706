# Sourced by the scripts: the one way they configure and build, and the one Wine set-up.

# Configures and builds through the CMake workflow preset $1 (which, for native and sanitize,
# runs the tests too), on every core unless CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL
# says otherwise.
workflow() {
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} \
    CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)} cmake --workflow --preset "$1"
}

# Makes a fresh Wine prefix in $1/prefix that asks nothing (no Mono or Gecko installer) and
# prints no debug output, with HOME at $1 (Wine keeps little there; CI may not set one). Any
# further arguments come before wineboot, to boot it as another user.
wine_prefix() {
  local folder=$1
  shift
  export HOME=$folder WINEPREFIX=$folder/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$@" wineboot -i >/dev/null 2>&1
}

# The time that the packages give their files: SOURCE_DATE_EPOCH when set, else the last
# commit's, else the changelog's date, so that the same sources make the same packages on any day.
source_date_epoch() {
  if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
    echo "$SOURCE_DATE_EPOCH"
  elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git log -1 --format=%ct
  else
    date -d "$(sed -n 's/^ -- .*  \(.*\)$/\1/p' packaging/changelog.in | head -n1)" +%s
  fi
}
