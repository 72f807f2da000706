#!/usr/bin/env bash
# Installs the Debian packages that Orvandel needs for one purpose, and only those that are
# missing, so that it is quick to run again. The README says why each one is there.
#   install-deps.sh window    building and opening the Linux program (scripts/run.sh)
#   install-deps.sh page      building and serving the page (scripts/run.sh --web)
#   install-deps.sh packages  building both packages, with the page in them (scripts/package.sh)
#   install-deps.sh [tests]   all of those, and what the tests run (scripts/test.sh): then also
#                             the npm packages of the page's tests (web/package-lock.json), only
#                             when they are missing or older than the lock file
set -euo pipefail
purpose=${1:-tests}
(($# <= 1)) || { echo "usage: $0 [window | page | packages | tests]" >&2; exit 2; }

window=(
  cmake make g++                # the native build
  libcli11-dev                  # orvandel-cli: command-line arguments (CLI11); the build finds it
  nlohmann-json3-dev            # the character as JSON (nlohmann-json), in the value rules
  libfltk1.3-dev                # the Linux program's toolkit
  librsvg2-bin                  # the icon's sizes, rendered from packaging/orvandel.svg
  fonts-dejavu-core             # the font in which the Linux window measures and draws its labels
)
page=(
  cmake make                    # the build
  libcli11-dev nlohmann-json3-dev  # the headers that the build links in for the cross builds
  emscripten                    # the page: compiles the core to WebAssembly (emcc runs on Node.js)
)
packages=(
  "${window[@]}" "${page[@]}"
  g++-mingw-w64-x86-64          # cross-builds orvandel.exe (and windres for its resources)
  icoutils                      # icotool: the Windows programs' .ico; wrestool: their resources checked
  dpkg-dev file                 # scripts/package.sh: dpkg-shlibdeps and file, which CPack's Debian package uses
)
tests=(
  "${packages[@]}"
  clang libclang-rt-14-dev      # fuzz targets: libFuzzer and the sanitizers of clang
  clang-format                  # the tests check that every source keeps .clang-format's style
  valgrind                      # orvandel-cli runs checked for memory errors
  libbenchmark-dev              # bench/: Google Benchmark
  strace hyperfine time         # bench/run.sh: system calls, whole-process times, peak memory;
                                # strace also cuts saves part-way in the history's fault tests
  libgtest-dev                  # unit tests (GoogleTest, run by CTest)
  xvfb xauth                    # a virtual X display for the window tests
  xdotool                       # drives the Linux program in its tests
  x11-utils                     # xprop: the Linux program's tests read its size hints
  xclip                         # the Linux program's tests put text in the clipboard to paste
  imagemagick                   # the tests' picture of the Linux window
  wine wine64                   # runs orvandel.exe and its test driver
  lintian desktop-file-utils    # the package's tests: lintian, desktop-file-validate, the desktop database
  shared-mime-info man-db       # the package's tests: the *.sav file type reaches the MIME database; man renders
  appstream                     # the package's tests: appstreamcli validates the AppStream metainfo
  xdg-utils libfile-mimeinfo-perl  # the package's tests: xdg-mime query filetype, answered from the MIME database
  chromium                      # the page's tests: the browser that puppeteer-core drives, headless
  zsh fish                      # orvandel-cli's completion scripts, run in the shells they are for
  tzdata                        # orvandel-cli's history is listed in named time zones in its tests
)
case "$purpose" in
  window | page | packages | tests) ;;
  *) echo "usage: $0 [window | page | packages | tests]" >&2; exit 2 ;;
esac
declare -n chosen=$purpose
wanted=("${chosen[@]}")
# Node.js runs emscripten, puts the page together and runs its tests; npm installs the tests'
# packages. A node already on PATH is kept (another packaging of Node.js may conflict with
# Debian's npm).
if [[ "$purpose" != window ]] && ! command -v node >/dev/null; then
  wanted+=(nodejs)
fi
if [[ "$purpose" == tests ]] && ! command -v npm >/dev/null; then
  wanted+=(npm)
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -q
  # Without recommends: chromium's would bring fonts-liberation, which changes the font that Wine
  # draws the Windows program's screenshot with.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

[[ "$purpose" == tests ]] || exit 0
# The page's tests: puppeteer-core and axe-core, as web/package-lock.json pins them. npm writes
# node_modules/.package-lock.json last, so an install that stopped part-way is made again.
cd "$(dirname "$0")/../web"
if [[ ! -e node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  echo "Installing the page's test packages (npm ci in web/)"
  npm ci --no-audit --no-fund --loglevel=error
fi
