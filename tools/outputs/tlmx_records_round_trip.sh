#!/bin/sh
# Checks that the TLMX files korvessarc writes for a log hold every record
# of the log: the records the log itself gives (--dump-records) against
# those its session TLMX files give, read back, line for line (session,
# time, kind and every value the description shows).
#   tlmx_records_round_trip.sh <korvessarc> <log>...
# Per log: "same" or "DIFFERS", then each kind with its count in the log
# and in the TLMX files. The exit status is 1 when any log differs.
set -u
binary=$(realpath "$1")
shift
status=0
records() {
    grep -E '^[0-9]+, t=[^ ]+ ' "$1" || true
}
for log in "$@"; do
    name=$(basename "$log")
    stem=${name%.*}
    work=$(mktemp -d)
    mkdir -p "$work/home"
    cp -p "$log" "$work/$name"
    (cd "$work" && HOME="$work/home" "$binary" "$name" --dump-records > log.out 2>&1)
    records "$work/log.out" > "$work/log.records"
    (cd "$work" && HOME="$work/home" "$binary" -t "$name" > export.out 2>&1)
    : > "$work/tlmx.records"
    for tlmx in $(ls "$work/$stem"_session*.tlmx 2>/dev/null | sort -V); do
        (cd "$work" && HOME="$work/home" "$binary" "$(basename "$tlmx")" --dump-records > tlmx.out 2>&1)
        records "$work/tlmx.out" >> "$work/tlmx.records"
    done
    if cmp -s "$work/log.records" "$work/tlmx.records"; then
        verdict="same"
    else
        verdict="DIFFERS"
        status=1
    fi
    echo "$verdict $name: $(wc -l < "$work/log.records") records in the log, $(wc -l < "$work/tlmx.records") read back"
    for file in log tlmx; do
        sed -E 's/^[0-9]+, t=[^ ]+ ([^:]+):.*/\1/' "$work/$file.records" | sort | uniq -c |
            awk -v f="$file" '{ n = $1; $1 = ""; printf "    %-4s %-22s %d\n", f, substr($0, 2), n }'
    done
    rm -rf "$work"
done
exit $status
