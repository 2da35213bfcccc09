#!/bin/bash
# Reading the program's own format against a GPX copy by gpsbabel: the GPX
# export of a TLMX file (`korvessarc -g`) and gpsbabel copying a GPX file of
# the same track, run in turns (paired_runs.sh): the median of the pairs'
# ratios gpsbabel / ours with its spread and the load around them, and the
# peak resident size of the export against the TLMX file's size.
#   tlmx_vs_gpsbabel.sh <korvessarc> <folder> <tlmx> <gpx> [pairs, default 5]
# <folder> receives a copy of the TLMX file, a program configuration turning
# data lines off, and the outputs. Run it pinned (taskset -c 2,3) and compare
# two builds on the same inputs in the same session.
set -u
here=$(dirname "$(realpath "$0")")
binary=$(realpath "$1"); folder=$2; tlmx=$3; gpx=$(realpath "$4"); pairs=${5:-5}
. "$here/data_off_folder.sh"
data_off_folder "$folder" "$tlmx"
. "$here/paired_runs.sh"
q() { printf '%q' "$1"; }

cd "$folder" || exit 1
name=$(basename "$tlmx"); size=$(stat -c %s "$name")
points=$(grep -c "<trkpt" "$gpx")
paired_runs "$pairs" "" "$folder/rss" "gpsbabel -i gpx -f $(q "$gpx") -o gpx -F copy.gpx" "$(q "$binary") -g $(q "$name")" ||
    echo "a run failed: the next line means nothing" >&2
echo "TLMX $name ($size bytes, GPX of $points points): korvessarc -g $second_median s, gpsbabel copying the GPX $first_median s" \
     "(medians); gpsbabel / ours: $(paired_summary); peak RSS $(peak_x "$second_peak" "$size") x the TLMX file"
# The TLMX reader's goal: at least 12 times gpsbabel's speed on a quiet machine.
echo "  TLMX goal (median gpsbabel / ours >= 12): $(paired_met ">= 12")"
