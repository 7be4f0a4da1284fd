#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not there yet:
# Debian packages (without recommends) and the front end's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # host build
  cmake g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libicu-dev
  nlohmann-json3-dev libgtest-dev
  # the second host build: clang (its sanitizer runtimes and libFuzzer follow below)
  clang
  # running under a virtual display; WebGL needs the software GL driver
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core
  # tests: WebDriver for the real program (WebKitWebDriver), Chromium for the page,
  # X tools (xwininfo and xprop, xdotool), ImageMagick (import, convert), admesh, unzip
  webkit2gtk-driver chromium x11-utils xdotool imagemagick admesh unzip
  # the host's include check
  python3
  # the Windows resources check (x86_64-w64-mingw32-windres)
  binutils-mingw-w64-x86-64
  # the benchmarks build earlier commits of the project
  git
)

# Installs those of the given Debian packages that are not installed yet.
install_missing() {
  local missing=() pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${PACKAGES[@]}"

# The sanitizer runtimes and libFuzzer come in the package of clang's own major version.
clang_major=$(clang -dumpversion | cut -d. -f1)
[[ "$clang_major" =~ ^[0-9]+$ ]] || { echo "cannot read the major version of clang: '$(clang -dumpversion)'" >&2; exit 1; }
install_missing "libclang-rt-${clang_major}-dev"

# The README asks for Node.js 20 or newer (and npm with it).
node_too_old() {
  echo "Node.js 20 or newer is needed, with npm; $1." >&2
  echo "Install Node.js 20 or newer (an LTS release of the Node.js project, or a distribution's" >&2
  echo "nodejs package of version 20 or newer), put its bin folder first on PATH, and run make again." >&2
  exit 1
}
command -v node >/dev/null || node_too_old "node is not on PATH"
node_version=$(node --version)
node_major=${node_version#v}
node_major=${node_major%%.*}
[[ "$node_major" =~ ^[0-9]+$ ]] || node_too_old "node --version says '$node_version'"
((node_major >= 20)) || node_too_old "this node is $node_version"
command -v npm >/dev/null || node_too_old "npm is not on PATH"
if [[ ! -d node_modules || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
