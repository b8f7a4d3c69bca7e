#!/usr/bin/env bash
# The batch benchmark: eight generated grids converted by grid2asc-batch with
# -j 8 and with -j 1, the two runs taking turns, each output checked against
# grid2asc's own. Prints, as a Markdown table, the median wall and CPU times
# (user and system) of each and their peak memory; then the median of the
# pairwise ratios of the wall times (-j 8 / -j 1, and its inverse, the
# speed-up). Beside them, in the same turns, the large-transfer floor on the
# same eight grids (io_floor --large: the same bytes read and written in
# 1 MiB transfers, nothing formatted), eight at once and one after another:
# the speed-up the system itself gives eight files at once, which no
# converter of them can pass.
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

# Each grid in a folder of its own for the floor, which takes a typed name
# and writes its output beside its input, as grid2asc does.
for i in $(seq 1 "$files"); do
  mkdir -p "$scratch/floor$i"
  ln -f "$scratch/tile$i.grd" "$scratch/floor$i/tile$i.grd"
done

# One timed run of the floor on the eight grids, all at once ($1 = 8) or one
# after another ($1 = 1); prints its wall seconds.
floor_run() {
  local together=$1
  rm -f "$scratch"/floor*/tileASCrd
  sync
  python3 - "$together" "$build/bench/whole_run/io_floor" "$scratch" "$files" <<'PYTHON'
import subprocess, sys, time
together, floor, scratch, files = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
def start(i):
    run = subprocess.Popen([floor, "--large", "1048576"], cwd=f"{scratch}/floor{i}", stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL)
    run.stdin.write(f"tile{i}.grd\n".encode())
    run.stdin.close()
    return run
def finish(run, i):
    if run.wait() != 0: sys.exit(f"io_floor failed on tile{i}.grd")
began = time.monotonic()
if together == 1:
    for i in range(1, files + 1): finish(start(i), i)
else:
    runs = [(start(i), i) for i in range(1, files + 1)]
    for run, i in runs: finish(run, i)
print(f"{time.monotonic() - began:.6f}")
PYTHON
}

echo "== timing: $repetitions runs of -j 8 and of -j 1 and of the floor both ways, in turn, after one of each not counted" >&2
timed_run 8 >/dev/null
timed_run 1 >/dev/null
floor_run 8 >/dev/null
floor_run 1 >/dev/null
wall8=() wall1=() user8=() user1=() system8=() system1=() ratios=()
floor8=() floor1=() floor_ratios=()
peak8=0 peak1=0
for _ in $(seq 1 "$repetitions"); do
  run8=$(timed_run 8)
  run1=$(timed_run 1)
  f8=$(floor_run 8)
  f1=$(floor_run 1)
  read -r w8 u8 s8 m8 <<<"$run8"
  read -r w1 u1 s1 m1 <<<"$run1"
  wall8+=("$w8") user8+=("$u8") system8+=("$s8")
  wall1+=("$w1") user1+=("$u1") system1+=("$s1")
  ratios+=("$(echo "$w8 / $w1" | bc -l)")
  floor8+=("$f8") floor1+=("$f1")
  floor_ratios+=("$(echo "$f8 / $f1" | bc -l)")
  [ "$m8" -gt "$peak8" ] && peak8=$m8
  [ "$m1" -gt "$peak1" ] && peak1=$m1
done
rm -f "$scratch"/floor*/tileASCrd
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
printf '| large-transfer floor, wall seconds, median | %.3f | %.3f |\n' "$(median "${floor8[@]}")" \
  "$(median "${floor1[@]}")"
floor_ratio=$(median "${floor_ratios[@]}")
printf '\n-j 8 / -j 1, median of the pairwise wall-time ratios: %.2f (a speed-up of %.2f)\n' "$ratio" \
  "$(echo "1 / $ratio" | bc -l)"
printf 'the floor, eight at once / one after another: %.2f (a speed-up of %.2f); grid2asc-batch reaches %.0f %% of it\n' \
  "$floor_ratio" "$(echo "1 / $floor_ratio" | bc -l)" "$(echo "100 * $floor_ratio / $ratio" | bc -l)"
