#!/usr/bin/env bash
# Creates the fuzz corpora in <build-dir>/fuzz/corpora/<target>/ from the real
# logs in ../shared/realdata/ (when present), the synthetic log generator and
# the small hand-made seeds in fuzz/seeds/. Inputs are cut to 64 KB, the
# largest input the fuzz runs use.
# Usage: fuzz/seed-corpora.sh <build-dir> [tools-dir]   (a build configured with -DVELTRANA_FUZZ=ON;
#   synthlog and korvessarc come from tools-dir, by default the build itself)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:?usage: fuzz/seed-corpora.sh <build-dir> [tools-dir]}" && pwd)"
TOOLS="$(cd "${2:-$BUILD}" && pwd)"
REAL="${VELTRANA_REALDATA:-$ROOT/../shared/realdata}"
OUT="$BUILD/fuzz/corpora"
MAX=65536
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

for tool in synthlog korvessarc; do
  [ -x "$TOOLS/$tool" ] || { echo "missing $TOOLS/$tool: build it first" >&2; exit 1; }
done
# The sanitizer runtimes of an instrumented build must not stop the seeding.
export ASAN_OPTIONS="detect_leaks=0:alloc_dealloc_mismatch=0"

mkdir -p "$OUT"/{tlm_reader,tlm_exports,frsky_reader,tlmx_reader,config_decoder,parameter_registry}

seed() {  # seed <corpus> <name> <file> : the file's first MAX bytes
  head -c "$MAX" "$3" > "$OUT/$1/$2"
}

# ---- TLM logs: synthetic flights, then the real ones ----
mkdir -p "$WORK/tlm"
i=0
for sessions in flight:0.5 ground:0.3 nocurrent:0.3 flight:0.2,ground:0.1,flight:0.2; do
  i=$((i + 1))
  "$TOOLS/synthlog" "$WORK/tlm/synth${i}_20250601.tlm" --seed "$i" --sessions "$sessions" >/dev/null
