#!/usr/bin/env bash
# Runs the benchmarks and prints one table of ratios at the end, with the
# machine's load at the start and at the end. Not part of `make test`: the
# figures depend on the machine and are read, not asserted.
#
# Each folder of bench/ is one benchmark of what the user waits for, measured in
# the real program (the automation build, under a virtual display) beside its
# peer in the same run: bench/NAME/webview.ts runs with vite-node, otherwise
# bench/NAME/run.sh runs as it stands; bench/NAME_bench.cpp is a host-side
# benchmark, built and run. A benchmark appends its rows to the file named by
# BENCH_ROWS, one JSON object per line (bench/support/table.ts), and its figures
# that have no peer to the file named by BENCH_NOTES, one line each; both are
# printed at the end, the program-only figures above the table.
set -uo pipefail
cd "$(dirname "$0")/.."
# The web-view benchmarks need a display.
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"; fi
BUILD=${BUILD:-build}
export GSETTINGS_BACKEND=memory

BENCH_ROWS=$(mktemp)
BENCH_NOTES=$(mktemp)
export BENCH_ROWS BENCH_NOTES
trap 'rm -f "$BENCH_ROWS" "$BENCH_NOTES"' EXIT
failed=()
started=$SECONDS
start_load=$(uptime)

run() {
  local name=$1
  shift
  local began=$SECONDS
  echo
  echo "== $name"
  "$@" || failed+=("$name")
  echo "($name took $((SECONDS - began)) s)"
}

echo "machine load at the start: $start_load"
for folder in bench/*/; do
  name=${folder%/}
  [[ $name == bench/support || $name == bench/peer ]] && continue
  if [[ -e $folder/webview.ts ]]; then
    run "$name" npx vite-node "$folder/webview.ts"
  elif [[ -x $folder/run.sh ]]; then
    run "$name" "$folder/run.sh"
  fi
done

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
echo "== program-only figures (no peer measured beside them)"
cat "$BENCH_NOTES"
echo
echo "== the table: program ÷ peer, measured in the same run (medians)"
echo "machine load at the start: $start_load"
npx vite-node bench/support/print-table.ts "$BENCH_ROWS"
echo "machine load at the end: $(uptime)"
echo "the whole run took $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
