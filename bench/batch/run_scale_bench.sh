#!/usr/bin/env bash
# The archive-scale benchmark: grid2asc-batch over trees of tiny generated
# grids (one row of six values each, in folders of a thousand) beside
# `cp -r` of the same tree, with its planning time and peak memory; over one
# folder of many tiny grids with its default threads beside -j 4 and -j 1;
# and on one large grid beside the large-transfer floor, with the floor's
# own time at transfers of 256 KiB to 4 MiB. Prints Markdown tables of
# medians, with the machine's load beside them (bench/batch/scale_bench.py
# says how each figure is measured).
#
#   bench/batch/run_scale_bench.sh [turns] [count...]   (default 3; 100000 1000000)
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_SCRATCH_DIR  where the grids and outputs go (default
#                      <build>/scale_scratch); keep it on a real disk, with
#                      room for three copies of the largest tree (4 KiB a
#                      grid: 12 GiB at 1 000 000)
#   BENCH_BATCH        another grid2asc-batch to time (default: the one built)
#   BENCH_PARTS        which parts, comma-separated (default tiny,folder,big)
#   BENCH_FOLDER_COUNT grids in the one folder       (default 100000)
#   BENCH_BIG_ROWS     rows of the large grid        (default 100000)
set -euo pipefail

turns="${1:-3}"
shift || true
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(100000 1000000)
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/scale_scratch}"

echo "== building grid2asc, grid2asc-batch, gridgen, io_floor and timed_run (release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target grid2asc grid2asc-batch gridgen io_floor timed_run >/dev/null
mkdir -p "$scratch"

# Every input of the trees is a copy of this grid.
template="$scratch/template.grd"
"$build/tools/gridgen/gridgen" --out "$template" --ident "scale benchmark grid" --cols 6 --rows 1 \
  --pattern random --seed 1 --low -1000 --high 1000 >/dev/null

revision="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
python3 "$root/bench/batch/scale_bench.py" --batch "${BENCH_BATCH:-$build/grid2asc-batch}" \
  --grid2asc "$build/grid2asc" --gridgen "$build/tools/gridgen/gridgen" \
  --io-floor "$build/bench/whole_run/io_floor" --timed-run "$build/bench/whole_run/timed_run" \
  --template "$template" --scratch "$scratch" --turns "$turns" --parts "${BENCH_PARTS:-tiny,folder,big}" \
  --folder-count "${BENCH_FOLDER_COUNT:-100000}" --big-rows "${BENCH_BIG_ROWS:-100000}" \
  --revision "$revision" "${counts[@]}"
