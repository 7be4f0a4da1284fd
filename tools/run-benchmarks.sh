#!/usr/bin/env bash
# Runs every benchmark in bench/ and prints its figures. Not part of `make test`:
# the figures depend on the machine and are read, not asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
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
for driver in bench/*/run.sh; do
  [[ -e "$driver" ]] || continue
  run "$driver" bash "$driver"
done
