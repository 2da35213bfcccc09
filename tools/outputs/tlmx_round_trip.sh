#!/bin/sh
# Reads back every TLMX file korvessarc writes for a set of logs and checks
# that its GPX, KML and CSV exports are the log's own, byte for byte.
#   tlmx_round_trip.sh <korvessarc> <output folder> <log>...
# For each log: the log's exports (-t -g -k -c) in <output>/<log>/log/, then
# each session's TLMX file, as written now (it keeps the log's date itself:
# a track without a date of its own is dated from it), exported again
# (-g -k -c) in <output>/<log>/<tlmx>/. One line per session file compared: "same" or
# "DIFFERS"; the exit status is 1 when any differs. Two builds' output
# folders can also be compared with compare_outputs.sh.
set -u
binary=$(realpath "$1")
out=$2
shift 2
mkdir -p "$out"
out=$(realpath "$out")
status=0
for log in "$@"; do
    name=$(basename "$log")
    stem=${name%.*}
    work=$(mktemp -d)
    mkdir -p "$work/home" "$out/$name/log"
    cp -p "$log" "$out/$name/log/$name"
    (cd "$out/$name/log" && HOME="$work/home" "$binary" -t -g -k -c "$name" > exports.out 2>&1)
    rm -f "$out/$name/log/$name"
    for tlmx in "$out/$name/log/$stem"_session*.tlmx; do
        [ -f "$tlmx" ] || continue
        session=$(basename "$tlmx" .tlmx)
        back="$out/$name/$session"
        mkdir -p "$back"
        cp "$tlmx" "$back/"
        (cd "$back" && HOME="$work/home" "$binary" -g -k -c "$session.tlmx" > exports.out 2>&1)
        rm -f "$back/$session.tlmx"
        # The session read back keeps its number: its files are named
        # after the TLMX file and that number.
        number=${session##*_session}
        for kind in gpx kml csv; do
            original="$out/$name/log/$session.$kind"
            again="$back/${session}_session$number.$kind"
            if [ ! -f "$original" ] && [ ! -f "$again" ]; then continue; fi
            if cmp -s "$original" "$again"; then
                echo "same     $name $session.$kind"
            else
                echo "DIFFERS  $name $session.$kind"
                status=1
            fi
        done
    done
    rm -rf "$work"
done
exit $status
