# Sourced by the benchmark scripts: the fastest of a few runs of a command.
#   best_of <runs> <before> <rss file> <command...>
# prints "seconds peakKiB" of the fastest run (the peak resident size of
# that run), each wall-clock time taken around the command alone; <before>
# (a shell command, or "" for none) runs untimed before every run.
best_of() {
    local runs=$1 before=$2 rssFile=$3; shift 3
    local bestTime= bestRSS= run start end rss t
    for ((run = 0; run < runs; ++run)); do
        if [ -n "$before" ]; then eval "$before"; fi
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$rssFile" "$@" > /dev/null 2> /dev/null
        end=$(date +%s.%N)
        rss=$(tail -1 "$rssFile")
        t=$(echo "$end - $start" | bc)
        if [ -z "$bestTime" ] || [ "$(echo "$t < $bestTime" | bc)" = 1 ]; then bestTime=$t; bestRSS=$rss; fi
    done
    echo "$bestTime $bestRSS"
}
