#!/bin/bash
# The window's goals and the TLMX reader's in one table, from a build that
# exists (nothing is built here): the window on a 106 MB log and on a 500 MB
# one against the command line's summary run on the same log and cores, and
# the GPX export of a TLMX file of 200,000 fixes against gpsbabel copying
# the GPX of the same track.
#   window_goals.sh <build dir> [cores, default 2,3] [pairs, default 5]
# Every figure is taken pinned to the two cores. Per log, the window's
# benchmark and the command line's summary run (data lines off) take turns,
# at least five pairs: each ratio to the command line is the median of the
# pairs' ratios, with their spread, and such a speed goal is met or not on
# that median. A goal that holds for every run (the main thread's stalls and
# events, the peak memory) is judged on each run: each run's figure is
# printed with how many runs met it, and it is met only when all did; the
# 16 ms goal for every event holds for every run of both logs. The machine's load
# (1-minute average) is given before and after each log's runs. The logs are
# made in a temporary folder and deleted at the end: POST_422.TLM of the
# shared samples ($VELTRANA_SHARED_DIR, else ../shared beside the build's
# source) repeated 300 times, and synthlog's 500 MB of 9-minute flights.
# With VELTRANA_GOALS_SKIP_500=1 the 500 MB log is left out (it takes about
# fifteen minutes). With VELTRANA_GOALS_BUSY=<n>, n busy loops pinned to the
# same cores run beside each window run (6 give a load of about 8 on two
# cores), to hold the window's event and stall goals on a busy machine.
# Each window run (with its busy loops) and each command-line run is a
# session of its own (setsid): the system shares a core among sessions
# first, so in the caller's session the window's threads shared theirs with
# whatever else that session ran (a build, another benchmark), and its
# stall figure measured the caller's session as much as the window.
set -u
build=$(realpath "$1"); cores=${2:-2,3}; pairs=${3:-5}
(( pairs < 5 )) && pairs=5
shared=${VELTRANA_SHARED_DIR:-$(realpath "$build/../../shared" 2>/dev/null)}
window=$build/bench/bench_large_log_window
for program in "$window" "$build/korvessarc" "$build/synthlog"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
sample=$shared/realdata/tlm/POST_422.TLM
[ -f "$sample" ] || { echo "missing $sample: set VELTRANA_SHARED_DIR" >&2; exit 1; }
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }

# cli_seconds <log>: wall-clock seconds of one summary run of the command
# line on the log (data lines off), pinned to the cores.
cli_seconds() {
    local run="$work/cli"
    mkdir -p "$run"
    ln -sf "$1" "$run/log.TLM"
    echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}}' \
        > "$run/KorvessaRC.json"
    local start end
    start=$(date +%s.%N)
    (cd "$run" && setsid -w taskset -c "$cores" "$build/korvessarc" log.TLM > /dev/null 2>&1)
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

# window_runs <name> <log>: the window's benchmark and the command line's
# summary run in turns, <pairs> of each: each window run's counters in
# <name>.<run>.json, the command line's seconds after it in <name>.<run>.cli,
# and the loads around all of them in <name>.load.
window_runs() {
    local name=$1 log=$2 run
    local before; before=$(load)
    for ((run = 1; run <= pairs; ++run)); do
        # The busy loops share the window's session, as they shared the
        # caller's: they load its cores as before.
        VELTRANA_BENCH_LARGE_LOG=$log VELTRANA_BENCH_KORVESSARC=$build/korvessarc setsid -w bash -c '
            busy=()
            for _ in $(seq "$3"); do
                taskset -c "$1" sh -c "while :; do :; done" &
                busy+=($!)
            done
            taskset -c "$1" "$2" --benchmark_out="$4" --benchmark_out_format=json > /dev/null 2>&1
            [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}"' window-run \
            "$cores" "$window" "${VELTRANA_GOALS_BUSY:-0}" "$work/$name.$run.json"
        cli_seconds "$log" > "$work/$name.$run.cli"
    done
    echo "$before $(load)" > "$work/$name.load"
}

echo "Making the logs in $work ..." >&2
for _ in $(seq 300); do cat "$sample"; done > "$work/large106.TLM"
window_runs large106 "$work/large106.TLM"
rm -f "$work/large106.TLM"
if [ "${VELTRANA_GOALS_SKIP_500:-0}" != 1 ]; then
    "$build/synthlog" "$work/large500.TLM" --target-size 500M --minutes 9 > /dev/null
    window_runs large500 "$work/large500.TLM"
    rm -f "$work/large500.TLM"
fi

# The TLMX file of 200,000 fixes: a long flight written as TLMX and as GPX,
# of which only the GPS elements are kept.
mkdir -p "$work/tlmx"
(cd "$work/tlmx" && "$build/synthlog" loop.tlm --sessions flight:680 > /dev/null &&
    "$build/korvessarc" -t -g loop.tlm > /dev/null 2>&1 &&
    awk '!/<sensor / || /type="gps_/' loop_session1.tlmx > loop.tlmx && rm -f loop_session1.tlmx loop.tlm)
tlmxLine=$(taskset -c "$cores" "$here/tlmx_vs_gpsbabel.sh" "$build/korvessarc" "$work/tlmx/run" \
    "$work/tlmx/loop.tlmx" "$work/tlmx/loop_session1.gpx" "$pairs")

