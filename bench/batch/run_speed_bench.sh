#!/usr/bin/env bash
# The one-file speed benchmark: one large generated grid converted by
# grid2asc and by grid2asc-batch with 1, 2 and 4 threads, beside the
# 1024-byte I/O floor and the large-transfer floor (io_floor and
# io_floor --large), taking turns, every output of grid2asc-batch checked
# against grid2asc's; on a grid of typical values and on one of random bit
# patterns. Then the peak memory of grid2asc-batch with 4 threads from
# 1 000 to 1 000 000 rows. Prints Markdown tables (measure_speed.py says
# what is in them).
#
#   bench/batch/run_speed_bench.sh [rows] [turns]   (default 100000 7)
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_SCRATCH_DIR  where the grids and outputs go (default
#                      <build>/speed_scratch); keep it on a real disk
#   BENCH_MEMORY_ROWS  the row counts of the memory table
#                      (default "1000 1000000")
set -euo pipefail

rows="${1:-100000}"
turns="${2:-7}"
cols=461
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/speed_scratch}"

echo "== building grid2asc, grid2asc-batch, gridgen, io_floor and timed_run (release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target grid2asc grid2asc-batch gridgen io_floor timed_run >/dev/null

# A grid of `count` rows of 461 values in `folder`, kept from an earlier run
# when its size is right: typical values (-1000 to 1000, six decimals in
# use) or, with `bits`, any of the 2^32 bit patterns.
make_grid() {
  local folder="$1" count="$2" kind="$3"
  local file="$folder/KOLBANDE.94"
  mkdir -p "$folder"
  if [ -f "$file" ] && [ "$(stat -c %s "$file")" -eq $(((count + 1) * 1848)) ]; then return; fi
  echo "== generating $count rows x $cols values ($kind) in $file" >&2
  local pattern=(--pattern random --seed 1 --low -1000 --high 1000)
  if [ "$kind" = bits ]; then pattern=(--pattern random_bits --seed 2); fi
  "$build/tools/gridgen/gridgen" --out "$file" --ident "KOLBANDE.94 speed benchmark grid" \
    --label BENCH002 --cols "$cols" --rows "$count" --third 1 \
    --header_reals 3450.25 6180.75 2.5 2.5 -9999 "${pattern[@]}" >/dev/null
}

make_grid "$scratch/typical_$rows" "$rows" typical
make_grid "$scratch/bits_$rows" "$rows" bits
memory=()
for count in ${BENCH_MEMORY_ROWS:-1000 1000000}; do
  make_grid "$scratch/typical_$count" "$count" typical
  memory+=(--memory-grid "$count=$scratch/typical_$count")
done
memory+=(--memory-grid "$rows=$scratch/typical_$rows")

revision="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
echo "== timing: $turns turns of each program on each grid" >&2
python3 "$root/bench/batch/measure_speed.py" \
  --grid2asc "$build/grid2asc" --batch "$build/grid2asc-batch" \
  --io-floor "$build/bench/whole_run/io_floor" --timed-run "$build/bench/whole_run/timed_run" \
  --grid "typical values=$scratch/typical_$rows" --grid "random bit patterns=$scratch/bits_$rows" \
  --turns "$turns" --revision "$revision" "${memory[@]}"
