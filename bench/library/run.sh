#!/usr/bin/env bash
# The model library benchmark: prints one table (see run.ts).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1920x1200x24" npx vite-node bench/library/run.ts; fi
exec npx vite-node bench/library/run.ts
