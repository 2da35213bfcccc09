#!/bin/bash
# Reading the program's own format against a GPX copy by gpsbabel: the GPX
# export of a TLMX file (`korvessarc -g`) and gpsbabel copying a GPX file of
# the same track, best of three wall-clock times, with the peak resident size
# of the export against the TLMX file's size.
#   tlmx_vs_gpsbabel.sh <korvessarc> <folder> <tlmx> <gpx>
# <folder> receives a copy of the TLMX file, a program configuration turning
# data lines off, and the outputs. Run it pinned (taskset -c 2,3) and compare
# two builds on the same inputs in the same session.
set -u
binary=$(realpath "$1"); folder=$2; tlmx=$3; gpx=$(realpath "$4")
. "$(dirname "$(realpath "$0")")/data_off_folder.sh"
data_off_folder "$folder" "$tlmx"

. "$(dirname "$(realpath "$0")")/best_of.sh"
best() { best_of 3 "" "$folder/rss" "$@"; }

cd "$folder" || exit 1
name=$(basename "$tlmx"); size=$(stat -c %s "$name")
read -r oursT oursRSS < <(best "$binary" -g "$name")
read -r babelT _ < <(best gpsbabel -i gpx -f "$gpx" -o gpx -F copy.gpx)
points=$(grep -c "<trkpt" "$gpx")
speedup=$(echo "scale=2; $babelT / $oursT" | bc)
echo "TLMX $name ($size bytes, GPX of $points points): korvessarc -g $oursT s, gpsbabel copying the GPX $babelT s:" \
     "gpsbabel / ours $speedup; peak RSS $(echo "scale=2; $oursRSS * 1024 / $size" | bc) x the TLMX file"
# The TLMX reader's goal: at least 7 times gpsbabel's speed on a quiet machine.
echo "  TLMX goal (gpsbabel / ours >= 7): $([ "$(echo "$speedup >= 7" | bc)" = 1 ] && echo met || echo NOT met)"
