#!/bin/sh
# Records everything korvessarc prints and writes for a set of logs, so that
# two builds can be compared byte for byte with `diff -r`.
#   record_outputs.sh <korvessarc> <output folder> <log>...
# Each log runs in a folder of its own with its own HOME (so no user
# configuration takes part): the plain report, the four exports, then a
# generated per-log file updated by flight detection. With PROGRAM_CONFIG
# set, that program configuration file is placed beside each log first.
set -u
binary=$(realpath "$1")
out=$2
shift 2
mkdir -p "$out"
out=$(realpath "$out")
for log in "$@"; do
    name=$(basename "$log")
    work=$(mktemp -d)
    mkdir -p "$work/home" "$out/$name"
    cp -p "$log" "$work/$name"
    if [ -n "${PROGRAM_CONFIG:-}" ]; then cp "$PROGRAM_CONFIG" "$work/"; fi
    (
        cd "$work" || exit 1
        export HOME="$work/home"
        "$binary" "$name" > "$out/$name/report.out" 2> "$out/$name/report.err"; echo $? >> "$out/$name/report.err"
        "$binary" -t -g -k -c "$name" > "$out/$name/exports.out" 2> "$out/$name/exports.err"; echo $? >> "$out/$name/exports.err"
        "$binary" --gen-tlm-config "$name" > "$out/$name/template.out" 2> "$out/$name/template.err"
        "$binary" --detect-flight "$name" > "$out/$name/detect.out" 2> "$out/$name/detect.err"; echo $? >> "$out/$name/detect.err"
        rm -f "$name"
        rm -rf home
        # Folder names and file time stamps differ per run; contents do not.
        for f in "$out/$name"/*.out "$out/$name"/*.err; do sed -i "s#$work#WORK#g" "$f"; done
        mkdir -p "$out/$name/files" && cp -r . "$out/$name/files/"
    )
    rm -rf "$work"
done
