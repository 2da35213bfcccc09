#!/usr/bin/env bash
# Sets up, builds (Release) and runs every test but the engine's and the
# application model's (engine_tests, app_model_tests), and the damage gate
# (tools/damagesweep against tests/damage-sweep-counts.txt); then builds
# engine_tests and app_model_tests with AddressSanitizer +
# UndefinedBehaviorSanitizer (build-asan/) and runs
# them there with clang (widget test programs are not built with
# VELTRANA_SANITIZE, see tests/app/CMakeLists.txt).
# Any sanitizer report fails the test that raised it and so fails the run. The
# ThreadSanitizer run is a manual one (README): a third build would add a third
# to the run's time. Last, the engine's fuzz programs are built in the
# sanitizer build and run for a few seconds each. Each stage's wall and CPU time are printed as it
# ends and summed up at the end. JOBS (default: the processors this process may use)
# sets the compile jobs and the tests run at once.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"

# The CPU time of this shell's finished children (user + system, in clock
# ticks), read without starting a process: a command substitution would be
# a child of its own, with none of the stages' time in it.
CLOCK_TICKS="$(getconf CLK_TCK)"
children_cpu_ticks() {
  local stat fields
  read -r stat </proc/$$/stat
  read -r -a fields <<<"${stat##*) }"
  CHILDREN_TICKS=$((fields[13] + fields[14]))
}
min_sec() { printf '%4d:%02d' $(($1 / 60)) $(($1 % 60)); }

STAGE_SUMMARY=""
TOTAL_WALL=0
TOTAL_TICKS=0
stage() {
  local name="$1"
  shift
  local start=$SECONDS
  children_cpu_ticks
  local ticks_before=$CHILDREN_TICKS
  "$@"
  local took=$((SECONDS - start))
  children_cpu_ticks
  local ticks=$((CHILDREN_TICKS - ticks_before))
  TOTAL_WALL=$((TOTAL_WALL + took))
  TOTAL_TICKS=$((TOTAL_TICKS + ticks))
  local line
  line="$(printf '%-28s %s %s' "$name" "$(min_sec "$took")" "$(min_sec $((ticks / CLOCK_TICKS)))")"
  echo "== stage: $line"
  STAGE_SUMMARY+="$line"$'\n'
}

# The house's sizes first (files within 700 lines, functions within 80 or
# with a line saying why they read best whole): the check's own cases, then
# the engine, the application and the tools, in seconds before any build.
stage "Sizes" bash -c "python3 '$ROOT/tools/check_size_test.py' && cd '$ROOT' && python3 tools/check_size.py Sources app tools"

# The floors of the engine and of the application model next: an include
# running up a floor fails in a second, before any build (the check's own
# cases, then both trees).
stage "Layers" bash -c "python3 '$ROOT/tools/check_layers_test.py' && python3 '$ROOT/tools/check_layers.py' '$ROOT/Sources' '$ROOT/app/model'"

# Release without debug information at -O2: the optimisation of a developer
# build (RelWithDebInfo) at two thirds of its compile time; -O3 would cost a
# sixth more compile time for nothing the tests look at. The engine's own
# libraries take -O3 in any -O2 build (Sources/CMakeLists.txt). The build is
# warning-free and stays so: here a new warning fails the run. It builds
# everything but the engine's and the model's test programs, which are built
# and run once, in the sanitizer build below: compiled twice, they took a
# fifth of the run on two cores for the same tests. The benchmarks, which
# CI does not run, are only compiled syntax only (a sixth of this build's
# CPU time when built whole).
# Every file compiled alone (`standalone_check`, or the model's libraries
# file by file) is not part of the run: an application model file spends
# five of its six seconds in its Qt headers, so proving each of the engine's
# and the model's files alone cost a quarter of the run on two cores. The
# README says how to run it before a commit that moves includes.
stage "Release build" "$ROOT/scripts/setup.sh" "$ROOT/build" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DVELTRANA_WERROR=ON -DVELTRANA_ENGINE_AND_MODEL_TESTS=OFF \
  -DVELTRANA_BENCH_COMPILE_ONLY=ON
stage "Release tests" bash -c "cd '$ROOT/build' && ctest --output-on-failure -j$JOBS"

