#!/bin/bash
# Peak memory and time of the command line and of the window on two hostile
# inputs, against each one's figure at rest (the same program on a tiny real
# log), from a build that exists (nothing is built here):
#   header_run_peak.sh <build dir> [sessions, default 64000]
# The inputs are made in a temporary folder and deleted at the end:
# - a header run: the main header and end-of-headers block of POST_101.TLM
#   of the shared samples ($VELTRANA_SHARED_DIR, else ../shared beside the
#   build's source) repeated, one empty session each (72 bytes a session);
# - a log followed by 2 GiB of zeros and one byte, sparse on the disk.
# Each line: program, input, seconds, peak KiB, KiB above rest and that
# as a multiple of the input's size, with "met" or "NOT met" for the goal
# of at most 2. The window is pageshot showing the home page offscreen,
# with a fresh working folder.
set -u
build=$(realpath "$1"); sessions=${2:-64000}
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

# measure <label> <input> <command...>: "seconds peakKiB" of one run, in a
# folder of its own so that every run starts without per-log files.
measure() {
    shift 2
    local run; run=$(mktemp -d "$work/run.XXXX")
    local start end
    start=$(date +%s.%N)
    (cd "$run" && QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%M" -o "$run/rss" "$@" > /dev/null 2> /dev/null)
    end=$(date +%s.%N)
    echo "$(echo "$end - $start" | bc) $(tail -1 "$run/rss")"
    rm -rf "$run"
}

report() {
    local label=$1 input=$2 rest=$3; shift 3
    local size; size=$(stat -c %s "$input")
    read -r seconds peak < <(measure "$label" "$input" "$@")
    python3 -c "
label, name, seconds, peak, rest, size = '$label', '$(basename "$input")', $seconds, $peak, $rest, $size
above = max(peak - rest, 0)
ratio = above * 1024 / size
verdict = 'met' if ratio <= 2 else 'NOT met'
print(f'{label:24} {name:16} {seconds:7.2f} s {peak:8d} KiB  +{above:7d} KiB  {ratio:5.2f} x the file  {verdict}')
"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in plain t; do
    args=(); [ "$mode" = t ] && args=(-t)
    read -r _ rest < <(measure rest "$work/tiny.TLM" "$build/korvessarc" "$work/tiny.TLM" "${args[@]}")
    echo "korvessarc $mode at rest: $rest KiB"
    for input in "$work/headerrun.TLM" "$work/zeros.TLM"; do
        report "korvessarc $mode" "$input" "$rest" "$build/korvessarc" "$input" "${args[@]}"
    done
done
read -r _ rest < <(measure rest "$work/tiny.TLM" "$build/pageshot" "$work/tiny.TLM" home "$work/rest.png" --size 900x700)
echo "window at rest: $rest KiB"
for input in "$work/headerrun.TLM" "$work/zeros.TLM"; do
    report "window (pageshot home)" "$input" "$rest" "$build/pageshot" "$input" home "$work/shot.png" --size 900x700
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
