#!/usr/bin/env bash
# The start-up benchmark (bench/startup/run.ts) under a virtual display of its own
# when none is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"; fi
npx vite-node bench/startup/run.ts
