#!/usr/bin/env bash
# The planning benchmark: grid2asc-batch over 1 000, 10 000 and 100 000 tiny
# generated grids (one row of six values each), with none of their outputs
# present, all present, all present with --force and with --skip-existing
# (left out, and said so, where the program has no such option). Prints two
# Markdown tables of medians: the planning (the time before the first
# conversion) and the whole run. bench/batch/plan_bench.py says how each is
# measured.
#
#   bench/batch/run_plan_bench.sh [repetitions] [count...]   (default 3; 1000 10000 100000)
#
# Environment:
#   BENCH_BUILD_DIR    the release build directory   (default build/bench)
#   BENCH_SCRATCH_DIR  where the grids and outputs go (default
#                      <build>/plan_scratch); keep it on a real disk
#   BENCH_BATCH        another grid2asc-batch to time (default: the one built)
#   BENCH_JOBS         -j of every run                (default 4)
#   BENCH_LIMIT        seconds a run may take before it is stopped (default 60)
set -euo pipefail

repetitions="${1:-3}"
shift || true
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(1000 10000 100000)
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
scratch="${BENCH_SCRATCH_DIR:-$build/plan_scratch}"

source "$root/bench/batch/tile_grids.sh"
batch="${BENCH_BATCH:-$batch}"
mkdir -p "$scratch"

# Every input is a copy of this grid.
template="$scratch/template.grd"
"$build/tools/gridgen/gridgen" --out "$template" --ident "plan benchmark grid" --cols 6 --rows 1 \
  --pattern random --seed 1 --low -1000 --high 1000 >/dev/null

python3 "$root/bench/batch/plan_bench.py" --batch "$batch" --grid2asc "$build/grid2asc" \
  --template "$template" --scratch "$scratch" --repetitions "$repetitions" \
  --jobs "${BENCH_JOBS:-4}" --limit "${BENCH_LIMIT:-60}" "${counts[@]}"
