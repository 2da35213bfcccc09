#!/bin/bash
# The window's goals and the TLMX reader's in one table, from a build that
# exists (nothing is built here): the window on a 106 MB log and on a 500 MB
# one against the command line's summary run on the same log and cores, and
# the GPX export of a TLMX file of 200,000 fixes against gpsbabel copying
# the GPX of the same track.
#   window_goals.sh <build dir> [cores, default 2,3]
# Every figure is taken pinned to the two cores. The window's benchmark runs
# three times per log (each run times the command line itself, best of
# three); the table gives each ratio's best and worst run, with the
# machine's load (1-minute average) before and after each run. The logs are
# made in a temporary folder and deleted at the end: POST_422.TLM of the
# shared samples ($VELTRANA_SHARED_DIR, else ../shared beside the build's
# source) repeated 300 times, and synthlog's 500 MB of 9-minute flights.
# With VELTRANA_GOALS_SKIP_500=1 the 500 MB log is left out (it takes about
# ten minutes). With VELTRANA_GOALS_BUSY=<n>, n busy loops pinned to the same
# cores run beside each window run (6 give a load of about 8 on two cores),
# to hold the window's event and stall goals on a busy machine.
set -u
build=$(realpath "$1"); cores=${2:-2,3}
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

# window_runs <name> <log>: three runs of the window's benchmark on the log,
# each one's counters in <name>.<run>.json and its loads in <name>.<run>.load.
window_runs() {
    local name=$1 log=$2 run
    for run in 1 2 3; do
        local busy=()
        for _ in $(seq "${VELTRANA_GOALS_BUSY:-0}"); do
            taskset -c "$cores" sh -c 'while :; do :; done' &
            busy+=($!)
        done
        local before; before=$(load)
        VELTRANA_BENCH_LARGE_LOG=$log VELTRANA_BENCH_KORVESSARC=$build/korvessarc \
            taskset -c "$cores" "$window" --benchmark_out="$work/$name.$run.json" --benchmark_out_format=json \
            > /dev/null 2>&1
        echo "$before $(load)" > "$work/$name.$run.load"
        [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}"
    done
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
tlmxBefore=$(load)
tlmxLine=$(taskset -c "$cores" "$here/tlmx_vs_gpsbabel.sh" "$build/korvessarc" "$work/tlmx/run" \
    "$work/tlmx/loop.tlmx" "$work/tlmx/loop_session1.gpx")
echo "$tlmxBefore $(load)" > "$work/tlmx.load"

python3 - "$work" "$cores" "$tlmxLine" <<'EOF'
import json, os, re, sys
work, cores, tlmx_line = sys.argv[1], sys.argv[2], sys.argv[3]

def runs(name):
    found = []
    for run in (1, 2, 3):
        path = os.path.join(work, f"{name}.{run}.json")
        if not os.path.exists(path):
            continue
        with open(path) as f:
            benchmarks = json.load(f).get("benchmarks", [])
        if not benchmarks or benchmarks[0].get("error_occurred"):
            continue
        with open(os.path.join(work, f"{name}.{run}.load")) as f:
            loads = f.read().split()
        found.append((benchmarks[0], loads))
    return found

print(f"Goals, pinned to cores {cores}; best and worst of the runs, load = 1-minute average before/after each run")
print(f"{'goal':62} {'limit':>8} {'best':>8} {'worst':>8}  met (best/worst)")

def row(label, values, limit, lower_is_better=True):
    if not values:
        print(f"{label:62} {limit:>8} {'-':>8} {'-':>8}  not measured")
        return
    best = min(values) if lower_is_better else max(values)
    worst = max(values) if lower_is_better else min(values)
    met = lambda v: "yes" if (v <= limit if lower_is_better else v >= limit) else "NO"
    print(f"{label:62} {limit:>8} {best:>8.2f} {worst:>8.2f}  {met(best)}/{met(worst)}")

for name, title in (("large106", "106 MB log"), ("large500", "500 MB log")):
    measured = runs(name)
    counters = [b for b, _ in measured]
    get = lambda key: [c[key] for c in counters if key in c]
    print(f"-- {title}: {len(measured)} run(s); command line's summary run "
          + ", ".join(f"{c['cli_summary_s']:.2f} s" for c in counters)
          + "; loads " + ", ".join(f"{l[0]}/{l[1]}" for _, l in measured))
    row("idle / command line's summary run", get("idle_x_cli"), 5)
    if name == "large106":
        row("sessions on screen / command line's summary run", get("sessions_x_cli"), 2)
    row("worst main-thread stall, ms (open, 10 reloads, detect, close)", get("worst_stall_ms"), 50)
    row("longest single main-thread event, ms (same runs)", get("longest_event_ms"), 16)
    row("  main-thread events over 2 ms on the core", get("events_over_2ms_core"), 0)
    row("  main-thread events over 16 ms on the core", get("events_over_16ms_core"), 0)
    for key, label in (("stall_ms", "  opening"), ("reload10_stall_ms", "  10 reloads"),
                       ("detect_stall_ms", "  detecting flights"), ("close_stall_ms", "  closing")):
        row(label + ", ms", get(key), 50)
    row("peak memory / log", get("peak_x_log"), 2.5)
    if name == "large106":
        row("peak over 3 reloads / peak of the open", get("reload3_peak_x_open"), 1.05)

# The window's event goal over every run of both logs: no single
# main-thread event longer than 16 ms, with the longest one named.
events = [(b["longest_event_ms"], b.get("label", ""), name)
          for name in ("large106", "large500") for b, _ in runs(name) if "longest_event_ms" in b]
if events:
    worst = max(events, key=lambda e: e[0])
    verdict = "met" if worst[0] <= 16 else "NOT met"
    print(f"16 ms goal for every main-thread event: {verdict} (worst {worst[0]:.1f} ms on the {worst[2]} log; {worst[1]})")
else:
    print("16 ms goal for every main-thread event: not measured")

with open(os.path.join(work, "tlmx.load")) as f:
    loads = f.read().split()
print(f"-- TLMX of 200,000 fixes (best of 3 each; load {loads[0]}/{loads[1]}): {tlmx_line}")
speed = re.search(r"gpsbabel / ours ([0-9.]+)", tlmx_line)
rss = re.search(r"peak RSS ([0-9.]+) x", tlmx_line)
row("gpsbabel copying the GPX / korvessarc -g", [float(speed.group(1))] if speed else [], 7, lower_is_better=False)
row("peak memory of korvessarc -g / TLMX file", [float(rss.group(1))] if rss else [], 2)
EOF
