#!/usr/bin/env bash
# The batch benchmark: eight generated grids converted by grid2asc-batch with
# -j 8 and with -j 1, the two runs taking turns, each output checked against
# grid2asc's own. Prints the median wall times of each and the median of the
# pairwise ratios (-j 1 / -j 8).
#
#   bench/batch/run_batch_bench.sh [rows] [repetitions]   (default 20000 5)
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_SCRATCH_DIR  where the grids and outputs go (default
#                      <build>/batch_scratch); keep it on a real disk
set -euo pipefail

rows="${1:-20000}"
repetitions="${2:-5}"
files=8
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/batch_scratch}"

echo "== building grid2asc, grid2asc-batch and gridgen (release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target grid2asc grid2asc-batch gridgen >/dev/null
batch="$build/grid2asc-batch"

mkdir -p "$scratch/out1" "$scratch/out8"
inputs=()
for i in $(seq 1 "$files"); do
  file="$scratch/tile$i.grd"
  if ! [ -f "$file" ] || [ "$(stat -c %s "$file")" -ne $(((rows + 1) * 1848)) ]; then
    echo "== generating $rows rows x 461 values in $file" >&2
    "$build/tools/gridgen/gridgen" --out "$file" --ident "tile$i batch benchmark grid" --cols 461 \
      --rows "$rows" --pattern random --seed "$i" --low -1000 --high 1000 >/dev/null
  fi
  inputs+=("$file")
done

# The reference: grid2asc itself, in the grids' folder.
rm -f "$scratch"/tileASC*
for i in $(seq 1 "$files"); do
  (cd "$scratch" && printf 'tile%s.grd\n' "$i" | "$build/grid2asc" >/dev/null)
  mv "$scratch/tileASCrd" "$scratch/reference$i"
done

now() { date +%s.%N; }
# One timed run with -j $1 into out$1; prints its wall seconds.
timed_run() {
  local jobs=$1 start end
  start=$(now)
  "$batch" -q --force -j "$jobs" -o "$scratch/out$jobs" --suffix .asc "${inputs[@]}"
  end=$(now)
  for i in $(seq 1 "$files"); do
    cmp -s "$scratch/out$jobs/tile$i.grd.asc" "$scratch/reference$i" ||
      { echo "-j $jobs: tile$i.grd.asc differs from grid2asc's output" >&2; exit 1; }
  done
  echo "$end - $start" | bc -l
}

echo "== timing: $repetitions runs of -j 8 and of -j 1, in turn, after one of each not counted" >&2
timed_run 8 >/dev/null
timed_run 1 >/dev/null
eights=() ones=() ratios=()
for _ in $(seq 1 "$repetitions"); do
  e=$(timed_run 8)
  o=$(timed_run 1)
  eights+=("$e")
  ones+=("$o")
  ratios+=("$(echo "$o / $e" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
in_bytes=$(((rows + 1) * 1848 * files))
out_bytes=$(stat -c %s "$scratch"/out1/*.asc | paste -sd+ | bc)
printf '| %d files of %d rows x 461 (%d MB in, %d MB out) | -j 8 | -j 1 |\n' "$files" "$rows" \
  $((in_bytes / 1000000)) $((out_bytes / 1000000))
printf '|---|---:|---:|\n'
printf '| wall seconds, median of %d | %.3f | %.3f |\n' "$repetitions" "$(median "${eights[@]}")" "$(median "${ones[@]}")"
printf '| -j 1 / -j 8, median of the pairwise ratios | %.2f | |\n' "$(median "${ratios[@]}")"
printf '| cores | %s | |\n' "$(nproc)"
