#!/usr/bin/env bash
# The compare benchmark: the same generated grids converted by grid2asc-batch
# into a folder, and compared by grid2asc-batch --compare with grid2asc's own
# outputs of them, the two runs taking turns with the same -j. Every converted
# output is checked against grid2asc's, and every comparison must find all
# files the same. Prints the median wall times of each and the median of the
# pairwise ratios (compare / convert): comparing reads a trusted file where
# converting writes one, and should cost no more.
#
#   bench/batch/run_compare_bench.sh [rows] [repetitions] [jobs]   (default 20000 5 1)
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_SCRATCH_DIR  where the grids and outputs go (default
#                      <build>/compare_scratch); keep it on a real disk
set -euo pipefail

rows="${1:-20000}"
repetitions="${2:-5}"
jobs="${3:-1}"
files=8
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/compare_scratch}"

source "$root/bench/batch/tile_grids.sh"
mkdir -p "$scratch/converted" "$scratch/trusted"
# A grid made anew needs its trusted file made anew too.
on_new_tile() { rm -f "$scratch/trusted/tile$1.grd.asc"; }
make_tile_grids compare

# The trusted files: grid2asc's own outputs, named as --suffix .asc names them.
for i in $(seq 1 "$files"); do
  [ -f "$scratch/trusted/tile$i.grd.asc" ] && continue
  rm -f "$scratch/tileASCrd"
  (cd "$scratch" && printf 'tile%s.grd\n' "$i" | "$build/grid2asc" >/dev/null)
  mv "$scratch/tileASCrd" "$scratch/trusted/tile$i.grd.asc"
done

now() { date +%s.%N; }
# One timed conversion into converted/; prints its wall seconds.
timed_convert() {
  local start end
  start=$(now)
  "$batch" -q --force -j "$jobs" -o "$scratch/converted" --suffix .asc "${inputs[@]}"
  end=$(now)
  for i in $(seq 1 "$files"); do
    cmp -s "$scratch/converted/tile$i.grd.asc" "$scratch/trusted/tile$i.grd.asc" ||
      { echo "converted tile$i.grd.asc differs from grid2asc's output" >&2; exit 1; }
  done
  echo "$end - $start" | bc -l
}
# One timed comparison with trusted/; prints its wall seconds.
timed_compare() {
  local start end report
  start=$(now)
  report=$("$batch" -q -j "$jobs" --compare "$scratch/trusted" --suffix .asc "${inputs[@]}") ||
    { echo "the comparison did not find every file the same:" >&2; echo "$report" >&2; exit 1; }
  end=$(now)
  [ "$(grep -c '^same ' <<<"$report")" -eq "$files" ] ||
    { echo "the comparison did not report $files files the same:" >&2; echo "$report" >&2; exit 1; }
  echo "$end - $start" | bc -l
}

echo "== timing: $repetitions conversions and comparisons with -j $jobs, in turn, after one of each not counted" >&2
timed_convert >/dev/null
timed_compare >/dev/null
converts=() compares=() ratios=()
for _ in $(seq 1 "$repetitions"); do
  v=$(timed_convert)
  c=$(timed_compare)
  converts+=("$v")
  compares+=("$c")
  ratios+=("$(echo "$c / $v" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
in_bytes=$(((rows + 1) * 1848 * files))
out_bytes=$(stat -c %s "$scratch"/trusted/*.asc | paste -sd+ | bc)
printf '| %d files of %d rows x 461 (%d MB in, %d MB out), -j %d | convert | --compare |\n' "$files" "$rows" \
  $((in_bytes / 1000000)) $((out_bytes / 1000000)) "$jobs"
printf '|---|---:|---:|\n'
printf '| wall seconds, median of %d | %.3f | %.3f |\n' "$repetitions" "$(median "${converts[@]}")" \
  "$(median "${compares[@]}")"
printf '| compare / convert, median of the pairwise ratios | | %.2f |\n' "$(median "${ratios[@]}")"
printf '| cores | %s | |\n' "$(nproc)"
