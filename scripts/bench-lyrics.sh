#!/bin/sh
# Times the console programs on large lyrics:
#   lrcmerge of an LRC file with 1M word stamps into a small track, and
#   lrcdump of a track whose SYLT frame holds 1M syllables.
#
#   scripts/bench-lyrics.sh BUILD_DIR [BASELINE_BUILD_DIR]
#
# With a second build directory (another revision built elsewhere), its
# programs run in the same rounds, right after this build's, on the same
# files, and the ratios are printed: old against new in one run.
# BENCH_ROUNDS (default 5) sets the number of rounds; the best round of each
# command counts. Every lrcmerge round starts from a fresh copy of the track;
# both programs sync their new file to disk before it replaces the old one,
# and that cost is part of the figures.
set -eu

build=${1:?usage: $0 BUILD_DIR [BASELINE_BUILD_DIR]}
baseline=${2:-}
rounds=${BENCH_ROUNDS:-5}

programs() { # prints the absolute bin folder of a build, or fails
  [ -x "$1/bin/lrcmerge" ] && [ -x "$1/bin/lrcdump" ] || {
    echo "bench: no lrcmerge and lrcdump in $1/bin, build them first" >&2; exit 1; }
  (cd "$1/bin" && pwd)
}
bin=$(programs "$build")
base_bin=""
[ -z "$baseline" ] || base_bin=$(programs "$baseline")

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-lyrics.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

# The track: a version 3 tag with a title frame, then 1 MB of "audio".
#   "ID3" 03 00 00, size 25 (syncsafe)
#   "TIT2", 15 data bytes, flags 00 00; encoding 00, "Benchmark tone"
printf 'ID3\003\000\000\000\000\000\031' > track.mp3
printf 'TIT2\000\000\000\017\000\000\000Benchmark tone' >> track.mp3
head -c 1M /dev/urandom >> track.mp3

# LRC lines of a line stamp, "Word" and WORDS word stamps each before " la",
# 10 ms apart.
lyrics() {
  awk -v lines="$1" -v words="$2" '
    function stamp(t, opening, closing) {
      return sprintf("%s%02d:%02d.%02d%s", opening, int(t / 60000), int(t / 1000) % 60,
                     int(t % 1000 / 10), closing)
    }
    BEGIN {
      for (l = 0; l < lines; l++) {
        t = l * (words + 1) * 10
        line = stamp(t, "[", "]") "Word"
        for (w = 1; w <= words; w++)
          line = line stamp(t + w * 10, "<", ">") " la"
        print line
      }
    }'
}
lyrics 125000 8 > words.lrc     # 1M word stamps
lyrics 125000 7 > syllables.lrc # 1M stamps in all: 1M syllables

# The track for lrcdump, made once by this build.
cp track.mp3 dump.mp3
"$bin/lrcmerge" dump.mp3 syllables.lrc > output.txt 2>&1 || {
  echo "bench: lrcmerge could not make the track for lrcdump" >&2; cat output.txt >&2; exit 1; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Runs lrcmerge of one build on a fresh track; prints milliseconds.
time_merge() {
  cp track.mp3 merge.mp3
  start=$(now_ms)
  "$1/lrcmerge" merge.mp3 words.lrc > output.txt 2>&1 || {
    echo "bench: $1/lrcmerge failed" >&2; cat output.txt >&2; exit 1; }
  echo $(( $(now_ms) - start ))
}

# Runs lrcdump of one build; prints milliseconds.
time_dump() {
  rm -f dump.lrc
  start=$(now_ms)
  "$1/lrcdump" dump.mp3 dump.lrc > output.txt 2>&1 || {
    echo "bench: $1/lrcdump failed" >&2; cat output.txt >&2; exit 1; }
  echo $(( $(now_ms) - start ))
}

least() { [ -z "$1" ] || [ "$2" -lt "$1" ] && echo "$2" || echo "$1"; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f s", ms / 1000 }'; }

echo "lrcmerge: $(wc -c < words.lrc) bytes of LRC with 1000000 word stamps"
echo "lrcdump:  a SYLT frame of 1000000 syllables ($(wc -c < dump.mp3) bytes of track)"
if [ -n "$base_bin" ]; then
  printf '%-6s %12s %12s %14s %14s\n' round lrcmerge lrcdump "base lrcmerge" "base lrcdump"
else
  printf '%-6s %12s %12s\n' round lrcmerge lrcdump
fi
merge_best=""; dump_best=""; base_merge_best=""; base_dump_best=""
r=1
while [ $r -le "$rounds" ]; do
  merge=$(time_merge "$bin"); merge_best=$(least "$merge_best" "$merge")
  dump=$(time_dump "$bin"); dump_best=$(least "$dump_best" "$dump")
  if [ -n "$base_bin" ]; then
    base_merge=$(time_merge "$base_bin"); base_merge_best=$(least "$base_merge_best" "$base_merge")
    base_dump=$(time_dump "$base_bin"); base_dump_best=$(least "$base_dump_best" "$base_dump")
    printf '%-6s %12s %12s %14s %14s\n' "$r" "$(seconds "$merge")" "$(seconds "$dump")" \
      "$(seconds "$base_merge")" "$(seconds "$base_dump")"
  else
    printf '%-6s %12s %12s\n' "$r" "$(seconds "$merge")" "$(seconds "$dump")"
  fi
  r=$((r + 1))
done

echo "best:  lrcmerge of 1M word stamps $(seconds "$merge_best"), lrcdump of 1M syllables $(seconds "$dump_best")"
if [ -n "$base_bin" ]; then
  echo "base:  lrcmerge of 1M word stamps $(seconds "$base_merge_best"), lrcdump of 1M syllables $(seconds "$base_dump_best")"
  awk -v m="$merge_best" -v d="$dump_best" -v bm="$base_merge_best" -v bd="$base_dump_best" 'BEGIN {
    if (bm > 0 && bd > 0) printf "ratio: lrcmerge %.2f, lrcdump %.2f of the base build\n", m / bm, d / bd
  }'
fi
