#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build for the given number of seconds,
# one after the other. Each keeps its corpus in BUILD/fuzz-corpus/NAME, so that
# later runs start where earlier ones ended; an input that breaks a target is
# written to BUILD/fuzz-findings/ and ends the run with its report.
#   tools/run-fuzzers.sh BUILD SECONDS
set -euo pipefail
build=${1:?build directory}
seconds=${2:?seconds per target}

shopt -s nullglob
targets=("$build"/*_fuzzer)
((${#targets[@]})) || { echo "no fuzz targets in $build" >&2; exit 1; }
mkdir -p "$build/fuzz-findings"
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzzer)
  corpus="$build/fuzz-corpus/$name"
  log="$build/fuzz-findings/$name.log"
  mkdir -p "$corpus"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name-" \
      "$corpus" > "$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz target $name failed; the input is in $build/fuzz-findings/ (replay: $target FILE)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz $name: ${runs:-?} inputs in ${seconds} s, corpus $(find "$corpus" -type f | wc -l) files"
done
