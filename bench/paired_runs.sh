# Sourced by the speed scripts: two commands timed in turns, so that the
# machine's load, which comes and goes, weighs on both sides of each ratio
# alike. Figures from separate batches (all of one side, then all of the
# other) or a best of a few runs do not reproduce on a shared machine.
#   paired_runs <pairs> <before> <rss file> <first> <second>
# runs <first>, <second>, <first>, <second>, ... (<pairs> of each, at least
# five; fewer are raised to five), each a shell command line run by sh in the
# current folder, with its output thrown away. <before> (a shell command,
# or "" for none) runs untimed before every run, in this shell. Each
# wall-clock time is taken around the command alone. Sets:
#   pair_median pair_min pair_max  the ratio first / second of each pair:
#                                  its median and its spread
#   first_median second_median     each side's median seconds
#   first_peak second_peak         each side's largest peak resident size (KiB)
#   load_before load_after         the 1-minute load average around the runs
#   pair_count                     the pairs run
# and returns non-zero when a run fails (its times then mean nothing).
# A verdict is given on pair_median only (paired_met).
paired_runs() {
    local pairs=$1 before=$2 rssFile=$3 first=$4 second=$5
    (( pairs < 5 )) && pairs=5
    local ratios=() firsts=() seconds=() side start end status=0 pair
    first_peak=0; second_peak=0
    load_before=$(cut -d' ' -f1 /proc/loadavg)
    for ((pair = 0; pair < pairs; ++pair)); do
        local took=() k
        for k in 0 1; do
            side=$first; [ $k = 1 ] && side=$second
            if [ -n "$before" ]; then eval "$before"; fi
            start=$(date +%s.%N)
            /usr/bin/time -f "%M" -o "$rssFile" sh -c "$side" > /dev/null 2> /dev/null || status=1
            end=$(date +%s.%N)
            took+=("$(echo "$end - $start" | bc)")
            local rss; rss=$(tail -1 "$rssFile")
            if [ $k = 0 ]; then
                (( rss > first_peak )) && first_peak=$rss
            else
                (( rss > second_peak )) && second_peak=$rss
            fi
        done
        firsts+=("${took[0]}"); seconds+=("${took[1]}")
        ratios+=("$(echo "scale=4; ${took[0]} / ${took[1]}" | bc)")
    done
    load_after=$(cut -d' ' -f1 /proc/loadavg)
    pair_count=$pairs
    read -r pair_median pair_min pair_max < <(paired_spread "${ratios[@]}")
    read -r first_median _ _ < <(paired_spread "${firsts[@]}")
    read -r second_median _ _ < <(paired_spread "${seconds[@]}")
    return $status
}

# paired_spread <value...>: "median min max" of the values
# (the median of an even count is the mean of the middle two), three decimals.
paired_spread() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

# paired_summary: the last paired_runs' figures in the words every script
# prints them with.
paired_summary() {
    echo "median of $pair_count pairs $pair_median (spread $pair_min-$pair_max), load $load_before before, $load_after after"
}

# paired_met <comparison> : "met" or "NOT met" for the last median, e.g.
# paired_met "<= 1.5"; further conditions may follow ("&& $x <= 2").
paired_met() {
    [ "$(echo "$pair_median $*" | bc)" = 1 ] && echo met || echo "NOT met"
}

# peak_x <KiB> <bytes>: a peak resident size as a multiple of a file's
# size, two decimals.
peak_x() {
    awk -v kib="$1" -v bytes="$2" 'BEGIN { printf "%.2f\n", kib * 1024 / bytes }'
}
