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
