#!/usr/bin/env bash
# Runs every benchmark in bench/ and prints its figures. Not part of `make test`:
# the figures depend on the machine and are read, not asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
# The web-view and browser benchmarks need a display.
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"; fi
BUILD=${BUILD:-build}

run() { echo; echo "== $1"; shift; "$@"; }

for source in bench/*_bench.cpp; do
  [[ -e "$source" ]] || continue
  name=$(basename "$source" .cpp)
  cmake --build "$BUILD" --target "$name" -j"$(nproc)" > /dev/null
  run "$name" "$BUILD/$name"
done
for script in bench/*.bench.ts; do
  [[ -e "$script" ]] || continue
  run "$script" npx vite-node "$script"
done
for script in bench/*/webview.ts; do
  [[ -e "$script" ]] || continue
  run "$script" npx vite-node "$script"
done
for driver in bench/*/run.sh; do
  [[ -e "$driver" ]] || continue
  run "$driver" bash "$driver"
done
