#!/bin/bash
# The GPX export as a pilot runs it, `korvessarc -g <log>` with data lines
# off by a program configuration beside the log, against gpsbabel copying
# the GPX it wrote (`gpsbabel -i gpx -f <gpx> -o gpx -F copy.gpx`): the two
# run in turns (paired_runs.sh), and the ratio gpsbabel / ours of each pair
# gives the median, its spread and the load around them, with the export's
# peak resident size against the log's. Warm: the files stay in the page
# cache between runs. Cold: the page cache is dropped (after a sync) before
# every run of either command, untimed; that needs root, and the cold lines
# are left out without it.
#   gpx_export_vs_gpsbabel.sh <korvessarc> <folder> <gps tlm log> [pairs, default 5]
# <folder> receives a copy of the log, the configuration and the outputs.
# Every timed export writes over the file the run before it wrote, as a
# pilot exporting again does. Pin it (taskset -c 4,5 ...) and compare two
# builds on the same inputs in the same session, with the load beside each
# figure.
set -u
here=$(dirname "$(realpath "$0")")
binary=$(realpath "$1"); folder=$2; log=$3; pairs=${4:-5}
. "$here/data_off_folder.sh"
data_off_folder "$folder" "$log"
cd "$folder" || exit 1
name=$(basename "$log"); size=$(stat -c %s "$name")

canDrop=0
if [ -w /proc/sys/vm/drop_caches ]; then canDrop=1; fi
dropCaches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

. "$here/paired_runs.sh"
q() { printf '%q' "$1"; }

# The GPX gpsbabel copies is the one the export writes.
"$binary" -g "$name" > /dev/null 2>&1 || { echo "korvessarc -g $name failed" >&2; exit 1; }
gpx=$(ls -S ./*.gpx | head -1)
points=$(grep -c "<trkpt" "$gpx")

report() {
    local mode=$1 cold=$2
    paired_runs "$pairs" "$([ "$cold" = 1 ] && echo dropCaches || echo sync)" "$folder/rss" \
        "gpsbabel -i gpx -f $(q "$gpx") -o gpx -F copy.gpx" "$(q "$binary") -g $(q "$name")" ||
        echo "a run failed: the next line means nothing" >&2
    local peak; peak=$(peak_x "$second_peak" "$size")
    echo "$mode: korvessarc -g $name ($size bytes, $points points) $second_median s, gpsbabel copying its GPX $first_median s" \
         "(medians); gpsbabel / ours: $(paired_summary); peak RSS $peak x log"
    echo "  goal (median gpsbabel / ours >= 20, peak <= 2 x log): $(paired_met ">= 20 && $peak <= 2")"
}

report warm 0
if [ "$canDrop" = 1 ]; then report cold 1; else echo "cold: left out (the page cache cannot be dropped here)"; fi
