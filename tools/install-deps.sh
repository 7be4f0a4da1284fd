#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not there yet:
# Debian packages (without recommends) and the front end's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # host build
  cmake g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libicu-dev
  nlohmann-json3-dev libgtest-dev
  # the second host build: clang with the sanitizer runtimes and libFuzzer
  clang libclang-rt-14-dev
  # running under a virtual display; WebGL needs the software GL driver
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core
  # tests: WebDriver for the real program, Chromium for the page, X and file tools
  webkit2gtk-driver chromium x11-utils xdotool imagemagick admesh unzip
  # the host's include check
  python3
  binutils-mingw-w64-x86-64
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

command -v node >/dev/null || { echo "Node.js 20 or newer is needed (node not found)" >&2; exit 1; }
if [[ ! -d node_modules || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