python3 - "$work" "$cores" "$tlmxLine" "$pairs" <<'EOF'
import json, os, re, statistics, sys
work, cores, tlmx_line, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def runs(name):
    """Each pair's window counters with the command line's seconds timed after it."""
    found = []
    for run in range(1, pairs + 1):
        path = os.path.join(work, f"{name}.{run}.json")
        if not os.path.exists(path):
            continue
        with open(path) as f:
            benchmarks = json.load(f).get("benchmarks", [])
        if not benchmarks or benchmarks[0].get("error_occurred"):
            continue
        with open(os.path.join(work, f"{name}.{run}.cli")) as f:
            cli = float(f.read())
        found.append((benchmarks[0], cli))
    return found

print(f"Goals, pinned to cores {cores}. Speed against the command line: median of the pairs (spread min-max),")
print("met on the median. Goals for every run: each run's figure, met only when every run meets it.")
print(f"{'goal':62} {'limit':>8} {'median':>8} {'min':>8} {'max':>8}  met")

def meets(value, limit, lower_is_better):
    return value <= limit if lower_is_better else value >= limit

def row(label, values, limit, lower_is_better=True):
    """A goal on the median of the runs (a speed against the command line)."""
    if not values:
        print(f"{label:62} {limit:>8} {'-':>8} {'-':>8} {'-':>8}  not measured")
        return
    median = statistics.median(values)
    met = meets(median, limit, lower_is_better)
    print(f"{label:62} {limit:>8} {median:>8.2f} {min(values):>8.2f} {max(values):>8.2f}  {'met' if met else 'NOT met'}")

def every_run_row(label, values, limit, lower_is_better=True):
    """A goal for every run: one run that misses it misses the goal."""
    if not values:
        print(f"{label:62} {limit:>8} {'-':>8}  not measured")
        return
    met = sum(1 for value in values if meets(value, limit, lower_is_better))
    figures = " ".join(f"{value:.0f}" if value == int(value) else f"{value:.2f}" for value in values)
    # A run that gave no figure (it failed) cannot be said to have met it.
    missing = f", {pairs - len(values)} not measured" if len(values) < pairs else ""
    verdict = "met" if met == pairs else "NOT met"
    print(f"{label:62} {limit:>8}  {met} of {pairs} runs met{missing}: {verdict}; each run {figures}")

for name, title in (("large106", "106 MB log"), ("large500", "500 MB log")):
    measured = runs(name)
    loads = ["-", "-"]
    if os.path.exists(os.path.join(work, f"{name}.load")):
        with open(os.path.join(work, f"{name}.load")) as f:
            loads = f.read().split()
    print(f"-- {title}: {len(measured)} pair(s), load {loads[0]} before, {loads[1]} after; command line's summary run "
          + ", ".join(f"{cli:.2f} s" for _, cli in measured))
    get = lambda key: [c[key] for c, _ in measured if key in c]
    # A window run's seconds are its ratio times the command line's time it took itself.
    paired = lambda key: [c[key] * c["cli_summary_s"] / cli for c, cli in measured if key in c]
    row("idle / command line's summary run (pairs)", paired("idle_x_cli"), 5)
    if name == "large106":
        row("sessions on screen / command line's summary run (pairs)", paired("sessions_x_cli"), 2)
    every_run_row("worst main-thread stall, ms (open, 10 reloads, detect, close)", get("worst_stall_ms"), 33)
    every_run_row("longest single main-thread event, ms (same runs)", get("longest_event_ms"), 16)
    every_run_row("  main-thread events over 2 ms on the core", get("events_over_2ms_core"), 0)
    every_run_row("  main-thread events over 16 ms on the core", get("events_over_16ms_core"), 0)
    for key, label in (("stall_ms", "  opening"), ("reload10_stall_ms", "  10 reloads"),
                       ("detect_stall_ms", "  detecting flights"), ("close_stall_ms", "  closing")):
        every_run_row(label + ", ms", get(key), 33)
    every_run_row("peak memory / log", get("peak_x_log"), 2.5)
    if name == "large106":
        every_run_row("peak over 3 reloads / peak of the open", get("reload3_peak_x_open"), 1.05)

# The window's event goal over every run of both logs: no single
# main-thread event longer than 16 ms, with the longest one named.
events = [(b["longest_event_ms"], b.get("label", ""), name)
          for name in ("large106", "large500") for b, _ in runs(name) if "longest_event_ms" in b]
if events:
    worst = max(events, key=lambda e: e[0])
    met = sum(1 for e in events if e[0] <= 16)
    # Every run of each log that ran (the 500 MB one may be left out).
    logs_run = sum(1 for name in ("large106", "large500") if os.path.exists(os.path.join(work, f"{name}.load")))
    verdict = "met" if met == pairs * logs_run else "NOT met"
    print(f"16 ms goal for every main-thread event: {verdict}, {met} of {pairs * logs_run} runs met "
          f"(worst {worst[0]:.1f} ms on the {worst[2]} log; {worst[1]})")
else:
    print("16 ms goal for every main-thread event: not measured")

print(f"-- TLMX of 200,000 fixes: {tlmx_line}")
speed = re.search(r"median of \d+ pairs ([0-9.]+)", tlmx_line)
rss = re.search(r"peak RSS ([0-9.]+) x", tlmx_line)
row("gpsbabel copying the GPX / korvessarc -g (pairs)", [float(speed.group(1))] if speed else [], 12, lower_is_better=False)
row("peak memory of korvessarc -g / TLMX file", [float(rss.group(1))] if rss else [], 2)
EOF
