#!/bin/sh
# Compares two folders written by record_outputs.sh byte for byte, after
# blanking what differs between any two runs: the TLMX creation stamp and
# the measured durations of the profiling and state provider lines, and times taken from the
# clock for a log that carries no date of its own (today's, to the second).
#   compare_outputs.sh <before> <after>
set -u
today=$(date -u +%Y-%m-%d)
normalised() {
    find "$1" -type f | sort | while read -r f; do
        echo "=== ${f#$1/}"
        sed -e 's/created="[^"]*"/created=""/' -e '/\[PROFILE/s/[0-9][0-9]*\.[0-9]*s/N.s/g' \
            -e '/^\[StateProvider\]/s/: [0-9.e-]*s.*$/: N.s/' \
            -e "s/$today[T ][0-9:.]*Z\{0,1\}/TODAY/g" "$f"
    done
}
a=$(mktemp); b=$(mktemp)
normalised "$(realpath "$1")" > "$a"
normalised "$(realpath "$2")" > "$b"
if cmp -s "$a" "$b"; then echo "identical"; status=0; else diff "$a" "$b" | head -"${DIFF_LINES:-40}"; status=1; fi
rm -f "$a" "$b"
exit $status
