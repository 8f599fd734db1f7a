#!/bin/sh
# Runs each fuzz target for a while, starting from its seed corpus.
#   run-fuzzers.sh <build-dir> <seconds> <target>...
# New inputs go to a scratch folder, so the committed corpus stays as it is.
set -e
build=$1
seconds=$2
shift 2
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$top/$build/fuzz-artifacts"
for target in "$@"; do
  name=${target#fuzz_}
  seeds="$top/tests/fuzz/corpus/$name"
  mkdir -p "$scratch/$name"
  echo "== $target: $seconds s"
  (cd "$scratch" && "$top/$build/bin/$target" -max_total_time="$seconds" \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$top/$build/fuzz-artifacts/" \
      "$scratch/$name" "$seeds") > "$scratch/$target.log" 2>&1 || {
    tail -50 "$scratch/$target.log"
    echo "$target FAILED"
    exit 1
  }
  grep -E '^(stat::number_of_executed_units|Done)' "$scratch/$target.log" || true
done
echo "All fuzz targets ran clean."
