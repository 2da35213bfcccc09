#!/usr/bin/env bash
# Runs every fuzz target on its corpus for a short while (20 seconds each by
# default) under AddressSanitizer + UndefinedBehaviorSanitizer; run it before
# committing changes to a reader or decoder. Builds build-fuzz/ with clang and
# seeds the corpora the first time. Exit status 1 when a target found a fault;
# the crashing input is left in build-fuzz/fuzz/findings/.
# Usage: fuzz/smoke.sh [seconds-per-target] [target...]
#   environment: VELTRANA_FUZZ_BUILD (build folder), VELTRANA_FUZZ_JOBS (targets at once, default 3),
#   VELTRANA_FUZZ_ENGINE_ONLY=1 (the engine's targets only, no Qt, a compiler warning fails the build: CI's run),
#   VELTRANA_FUZZ_TOOLS (a build folder whose synthlog and korvessarc seed the corpora, instead of
#   building them here), VELTRANA_FUZZ_CONFIGURED=1 (the build folder is already configured with clang and
#   -DVELTRANA_FUZZ=ON, as CI's sanitizer build is: the fuzz programs are built there as configured)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELTRANA_FUZZ_BUILD:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-20}"
shift || true
JOBS="${VELTRANA_FUZZ_JOBS:-3}"
CXX_FUZZ="${CXX_FUZZ:-clang++-14}"

if ! command -v "$CXX_FUZZ" >/dev/null; then
  echo "$CXX_FUZZ not found: install clang-14 and libclang-rt-14-dev (scripts/setup-fuzz.sh)" >&2
  exit 1
fi
TOOLS="${VELTRANA_FUZZ_TOOLS:-$BUILD}"
ENGINE_ONLY="${VELTRANA_FUZZ_ENGINE_ONLY:-0}"
config=(-DVELTRANA_BUILD_TESTS=OFF -DVELTRANA_BUILD_BENCH=OFF)
# A run of seconds needs no -O3 engine: -O1 (what libFuzzer suggests with the
# sanitizers) compiles in a fraction of the time.
if [ "$ENGINE_ONLY" = 1 ]; then
  config+=(-DVELTRANA_BUILD_APP=OFF -DVELTRANA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG")
fi
if [ "${VELTRANA_FUZZ_CONFIGURED:-0}" != 1 ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DVELTRANA_FUZZ=ON "${config[@]}" >/dev/null
elif ! grep -q '^VELTRANA_FUZZ:BOOL=ON$' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "$BUILD is not configured with -DVELTRANA_FUZZ=ON" >&2
  exit 1
fi
# Only the fuzz programs and the two tools that seed their corpora: the rest
# of the tree (the window, the pages) runs nothing here.
build_targets=()
[ "$TOOLS" != "$BUILD" ] || build_targets+=(--target synthlog --target korvessarc)
for f in "$ROOT"/fuzz/fuzz_*.cpp; do
  name="$(basename "$f" .cpp)"
  # The setup targets run the application's model (Qt).
  if [ "$ENGINE_ONLY" = 1 ] && [[ "$name" == fuzz_setup_* ]]; then continue; fi
  build_targets+=(--target "$name")
done
cmake --build "$BUILD" "${build_targets[@]}" >/dev/null
[ -d "$BUILD/fuzz/corpora" ] || "$ROOT/fuzz/seed-corpora.sh" "$BUILD" "$TOOLS" >/dev/null

if (($#)); then targets=("$@"); else
  targets=()
  for f in "$BUILD"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

FINDINGS="$BUILD/fuzz/findings"
LOGS="$BUILD/fuzz/logs"
mkdir -p "$FINDINGS" "$LOGS"
# The tests' suppressions hold here too; leaks count as findings.
export ASAN_OPTIONS="${ASAN_OPTIONS:-alloc_dealloc_mismatch=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local target="$1" corpus="$BUILD/fuzz/corpora/$1" max_len=65536
  # A TLM input of 64 KB holds thousands of records and runs ten times
  # slower than one of 8 KB, which still holds headers, sessions and GPS.
  case "$target" in tlm_*) max_len=8192 ;; esac
  mkdir -p "$corpus"
  "$BUILD/fuzz/fuzz_$target" "$corpus" -max_total_time="$SECONDS_EACH" -max_len="$max_len" -rss_limit_mb=4096 \
    -timeout=30 -print_final_stats=1 -artifact_prefix="$FINDINGS/$target-" >"$LOGS/$target.log" 2>&1
  echo $? >"$LOGS/$target.rc"
}

set +e
running=0
for t in "${targets[@]}"; do
  rm -f "$LOGS/$t.rc"
  run_one "$t" &
  running=$((running + 1))
  if ((running >= JOBS)); then wait -n; running=$((running - 1)); fi
done
wait
set -e

failed=()

for t in "${targets[@]}"; do
  log="$LOGS/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  stats=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  printf '%-20s %10s runs  %s\n' "$t" "${runs:-?}" "${stats:-no stats}"
  [ "$(cat "$LOGS/$t.rc" 2>/dev/null)" = 0 ] || failed+=("$t")
done
if ((${#failed[@]})); then
  echo "FAULT in: ${failed[*]} (see $LOGS/ and the inputs in $FINDINGS/)" >&2
  exit 1
fi
