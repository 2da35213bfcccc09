#!/usr/bin/env bash
# Sets up, builds and runs the main job: the engine program on the bundled example log.
# Only the program is built; scripts/test.sh builds the tests and benchmarks.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" "$ROOT/build" --target korvessarc
exec "$ROOT/build/korvessarc" "$ROOT/examples/example_20250601.tlm" "$@"
