# Sourced by the benchmark scripts that time korvessarc against gpsbabel:
#   data_off_folder <folder> <input>
# makes <folder> (an absolute path from then on, in $folder), copies the
# input into it and places beside it a program configuration that turns
# data lines off, as a pilot exporting without the report's data does.
# Exits when gpsbabel is missing: there is nothing to compare against.
data_off_folder() {
    command -v gpsbabel > /dev/null || { echo "gpsbabel is not installed" >&2; exit 1; }
    mkdir -p "$1"
    folder=$(realpath "$1")
    cp "$2" "$folder/"
    echo '{"version": "1.0", "outputSettings": {"format": "text", "messageTypes": {"DATA": {"enabled": false, "destination": "console"}}}}' \
        > "$folder/KorvessaRC.json"
}
