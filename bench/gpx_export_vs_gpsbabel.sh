#!/bin/bash
# The GPX export as a pilot runs it, `korvessarc -g <log>` with data lines
# off by a program configuration beside the log, against gpsbabel copying
# the GPX it wrote (`gpsbabel -i gpx -f <gpx> -o gpx -F copy.gpx`): best of
# three wall-clock times of each, the ratio gpsbabel / ours, and the
# export's peak resident size against the log's. Warm: the files stay in
# the page cache between runs. Cold: the page cache is dropped (after a
# sync) before every run of either command, untimed; that needs root, and
# the cold lines are left out without it.
#   gpx_export_vs_gpsbabel.sh <korvessarc> <folder> <gps tlm log> [runs]
# <folder> receives a copy of the log, the configuration and the outputs.
# Every timed export writes over the file the run before it wrote, as a
# pilot exporting again does. Pin it (taskset -c 4,5 ...) and compare two
# builds on the same inputs in the same session, with the load beside each
# figure.
set -u
here=$(dirname "$(realpath "$0")")
binary=$(realpath "$1"); folder=$2; log=$3; runs=${4:-3}
. "$here/data_off_folder.sh"
data_off_folder "$folder" "$log"
cd "$folder" || exit 1
name=$(basename "$log"); size=$(stat -c %s "$name")

canDrop=0
if [ -w /proc/sys/vm/drop_caches ]; then canDrop=1; fi
dropCaches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

. "$here/best_of.sh"
# best <cold 0|1> <command...>: "seconds peakKiB" of the fastest run, the
# page cache dropped before each when cold, and whatever was written
# before flushed, untimed, in either case.
best() {
    local cold=$1; shift
    best_of "$runs" "$([ "$cold" = 1 ] && echo dropCaches || echo sync)" "$folder/rss" "$@"
}

# The GPX gpsbabel copies is the one the export writes.
"$binary" -g "$name" > /dev/null 2>&1 || { echo "korvessarc -g $name failed" >&2; exit 1; }
gpx=$(ls -S ./*.gpx | head -1)
points=$(grep -c "<trkpt" "$gpx")

report() {
    local mode=$1 cold=$2
    local oursT oursRSS babelT
    read -r oursT oursRSS < <(best "$cold" "$binary" -g "$name")
    read -r babelT _ < <(best "$cold" gpsbabel -i gpx -f "$gpx" -o gpx -F copy.gpx)
    local ratio; ratio=$(echo "scale=2; $babelT / $oursT" | bc)
    echo "$mode: korvessarc -g $name ($size bytes, $points points) $oursT s, gpsbabel copying its GPX $babelT s:" \
         "gpsbabel / ours $ratio; peak RSS $(echo "scale=2; $oursRSS * 1024 / $size" | bc) x log"
    echo "  goal (gpsbabel / ours >= 20, peak <= 2 x log): $([ "$(echo "$ratio >= 20 && $oursRSS * 1024 <= 2 * $size" | bc)" = 1 ] && echo met || echo NOT met)"
}

report warm 0
if [ "$canDrop" = 1 ]; then report cold 1; else echo "cold: left out (the page cache cannot be dropped here)"; fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
