#!/usr/bin/env bash
# The whole-run benchmark: a generated grid converted by grid2asc, timed
# beside io_floor, which makes the same system calls and formats nothing.
# Prints a markdown table: output MB/s, the time ratio to the I/O floor and
# the peak memory (maximum resident set) at 10 rows and at the full size.
#
#   bench/whole_run/run_whole_run.sh [rows] [repetitions] [NAME=PATH ...]
#                                              (default 100000 5)
#
# Each NAME=PATH is another build of grid2asc, timed in the same turns and
# shown beside this one (another revision, or a build with other options).
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_GOALS        the most time over the floor's per build, as
#                      NAME=RATIO words (default 1.3 for each), e.g.
#                      "grid2asc=1.15 baseline=1.25"
#   BENCH_SCRATCH_DIR  where the grids and outputs go (default
#                      <build>/whole_run_scratch); keep it on a real disk,
#                      not a tmpfs, or the floor measures memory copies only
set -euo pipefail

rows="${1:-100000}"
repetitions="${2:-5}"
also=()
for build_of_grid2asc in "${@:3}"; do also+=(--also "$build_of_grid2asc"); done
for goal in ${BENCH_GOALS:-}; do also+=(--goal "$goal"); done
cols=461
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/whole_run_scratch}"

echo "== building grid2asc, gridgen, io_floor and timed_run (release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target grid2asc gridgen io_floor timed_run >/dev/null

mkdir -p "$scratch"
fs_type="$(df --output=fstype "$scratch" | tail -n 1)"
if [ "$fs_type" = tmpfs ] || [ "$fs_type" = ramfs ]; then
  echo "warning: $scratch is on $fs_type, not a disk" >&2
fi

# A grid of typical magnitudes: values spread over -1000 to 1000, most of
# them with all six decimals in use. The same seed gives the same file, so
# one that is already there with the right size is kept.
make_grid() {
  local folder="$1" count="$2"
  local file="$folder/KOLBANDE.94"
  mkdir -p "$folder"
  printf 'KOLBANDE.94\n' >"$folder/answer.txt"
  rm -f "$folder/KOLBASCE.94"
  if [ -f "$file" ] && [ "$(stat -c %s "$file")" -eq $(((count + 1) * 1848)) ]; then return; fi
  echo "== generating $count rows x $cols values in $file" >&2
  "$build/tools/gridgen/gridgen" --out "$file" --ident "KOLBANDE.94 whole-run benchmark grid" \
    --label BENCH001 --cols "$cols" --rows "$count" --third 1 \
    --header_reals 3450.25 6180.75 2.5 2.5 -9999 \
    --pattern random --seed 1 --low -1000 --high 1000 >/dev/null
}
make_grid "$scratch/rows_$rows" "$rows"
make_grid "$scratch/rows_10" 10

revision="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
echo "== timing ($repetitions runs of each, in turn; scratch on $fs_type)" >&2
python3 "$root/bench/whole_run/measure_runs.py" \
  --grid2asc "$build/grid2asc" --io-floor "$build/bench/whole_run/io_floor" \
  --timed-run "$build/bench/whole_run/timed_run" \
  --large "$scratch/rows_$rows" --small "$scratch/rows_10" \
  --rows "$rows" --cols "$cols" --repetitions "$repetitions" --revision "$revision" "${also[@]}"
