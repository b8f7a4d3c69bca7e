#!/usr/bin/env bash
# The batch benchmark: eight generated grids converted by grid2asc-batch with
# -j 8 and with -j 1, the two runs taking turns, each output checked against
# grid2asc's own. Prints, as a Markdown table, the median wall and CPU times
# (user and system) of each and their peak memory; then the median of the
# pairwise ratios of the wall times (-j 8 / -j 1, and its inverse, the
# speed-up).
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

source "$root/bench/batch/tile_grids.sh"
mkdir -p "$scratch/out1" "$scratch/out8"
make_tile_grids batch

# The reference: grid2asc itself, in the grids' folder.
rm -f "$scratch"/tileASC*
for i in $(seq 1 "$files"); do
  (cd "$scratch" && printf 'tile%s.grd\n' "$i" | "$build/grid2asc" >/dev/null)
  mv "$scratch/tileASCrd" "$scratch/reference$i"
done

# One timed run with -j $1 into out$1; prints its wall seconds, its CPU
# seconds in user mode and in the system, and its peak resident memory in
# KiB.
timed_run() {
  local jobs=$1
  # The outputs of the run before are removed and the page cache flushed
  # first, so that no run pays for the writing-back of another.
  rm -f "$scratch/out$jobs"/*
  sync
  python3 - "$batch" -q --force -j "$jobs" -o "$scratch/out$jobs" --suffix .asc "${inputs[@]}" <<'PYTHON'
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True)
wall = time.monotonic() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.6f} {used.ru_utime:.6f} {used.ru_stime:.6f} {used.ru_maxrss}")
PYTHON
  for i in $(seq 1 "$files"); do
    cmp -s "$scratch/out$jobs/tile$i.grd.asc" "$scratch/reference$i" ||
      { echo "-j $jobs: tile$i.grd.asc differs from grid2asc's output" >&2; exit 1; }
  done
}

echo "== timing: $repetitions runs of -j 8 and of -j 1, in turn, after one of each not counted" >&2
timed_run 8 >/dev/null
timed_run 1 >/dev/null
wall8=() wall1=() user8=() user1=() system8=() system1=() ratios=()
peak8=0 peak1=0
for _ in $(seq 1 "$repetitions"); do
  run8=$(timed_run 8)
  run1=$(timed_run 1)
  read -r w8 u8 s8 m8 <<<"$run8"
  read -r w1 u1 s1 m1 <<<"$run1"
  wall8+=("$w8") user8+=("$u8") system8+=("$s8")
  wall1+=("$w1") user1+=("$u1") system1+=("$s1")
  ratios+=("$(echo "$w8 / $w1" | bc -l)")
  [ "$m8" -gt "$peak8" ] && peak8=$m8
  [ "$m1" -gt "$peak1" ] && peak1=$m1
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
in_bytes=$(((rows + 1) * 1848 * files))
out_bytes=$(stat -c %s "$scratch"/out1/*.asc | paste -sd+ | bc)
ratio=$(median "${ratios[@]}")
printf '%d files of %d rows x 461 values (%d MB in, %d MB out), %d runs of each in turn, %s cores\n\n' \
  "$files" "$rows" $((in_bytes / 1000000)) $((out_bytes / 1000000)) "$repetitions" "$(nproc)"
printf '| | `-j 8` | `-j 1` |\n'
printf '|---|---:|---:|\n'
printf '| wall seconds, median | %.3f | %.3f |\n' "$(median "${wall8[@]}")" "$(median "${wall1[@]}")"
printf '| user CPU seconds, median | %.3f | %.3f |\n' "$(median "${user8[@]}")" "$(median "${user1[@]}")"
printf '| system CPU seconds, median | %.3f | %.3f |\n' "$(median "${system8[@]}")" "$(median "${system1[@]}")"
printf '| peak memory, MiB | %.1f | %.1f |\n' "$(echo "$peak8 / 1024" | bc -l)" "$(echo "$peak1 / 1024" | bc -l)"
printf '\n-j 8 / -j 1, median of the pairwise wall-time ratios: %.2f (a speed-up of %.2f)\n' "$ratio" \
  "$(echo "1 / $ratio" | bc -l)"
