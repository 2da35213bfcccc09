#!/bin/bash
# Peak memory and time of the command line and of the window on two hostile
# inputs, against each one's figure at rest (the same program on a tiny real
# log), from a build that exists (nothing is built here):
#   header_run_peak.sh <build dir> [sessions, default 64000] [pairs, default 5]
# The inputs are made in a temporary folder and deleted at the end:
# - a header run: the main header and end-of-headers block of POST_101.TLM
#   of the shared samples ($VELTRANA_SHARED_DIR, else ../shared beside the
#   build's source) repeated, one empty session each (72 bytes a session);
# - a log followed by 2 GiB of zeros and one byte, sparse on the disk.
# Each input's runs take turns with runs at rest (paired_runs.sh). Each
# line: program, input, the median seconds and the median of the pairs'
# time ratios to rest with their spread, the largest peak KiB, KiB above the
# largest peak at rest and that as a multiple of the input's size, with
# "met" or "NOT met" for the goal of at most 2, and the load around the
# runs. The window is pageshot showing the home page offscreen; every run
# starts in a fresh working folder.
set -u
build=$(realpath "$1"); sessions=${2:-64000}; pairs=${3:-5}
shared=${VELTRANA_SHARED_DIR:-$(realpath "$build/../../shared" 2>/dev/null)}
for program in "$build/korvessarc" "$build/pageshot"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 1; }
done
source=$shared/realdata/tlm/POST_101.TLM
tiny=$shared/realdata/tlm/POST_24.TLM
for log in "$source" "$tiny"; do
    [ -f "$log" ] || { echo "missing $log: set VELTRANA_SHARED_DIR" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$source" "$work/headerrun.TLM" "$sessions" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
# Its main header, then its end-of-headers block (byte 5 is 0x17).
block = data[0:36] + data[72:108]
assert block[36:40] == b'\xff\xff\xff\xff' and block[41] == 0x17, 'not a header pair'
open(sys.argv[2], 'wb').write(block * int(sys.argv[3]))
EOF
cp "$tiny" "$work/tiny.TLM"
cp "$source" "$work/zeros.TLM"
truncate -s +2G "$work/zeros.TLM"
printf '\001' >> "$work/zeros.TLM"

. "$(dirname "$(realpath "$0")")/paired_runs.sh"
q() { printf '%q' "$1"; }
# Run before every run, in this shell: a working folder of its own, so that
# every run starts without per-log files.
fresh() { rm -rf "$work/run"; mkdir -p "$work/run"; cd "$work/run" || exit 1; }

# report <label> <input> <rest command> <command>: the input's runs paired
# with runs at rest.
report() {
    local label=$1 input=$2 rest=$3 command=$4
    local size; size=$(stat -c %s "$input")
    paired_runs "$pairs" fresh "$work/rss" "QT_QPA_PLATFORM=offscreen $command" "QT_QPA_PLATFORM=offscreen $rest" ||
        echo "a run failed: the next line means nothing" >&2
    cd "$work" || exit 1
    python3 -c "
label, name, seconds, peak, rest, size = '$label', '$(basename "$input")', $first_median, $first_peak, $second_peak, $size
above = max(peak - rest, 0)
ratio = above * 1024 / size
verdict = 'met' if ratio <= 2 else 'NOT met'
print(f'{label:24} {name:16} {seconds:7.2f} s {peak:8d} KiB  +{above:7d} KiB  {ratio:5.2f} x the file  {verdict}')
"
    echo "    time / rest: $(paired_summary)"
}

for mode in plain t; do
    args=""; [ "$mode" = t ] && args=" -t"
    rest="$(q "$build/korvessarc") $(q "$work/tiny.TLM")$args"
    for input in "$work/headerrun.TLM" "$work/zeros.TLM"; do
        report "korvessarc $mode" "$input" "$rest" "$(q "$build/korvessarc") $(q "$input")$args"
    done
done
rest="$(q "$build/pageshot") $(q "$work/tiny.TLM") home $(q "$work/rest.png") --size 900x700"
for input in "$work/headerrun.TLM" "$work/zeros.TLM"; do
    report "window (pageshot home)" "$input" "$rest" "$(q "$build/pageshot") $(q "$input") home $(q "$work/shot.png") --size 900x700"
done