done
"$TOOLS/synthlog" "$WORK/tlm/example_20250601.tlm" --example >/dev/null
if [ -d "$REAL/tlm" ]; then
  for f in "$REAL"/tlm/*.TLM; do cp "$f" "$WORK/tlm/real_$(basename "$f")"; done
  cat "$REAL/tlm/HeaderData.bin" "$REAL/tlm/SensorData.bin" > "$WORK/tlm/real_joined.TLM"
  seed tlm_reader real_SensorData_alone.bin "$REAL/tlm/SensorData.bin"
else
  echo "note: $REAL not found; TLM corpora from synthetic logs only" >&2
fi
for f in "$WORK"/tlm/*; do
  name="$(basename "$f")"
  seed tlm_reader "$name" "$f"
  seed tlm_exports "$name" "$f"
done
# Logs damaged the ways cards and transfers damage them (zeros, erased
# bytes, a byte put in, a torn record start, a worn header mark), for the
# reader's footing after each.
base="$WORK/tlm/synth4_20250601.tlm"
damaged() {  # damaged <name> : the log on standard input into both TLM corpora
  cat > "$WORK/damaged_$1"
  seed tlm_reader "damaged_$1" "$WORK/damaged_$1"
  seed tlm_exports "damaged_$1" "$WORK/damaged_$1"
}
{ head -c 30000 "$base"; head -c 4096 /dev/zero; head -c 30000 "$base"; } | damaged zeros_between_logs.tlm
{ head -c 37 /dev/zero; cat "$base"; } | damaged zeros_before_the_log.tlm
{ printf '\xff%.0s' $(seq 20); cat "$base"; } | damaged erased_before_the_log.tlm
{ head -c 20000 "$base"; printf '\x42'; tail -c +20001 "$base"; } | damaged byte_put_in.tlm
{ head -c 20000 "$base"; printf '\xff\xff\xff\xff'; tail -c +20005 "$base"; } | damaged erased_record_start.tlm
{ head -c 20013 "$base"; head -c 4096 /dev/zero; tail -c +24110 "$base"; } | damaged zeros_over_records.tlm
{ printf '\0\0'; tail -c +3 "$base"; } | damaged worn_main_header_mark.tlm
{ head -c 36 "$base"; printf '\xfe'; tail -c +38 "$base"; } | damaged worn_supplemental_mark.tlm
# A byte put into a record, and one taken out of it: the grid behind moves.
{ head -c 20007 "$base"; printf '\x00'; tail -c +20008 "$base"; } | damaged byte_put_in_a_record.tlm
{ head -c 20007 "$base"; tail -c +20009 "$base"; } | damaged byte_taken_from_a_record.tlm
# Bytes put inside a record whose payload is zeros (the GPS record at 4792),
# and bytes taken out from inside the record before it on into it: the
# zeros move to where the next record should stand.
{ head -c 4798 "$base"; printf 'UUUUUUU'; tail -c +4799 "$base"; } | damaged bytes_put_in_a_record.tlm
{ head -c 4779 "$base"; tail -c +4793 "$base"; } | damaged records_spliced.tlm
# Bytes put into or taken out of the second session's header blocks (its
# main header at 7952, six supplemental blocks behind it), and into the last
# record before it: the blocks and records behind stand a few bytes off.
{ head -c 7957 "$base"; printf '\xa5'; tail -c +7958 "$base"; } | damaged byte_put_in_a_main_header.tlm
{ head -c 7992 "$base"; tail -c +7994 "$base"; } | damaged byte_taken_from_a_supplemental_block.tlm
{ head -c 8178 "$base"; printf '\x00\x00\x00'; tail -c +8179 "$base"; } | damaged bytes_put_in_the_end_of_headers.tlm
{ head -c 7942 "$base"; printf '\x5a'; tail -c +7943 "$base"; } | damaged byte_put_in_the_record_before_a_header.tlm
# The log twice, with zeros from the first one's last record on over the
# second one's first main header bytes, and on over its clock bytes.
size=$(stat -c %s "$base")
{ head -c $((size - 14)) "$base"; head -c 20 /dev/zero; tail -c +7 "$base"; } | damaged zeros_into_worn_header.tlm
{ head -c $((size - 14)) "$base"; head -c 36 /dev/zero; tail -c +23 "$base"; } | damaged zeros_over_header_clock.tlm
# Zeros over the second one's main header but its first byte and on over
# its first supplemental block's mark and type byte.
{ cat "$base"; head -c 1 "$base"; head -c 40 /dev/zero; tail -c +42 "$base"; } | damaged zeros_over_header_and_mark.tlm
# Zeros from inside the log's records over the whole header run of the log
# behind it and on into that one's records, whose clock starts again.
{ head -c $((size - 30)) "$base"; head -c 1000 /dev/zero; tail -c +971 "$base"; } | damaged zeros_over_a_whole_header.tlm
# GPS records come late in some real logs: a later 64 KB slice as well.
for f in "$WORK"/tlm/real_GPS-Sample.TLM "$WORK"/tlm/real_POST_4[27]*.TLM "$WORK"/tlm/real_POST_124.TLM; do
  [ -f "$f" ] || continue
  size=$(stat -c %s "$f")
  [ "$size" -gt $((MAX * 3)) ] || continue
  { head -c 4096 "$f"
    dd if="$f" iflag=skip_bytes,count_bytes skip=$((size / 2)) count=$((MAX - 4096)) status=none
  } > "$OUT/tlm_exports/mid_$(basename "$f")"
done

# ---- FrSky CSV logs: the first rows of each ----
if [ -d "$REAL/frsky" ]; then
  while IFS= read -r -d '' f; do
    head -n 40 "$f" > "$WORK/rows.csv"
    seed frsky_reader "$(basename "$f")" "$WORK/rows.csv"
  done < <(find "$REAL/frsky" -name '*.csv' -print0)
fi

# ---- TLMX documents: the writer's own output of small logs ----
mkdir -p "$WORK/tlmx"
for f in "$WORK"/tlm/synth1_20250601.tlm "$WORK"/tlm/synth4_20250601.tlm "$WORK"/tlm/real_POST_24.TLM \
         "$WORK"/tlm/real_POST_339.TLM "$WORK"/tlm/real_POST_153.TLM "$WORK"/tlm/real_GPS-Sample.TLM; do
  [ -f "$f" ] || continue
  small="$WORK/tlmx/$(basename "${f%.*}").tlm"
  head -c 12000 "$f" > "$small"
  (cd "$WORK/tlmx" && "$TOOLS/korvessarc" "$small" --export-tlmx >/dev/null 2>&1) || true
done
for f in "$WORK"/tlmx/*.tlmx; do [ -f "$f" ] && seed tlmx_reader "$(basename "$f")" "$f"; done
[ -f "$ROOT/tests/Generators/golden/log.tlmx" ] && seed tlmx_reader golden.tlmx "$ROOT/tests/Generators/golden/log.tlmx"

# ---- Per-log configurations: generated templates and the bundled defaults ----
mkdir -p "$WORK/config"
for f in "$WORK"/tlm/synth4_20250601.tlm "$WORK"/tlm/real_POST_610.TLM; do
  [ -f "$f" ] || continue
  cp "$f" "$WORK/config/"
  (cd "$WORK/config" && "$TOOLS/korvessarc" "$(basename "$f")" --gen-tlm-config >/dev/null 2>&1) || true
done
for f in "$WORK"/config/*.json "$ROOT"/Sources/Resources/DefaultConfig.json; do
  [ -f "$f" ] && seed config_decoder "$(basename "$f")" "$f"
done

# ---- Parameter registry: the bundled one ----
seed parameter_registry ParameterRegistry.json "$ROOT/Sources/Resources/ParameterRegistry.json"

# ---- Hand-made seeds kept with the sources ----
for dir in "$ROOT"/fuzz/seeds/*/; do
  [ -d "$dir" ] || continue
  target="$(basename "$dir")"
  mkdir -p "$OUT/$target"
  cp "$dir"* "$OUT/$target/" 2>/dev/null || true
done

for d in "$OUT"/*/; do
  printf '%-20s %4d inputs\n' "$(basename "$d")" "$(find "$d" -type f | wc -l)"
done
