#!/usr/bin/env bash
# Sets up, builds and runs the main job: the engine program on the bundled example log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" "$ROOT/build"
exec "$ROOT/build/korvessarc" "$ROOT/examples/example_20250601.tlm" "$@"
