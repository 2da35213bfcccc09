#!/bin/bash
# The command line against plain I/O on large inputs, as a user runs it:
# best of three wall-clock times and the peak resident size of each command,
# then the ratios the engine is held to.
#   command_line_vs_io.sh <korvessarc> <folder> <tlm log> <frsky csv> <gps tlm log>
# <folder> receives copies of the logs, a program configuration turning data
# lines off, and the outputs. Each figure is one run of three tries on
# whatever else the machine is doing; compare two builds on the same inputs
# in the same session.
set -u
binary=$(realpath "$1"); folder=$2; tlm=$3; frsky=$4; gps=$5
mkdir -p "$folder/off" "$folder/full" "$folder/gpx" "$folder/csv"
folder=$(realpath "$folder")
cp "$tlm" "$folder/off/"; cp "$frsky" "$folder/off/"; cp "$tlm" "$folder/full/"; cp "$gps" "$folder/gpx/"; cp "$gps" "$folder/csv/"
echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}}' \
    > "$folder/off/KorvessaRC.json"
echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}}' \
    > "$folder/gpx/KorvessaRC.json"
# A CSV of every tenth of a second, GPS and ESC columns.
echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}},
 "csvSummary": {"timeBucketSeconds": 0.1, "columns": [{"sensor": "gps_loc", "fields": {}, "fieldOrder": ["latitude", "longitude", "altitude"]},
   {"sensor": "gps_status", "fields": {}, "fieldOrder": ["speed", "numSats"]}, {"sensor": "esc", "fields": {}, "fieldOrder": ["Voltage", "current", "rpm"]}]}}' \
    > "$folder/csv/KorvessaRC.json"

# best <label> <command...>: prints "label seconds peakKiB" for the fastest
# of three runs (the peak of that run).
best() {
    local label=$1; shift
    local bestTime= bestRSS=
    for _ in 1 2 3; do
        local start end rss
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$folder/rss" "$@" > /dev/null 2> /dev/null
        rss=$(tail -1 "$folder/rss")
        end=$(date +%s.%N)
        local t; t=$(echo "$end - $start" | bc)
        if [ -z "$bestTime" ] || [ "$(echo "$t < $bestTime" | bc)" = 1 ]; then bestTime=$t; bestRSS=$rss; fi
    done
    echo "$label $bestTime $bestRSS"
}
time_of() { best "$@" | awk '{print $2}'; }

tlmName=$(basename "$tlm"); frskyName=$(basename "$frsky"); gpsName=$(basename "$gps")
tlmSize=$(stat -c %s "$tlm"); frskySize=$(stat -c %s "$frsky"); gpsSize=$(stat -c %s "$gps")

cd "$folder/off" || exit 1
read -r _ catT _ < <(best cat_tlm sh -c "cat '$tlmName' > /dev/null")
read -r _ offT offRSS < <(best tlm_data_off "$binary" "$tlmName")
read -r _ catF _ < <(best cat_frsky sh -c "cat '$frskyName' > /dev/null")
read -r _ frT frRSS < <(best frsky_data_off "$binary" "$frskyName")

# The full report against reading the log and writing the report once,
# taken in turns, three each: every run writes a new file, with the writes
# before it flushed first (untimed). Otherwise whichever command came right
# after the others' 600 MB of writes would be slowed by the kernel's
# throttling of their dirty pages, not by its own work.
turns() {
    local bestFull= bestIO= fullPeak=
    for _ in 1 2 3; do
        local start end t rss
        rm -f report.out copy.txt; sync
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$folder/rss" sh -c "'$binary' '$tlmName' > report.out" 2> /dev/null
        end=$(date +%s.%N); rss=$(tail -1 "$folder/rss")
        t=$(echo "$end - $start" | bc)
        if [ -z "$bestFull" ] || [ "$(echo "$t < $bestFull" | bc)" = 1 ]; then bestFull=$t; fullPeak=$rss; fi
        rm -f report.out copy.txt; sync
        start=$(date +%s.%N)
        sh -c "cat '$tlmName' > /dev/null; cat report.txt > copy.txt"
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$bestIO" ] || [ "$(echo "$t < $bestIO" | bc)" = 1 ]; then bestIO=$t; fi
    done
    rm -f report.out copy.txt
    echo "$bestFull $fullPeak $bestIO"
}
cd "$folder/full" || exit 1
"$binary" "$tlmName" > report.txt 2> /dev/null
read -r fullT fullRSS ioT < <(turns)
reportSize=$(stat -c %s report.txt)

cd "$folder/gpx" || exit 1
read -r _ gpxT gpxRSS < <(best gpx_export "$binary" -g "$gpsName")
gpx=$(ls -S ./*.gpx | head -1)
read -r _ babelT _ < <(best gpsbabel gpsbabel -i gpx -f "$gpx" -o gpx -F copy.gpx)
points=$(grep -c "<trkpt" "$gpx")
read -r _ expT expRSS < <(best exports_tgkc "$binary" -t -g -k -c "$gpsName")
cd "$folder/csv" || exit 1
read -r _ csvT csvRSS < <(best csv_export "$binary" -c "$gpsName")

ratio() { echo "scale=2; $1 / $2" | bc; }
mib() { echo "scale=2; $1 * 1024 / $2" | bc; }
echo "TLM $tlmName $tlmSize bytes: data lines off $offT s, cat $catT s: $(ratio "$offT" "$catT") x cat; peak RSS $(mib "$offRSS" "$tlmSize") x log"
echo "TLM full report ($reportSize bytes) $fullT s, cat log + cat report $ioT s: $(ratio "$fullT" "$ioT") x; peak RSS $(mib "$fullRSS" "$tlmSize") x log"
echo "FrSky $frskyName $frskySize bytes: data lines off $frT s, cat $catF s: $(ratio "$frT" "$catF") x cat; peak RSS $(mib "$frRSS" "$frskySize") x log"
# The FrSky reader's goal: at most 3 x cat at at most 0.6 x the log's size.
frskyGoal=$(echo "$(ratio "$frT" "$catF") <= 3 && $(mib "$frRSS" "$frskySize") <= 0.6" | bc)
echo "  FrSky goal (<= 3 x cat, peak <= 0.6 x log): $([ "$frskyGoal" = 1 ] && echo met || echo NOT met)"
echo "GPX of $points points from $gpsName ($gpsSize bytes): $gpxT s, gpsbabel copying it $babelT s: gpsbabel / ours $(ratio "$babelT" "$gpxT"); peak RSS $(mib "$gpxRSS" "$gpsSize") x log"
echo "Exports -t -g -k -c of $gpsName: $expT s, peak RSS $(mib "$expRSS" "$gpsSize") x log"
echo "CSV export (0.1 s buckets) of $gpsName: $csvT s, peak RSS $(mib "$csvRSS" "$gpsSize") x log"
