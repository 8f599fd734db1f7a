#!/bin/sh
# Times lrcmerge rewriting a large track against cp of the same file, and
# reports the peak memory of both (/usr/bin/time -v).
#
#   scripts/bench-lrcmerge.sh BUILD_DIR
#
# BENCH_TRACK_MB (default 200) sets the track's size, BENCH_ROUNDS (default 3)
# the number of timed rounds; the best round of each command counts.
# cp copies over an existing copy of the track, so that it too releases a
# file of the track's size, as lrcmerge does when its new file replaces the
# track. lrcmerge also syncs its new file to disk before it replaces the
# track, cp does not: "cp+sync" is cp followed by an fsync of the copy
# (sync FILE), the same work as lrcmerge's.
set -eu

build=${1:?usage: $0 BUILD_DIR}
[ -x "$build/bin/lrcmerge" ] || { echo "bench: no $build/bin/lrcmerge, build it first" >&2; exit 1; }
lrcmerge=$(cd "$build/bin" && pwd)/lrcmerge
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (package time)" >&2; exit 1; }
size_mb=${BENCH_TRACK_MB:-200}
rounds=${BENCH_ROUNDS:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-lrcmerge.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

# The track: a version 3 tag with a title frame, then the "audio".
#   "ID3" 03 00 00, size 25 (syncsafe)
#   "TIT2", 15 data bytes, flags 00 00; encoding 00, "Benchmark tone"
printf 'ID3\003\000\000\000\000\000\031' > track.mp3
printf 'TIT2\000\000\000\017\000\000\000Benchmark tone' >> track.mp3
head -c "${size_mb}M" /dev/urandom >> track.mp3

# The lyrics: 400 timed lines with word stamps.
i=0
while [ $i -lt 400 ]; do
  printf '[%02d:%02d.00]Line %d of the <%02d:%02d.50>benchmark lyrics\n' \
    $((i / 60)) $((i % 60)) $i $((i / 60)) $((i % 60))
  i=$((i + 1))
done > track.lrc

# Seconds of wall-clock time and peak memory in KB from a time -v report.
elapsed() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, part, ":"); s = 0
    for (k = 1; k <= n; k++) s = s * 60 + part[k]
    print s }' "$1"
}
peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }

# Runs a command under time -v; prints "seconds peak-KB".
measure() {
  /usr/bin/time -v -o report.txt "$@" > output.txt 2>&1 || {
    echo "bench: failed: $*" >&2; cat output.txt >&2; exit 1; }
  echo "$(elapsed report.txt) $(peak_kb report.txt)"
}

cp track.mp3 copy.mp3
sync
cat track.mp3 > /dev/null   # the same warm page cache for every command

best() { # keeps the smaller of two second counts
  awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'
}
cp_best=""; sync_best=""; merge_best=""
cp_peak=0; merge_peak=0

echo "track: ${size_mb} MB of audio, $(wc -c < track.mp3) bytes in all"
printf '%-6s %10s %12s %12s\n' round cp cp+sync lrcmerge
r=1
while [ $r -le "$rounds" ]; do
  result=$(measure cp track.mp3 copy.mp3); set -- $result; cp_s=$1; cp_peak=$2
  result=$(measure sh -c 'cp track.mp3 copy.mp3 && sync copy.mp3'); set -- $result; sync_s=$1
  # Every round rewrites the track in place, replacing the last round's frame.
  result=$(measure "$lrcmerge" track.mp3 track.lrc); set -- $result
  merge_s=$1; merge_peak=$2
  grep -qx 'Done' output.txt || { echo "bench: lrcmerge did not finish" >&2; exit 1; }
  printf '%-6s %9ss %11ss %11ss\n' "$r" "$cp_s" "$sync_s" "$merge_s"
  cp_best=$(best "$cp_best" "$cp_s")
  sync_best=$(best "$sync_best" "$sync_s")
  merge_best=$(best "$merge_best" "$merge_s")
  r=$((r + 1))
done

awk -v cp="$cp_best" -v cs="$sync_best" -v m="$merge_best" \
    -v cpk="$cp_peak" -v mk="$merge_peak" 'BEGIN {
  printf "best:  cp %.2f s, cp+sync %.2f s, lrcmerge %.2f s\n", cp, cs, m
  if (cp > 0) printf "ratio: lrcmerge / cp = %.2f\n", m / cp
  if (cs > 0) printf "ratio: lrcmerge / (cp+sync) = %.2f\n", m / cs
  printf "peak memory: cp %.1f MB, lrcmerge %.1f MB\n", cpk / 1024, mk / 1024
}'
