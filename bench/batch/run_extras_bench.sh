#!/usr/bin/env bash
# The extra-files benchmark: grid2asc-batch --compare on one small grid, with
# a trusted folder that holds its trusted file and many other files, each to
# be listed as extra: all in the folder itself, and spread over a tree of
# folders of 100 files each, compared with -r. Every run must find the grid
# the same and list every other file; prints, for each folder size, the
# median wall times and the times per file, which stay about flat as the
# folder grows when finding the extra files takes O(n log n).
#
#   bench/batch/run_extras_bench.sh [repetitions] [sizes...]   (default 5 1000 10000 100000)
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_SCRATCH_DIR  where the grid and folders go (default
#                      <build>/extras_scratch); keep it on a real disk
set -euo pipefail

repetitions="${1:-5}"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000 10000 100000)
rows=1
files=1
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/extras_scratch}"

source "$root/bench/batch/tile_grids.sh"
mkdir -p "$scratch"
make_tile_grids extras

# A trusted folder of `size` files: the grid's own output, and size - 1
# others, in the folder itself (flat) or in folders of 100 (tree).
make_folder() {
  local size="$1" layout="$2" folder="$scratch/trusted-$1-$2"
  if [ -d "$folder" ] && [ "$(find "$folder" -type f | wc -l)" -eq "$size" ]; then return; fi
  echo "== making $folder" >&2
  rm -rf "$folder"
  mkdir -p "$folder"
  rm -f "$scratch/tileASCrd"
  (cd "$scratch" && printf 'tile1.grd\n' | "$build/grid2asc" >/dev/null)
  mv "$scratch/tileASCrd" "$folder/tile1.grd.asc"
  if [ "$layout" = flat ]; then
    (cd "$folder" && seq -f 'old%07g.asc' 1 $((size - 1)) | xargs touch)
  else
    (cd "$folder" && seq -f 'd%05g' 0 $(((size - 1) / 100)) | xargs mkdir -p)
    (cd "$folder" && seq 1 $((size - 1)) | awk '{ printf "d%05d/old%07d.asc\n", int($1 / 100), $1 }' |
      xargs touch)
  fi
}

now() { date +%s.%N; }
# One timed comparison; prints its wall seconds.
timed_compare() {
  local size="$1" layout="$2" start end report recursive=()
  [ "$layout" = tree ] && recursive=(-r)
  start=$(now)
  report=$("$batch" -q "${recursive[@]}" --compare "$scratch/trusted-$size-$layout" --suffix .asc "${inputs[@]}") ||
    { echo "the comparison did not end with status 0" >&2; exit 1; }
  end=$(now)
  [ "$(grep -c '^same ' <<<"$report")" -eq 1 ] && [ "$(grep -c '^extra ' <<<"$report")" -eq $((size - 1)) ] ||
    { echo "the comparison did not find the grid the same and $((size - 1)) extra files" >&2; exit 1; }
  echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '| files in the trusted folder | flat: wall seconds | µs a file | tree, -r: wall seconds | µs a file |\n'
printf '|---:|---:|---:|---:|---:|\n'
for size in "${sizes[@]}"; do
  row="| $size"
  for layout in flat tree; do
    make_folder "$size" "$layout"
    timed_compare "$size" "$layout" >/dev/null
    times=()
    for _ in $(seq 1 "$repetitions"); do times+=("$(timed_compare "$size" "$layout")"); done
    m=$(median "${times[@]}")
    row+=$(printf ' | %.3f | %.1f' "$m" "$(echo "$m * 1000000 / $size" | bc -l)")
  done
  echo "$row |"
done
echo "(medians of $repetitions runs each, $(nproc) cores)"