# The damage sweep as a gate, on the Release build's damagesweep and
# synthlog: a fixed plan of cases over the shared logs (where ../shared is
# there) and over synthetic logs written with fixed seeds, with each set of
# logs' over cases per shape family held against
# tests/damage-sweep-counts.txt. A count above the file's fails the run and
# the gate prints the class and its first cases; a count below it passes and
# the gate says so (`--update` rewrites the file). The counts are the same
# on any number of threads; the plan is sized to about a minute and a half of
# CPU time on two cores.
stage "Damage gate" "$ROOT/build/damagesweep" --gate "$ROOT/tests/damage-sweep-counts.txt" --jobs "$JOBS"

# The sanitizer build skips the benchmarks (they run nothing in CI). Its
# test programs are not optimised: a test batch compiles at -O0 in two thirds
# of the -O1 time. The engine and the command line under test are compiled
# at -O1 (VELTRANA_ENGINE_OPTIMISATION): the tests spend most of their time
# in the engine, whose calls of small templates -O0 leaves as calls, and
# there it runs three to four times faster. The sanitizers still check every
# access left in the code (-O1 is what they are meant for); the engine's
# compile takes about 110 s more CPU, the tests eight times that less.
# Only the test programs (and the programs they start) are built here: the
# window, the pages and the benchmarks run nothing under the sanitizers. The
# engine's libraries are linked ahead of the tests' objects, so that the
# engine runs its own optimised copies of the inline code it shares with
# them (tests/CMakeLists.txt).
# It is the only build of the engine's and the model's test programs, so a
# compiler warning fails it too.
# Most of a test batch's time here goes to generating its instrumented
# code, not to its headers: batches of 32 test files compiled no faster.
# clang generates that code in about two thirds of GCC's CPU time, and the
# same tree then serves the fuzz programs below (-DVELTRANA_FUZZ=ON): the
# engine is compiled once for both, instead of a second time in a fuzz build
# of its own. The fuzz programs only need to stay alive here, so the engine
# and the model go without the fuzzer's coverage calls (a tenth of their
# compile time), and the build goes without debug information (a tenth of
# its time): a report names the functions of its stack, and a build with -g
# gives their lines.
# Every test runs, in eight slices per program: an instrumented process start
# and its leak check cost more than most tests, once per test they took ten
# of the run's minutes on two cores.
stage "Sanitizer build" bash -c "'$ROOT/scripts/setup-fuzz.sh' && '$ROOT/scripts/setup.sh' '$ROOT/build-asan' \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVELTRANA_SANITIZE=ON -DVELTRANA_FUZZ=ON -DVELTRANA_BUILD_BENCH=OFF \
  -DVELTRANA_TEST_SHARDS=8 -DVELTRANA_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -DVELTRANA_ENGINE_OPTIMISATION=-O1 \
  -DVELTRANA_FUZZ_LIBRARY_COVERAGE=OFF \
  --target engine_tests --target app_model_tests"
# The test program sets its own defaults; these reach the programs the tests
# start (korvessarc, synthlog) as well. A report halts the process.
export ASAN_OPTIONS="alloc_dealloc_mismatch=0:detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
stage "Sanitizer tests" bash -c "cd '$ROOT/build-asan' && ctest --output-on-failure -j$JOBS"

# The fuzz programs of the engine, built in the sanitizer build's tree on
# its engine and run for a few seconds each on corpora seeded by the Release
# build's tools: enough to keep them alive, not to search (fuzz/smoke.sh
# runs longer by hand, in a -O1 build of its own).
stage "Fuzz build and run" bash -c "VELTRANA_FUZZ_BUILD='$ROOT/build-asan' VELTRANA_FUZZ_CONFIGURED=1 \
  VELTRANA_FUZZ_ENGINE_ONLY=1 VELTRANA_FUZZ_TOOLS='$ROOT/build' VELTRANA_FUZZ_JOBS='$JOBS' '$ROOT/fuzz/smoke.sh' 5"

printf '\n== stages (min:s)            wall     CPU (user + system, every process)\n%s' "$STAGE_SUMMARY"
printf '%-28s %s %s\n' "Total" "$(min_sec "$TOTAL_WALL")" "$(min_sec $((TOTAL_TICKS / CLOCK_TICKS)))"
