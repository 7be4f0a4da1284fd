#!/usr/bin/env bash
# Runs the benchmarks and prints one table of ratios at the end. Not part of
# `make test`: the figures depend on the machine and are read, not asserted.
#
# Each folder of bench/ is one benchmark of what the user waits for, measured in
# the real program (the automation build, under a virtual display) beside its
# peer in the same run: bench/NAME/webview.ts runs with vite-node, otherwise
# bench/NAME/run.sh runs as it stands. A benchmark appends its rows to the file
# named by BENCH_ROWS, one JSON object per line (bench/support/table.ts).
#
# bench/library/ (library scan and thumbnails) is such a self-contained script:
# its run.sh prints its own small table in its section below; the rows it also
# appends to $BENCH_ROWS, if any, join the table at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
# The web-view benchmarks need a display.
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"; fi
BUILD=${BUILD:-build}
export GSETTINGS_BACKEND=memory

BENCH_ROWS=$(mktemp)
export BENCH_ROWS
trap 'rm -f "$BENCH_ROWS"' EXIT
failed=()

run() {
  local name=$1
  shift
  echo
  echo "== $name"
  "$@" || failed+=("$name")
}

echo "machine load at the start: $(uptime)"
for folder in bench/*/; do
  name=${folder%/}
  [[ $name == bench/support || $name == bench/peer ]] && continue
  if [[ -e $folder/webview.ts ]]; then
    run "$name" npx vite-node "$folder/webview.ts"
  elif [[ -x $folder/run.sh ]]; then
    run "$name" "$folder/run.sh"
  fi
done

# Host-side figures of the library commands (printed here, not in the table).
for source in bench/*_bench.cpp; do
  [[ -e "$source" ]] || continue
  name=$(basename "$source" .cpp)
  if cmake --build "$BUILD" --target "$name" -j"$(nproc)" > /dev/null; then
    run "$name" "$BUILD/$name"
  else
    echo "== $name: the build failed" >&2
    failed+=("$name (build)")
  fi
done

echo
echo "== the table: program ÷ peer, measured in the same run (medians)"
npx vite-node bench/support/print-table.ts "$BENCH_ROWS"
echo "machine load at the end: $(uptime)"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
