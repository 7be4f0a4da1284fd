#!/usr/bin/env bash
# CPU skinning in Node beside the same loop in C++ (g++ -O2); prints the figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
npx vite-node bench/skinning/run.ts "$@"
