#!/usr/bin/env bash
# Sets up, builds and runs the main job: the desktop application when a
# display is available, else the engine program on the bundled example log.
# Only the program that runs is built; scripts/test.sh builds the tests and
# benchmarks.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$ROOT/scripts/setup.sh" "$ROOT/build" --target veltrana
  exec "$ROOT/build/veltrana" "$@"
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running korvessarc on the example log instead."
"$ROOT/scripts/setup.sh" "$ROOT/build" --target korvessarc
exec "$ROOT/build/korvessarc" "$ROOT/examples/example_20250601.tlm" "$@"
