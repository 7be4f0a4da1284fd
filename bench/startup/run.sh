#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../.."
xvfb-run -a -s "-screen 0 1920x1200x24" npx vite-node bench/startup/run.ts
