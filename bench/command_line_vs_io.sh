#!/bin/bash
# The command line against plain I/O on large inputs, as a user runs it:
# each comparison runs its two sides in turns (paired_runs.sh), and gives
# the median of the pairs' ratios with their spread, the load around them
# and each side's peak resident size; a goal is met or not on the median.
#   command_line_vs_io.sh <korvessarc> <folder> <tlm log> <frsky csv> <gps tlm log> [pairs, default 5]
# <folder> receives copies of the logs (a link to the TLM log for the full
# report), a program configuration turning data lines off, and the outputs.
# Pin it (taskset -c 2,3 ...) and give the load with any figure quoted.
set -u
here=$(dirname "$(realpath "$0")")
. "$here/paired_runs.sh"
binary=$(realpath "$1"); folder=$2; tlm=$3; frsky=$4; gps=$5; pairs=${6:-5}
mkdir -p "$folder/off" "$folder/full" "$folder/gpx" "$folder/csv"
folder=$(realpath "$folder")
cp "$tlm" "$folder/off/"; cp "$frsky" "$folder/off/"; cp "$gps" "$folder/gpx/"; cp "$gps" "$folder/csv/"
# The full report reads the log where it lies, as a pilot's run reads a log
# kept for a while: a copy made seconds before is a file that may still be
# written to, whose every byte a run reads a second time at its end
# (BlockReader::untouchedSinceOpened). The report goes to stdout only.
rm -f "$folder/full/$(basename "$tlm")"; ln -s "$(realpath "$tlm")" "$folder/full/"
echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}}' \
    > "$folder/off/KorvessaRC.json"
echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}}' \
    > "$folder/gpx/KorvessaRC.json"
# A CSV of every tenth of a second, GPS and ESC columns.
echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}},
 "csvSummary": {"timeBucketSeconds": 0.1, "columns": [{"sensor": "gps_loc", "fields": {}, "fieldOrder": ["latitude", "longitude", "altitude"]},
   {"sensor": "gps_status", "fields": {}, "fieldOrder": ["speed", "numSats"]}, {"sensor": "esc", "fields": {}, "fieldOrder": ["Voltage", "current", "rpm"]}]}}' \
    > "$folder/csv/KorvessaRC.json"

rss=$folder/rss
q() { printf '%q' "$1"; }
tlmName=$(basename "$tlm"); frskyName=$(basename "$frsky"); gpsName=$(basename "$gps")
tlmSize=$(stat -c %s "$tlm"); frskySize=$(stat -c %s "$frsky"); gpsSize=$(stat -c %s "$gps")

cd "$folder/off" || exit 1
paired_runs "$pairs" "" "$rss" "$(q "$binary") $(q "$tlmName")" "cat $(q "$tlmName")" ||
    echo "a run failed: the next line means nothing" >&2
echo "TLM $tlmName $tlmSize bytes, data lines off / cat: $(paired_summary);" \
     "$first_median s against $second_median s; peak RSS $(peak_x "$first_peak" "$tlmSize") x log"
paired_runs "$pairs" "" "$rss" "$(q "$binary") $(q "$frskyName")" "cat $(q "$frskyName")" ||
    echo "a run failed: the next line means nothing" >&2
frskyPeak=$(peak_x "$first_peak" "$frskySize")
echo "FrSky $frskyName $frskySize bytes, data lines off / cat: $(paired_summary);" \
     "$first_median s against $second_median s; peak RSS $frskyPeak x log"
echo "  FrSky goal (median <= 3 x cat, peak <= 0.6 x log): $(paired_met "<= 3 && $frskyPeak <= 0.6")"

# The full report against reading the log and writing the report once:
# every run writes a new file, with the writes before it flushed first
# (untimed). Otherwise whichever command came right after the other's
# 600 MB of writes would be slowed by the kernel's throttling of their
# dirty pages, not by its own work.
cd "$folder/full" || exit 1
"$binary" "$tlmName" > report.txt 2> /dev/null
reportSize=$(stat -c %s report.txt)
paired_runs "$pairs" "rm -f report.out copy.txt; sync" "$rss" "$(q "$binary") $(q "$tlmName") > report.out" \
    "cat $(q "$tlmName") > /dev/null; cat report.txt > copy.txt" ||
    echo "a run failed: the next line means nothing" >&2
fullPeak=$(peak_x "$first_peak" "$tlmSize")
echo "TLM full report ($reportSize bytes) / cat log + cat report: $(paired_summary);" \
     "$first_median s against $second_median s; peak RSS $fullPeak x log"
echo "  Full report goal (median <= 1.2 x, peak <= 0.3 x log): $(paired_met "<= 1.2 && $fullPeak <= 0.3")"
# cat copies a file within the kernel (copy_file_range); a program writes
# its report from its own memory, which the kernel copies page by page and
# which costs several times as much on some machines, from run to run. The
# same report copied through memory by dd tells the two costs apart; no goal.
paired_runs "$pairs" "rm -f report.out copy.txt; sync" "$rss" "$(q "$binary") $(q "$tlmName") > report.out" \
    "cat $(q "$tlmName") > /dev/null; dd if=report.txt of=copy.txt bs=2M status=none" ||
    echo "a run failed: the next line means nothing" >&2
rm -f report.out copy.txt
echo "  for comparison, full report / cat log + dd of the report through memory: $(paired_summary);" \
     "$first_median s against $second_median s"

cd "$folder/gpx" || exit 1
"$binary" -g "$gpsName" > /dev/null 2>&1 || { echo "korvessarc -g $gpsName failed" >&2; exit 1; }
gpx=$(ls -S ./*.gpx | head -1)
points=$(grep -c "<trkpt" "$gpx")
paired_runs "$pairs" "" "$rss" "gpsbabel -i gpx -f $(q "$gpx") -o gpx -F copy.gpx" "$(q "$binary") -g $(q "$gpsName")" ||
    echo "a run failed: the next line means nothing" >&2
echo "GPX of $points points from $gpsName ($gpsSize bytes), gpsbabel copying it / ours: $(paired_summary);" \
     "ours $second_median s, gpsbabel $first_median s; peak RSS $(peak_x "$second_peak" "$gpsSize") x log"
# Nothing to pair with: the median of as many runs, each with its load.
paired_runs "$pairs" "" "$rss" "$(q "$binary") -t -g -k -c $(q "$gpsName")" "true"
echo "Exports -t -g -k -c of $gpsName: median $first_median s of $pair_count runs, peak RSS $(peak_x "$first_peak" "$gpsSize") x log," \
     "load $load_before before, $load_after after"
cd "$folder/csv" || exit 1
paired_runs "$pairs" "" "$rss" "$(q "$binary") -c $(q "$gpsName")" "true"
echo "CSV export (0.1 s buckets) of $gpsName: median $first_median s of $pair_count runs, peak RSS $(peak_x "$first_peak" "$gpsSize") x log," \
     "load $load_before before, $load_after after"
