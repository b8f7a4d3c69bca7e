#!/usr/bin/env bash
# The Linux builds for other processors and their tests, on this machine:
#
#   1. installs the cross compilers, the targets' C libraries and qemu-user
#      when missing;
#   2. for each processor asked for (aarch64, s390x: default both), builds
#      the preset of its name and runs its tests under qemu-user (ctest
#      --preset NAME: the unit and end-to-end tests and the sampled sweep of
#      the row kernels);
#   3. converts a set of grids (the sample, every special value, rounding
#      ties, the largest values that fit, bit patterns at random, short and
#      broken files) with that build under qemu and with the native build,
#      and compares every byte with cmp: the ASCII grid files, standard
#      output and error, exit status; then the same for grid2asc-batch,
#      converting and comparing with trusted files.
#
#   tests/cross/run_cross_tests.sh [aarch64] [s390x]
#
# Exits non-zero on any failure. Environment: NATIVE_BUILD_DIR (default
# build/default) is the native build to compare with; KEEP_SCRATCH=1 keeps
# the scratch folder for a look.
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root" || exit 1

native_build="${NATIVE_BUILD_DIR:-$root/build/default}"
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(aarch64 s390x)

# shellcheck source=../support/report.sh
source "$root/tests/support/report.sh" cross

# ---------------------------------------------------------------------------
section "packages"

packages=(cmake ninja-build g++ googletest qemu-user)
for target in "${targets[@]}"; do
  case "$target" in
    aarch64) packages+=(g++-aarch64-linux-gnu libc6-dev-arm64-cross) ;;
    s390x) packages+=(g++-s390x-linux-gnu libc6-dev-s390x-cross) ;;
    *) die "no such build: $target (aarch64 or s390x)" ;;
  esac
done
source "$root/.ci/packages.sh"
install_missing "${packages[@]}"
mapfile -t missing < <(missing_packages "${packages[@]}")
[ "${#missing[@]}" -eq 0 ] || die "cannot install: ${missing[*]}"

# ---------------------------------------------------------------------------
section "the native build to compare with"

mkdir -p "$native_build"
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRID2ASC_WERROR=ON \
    >"$native_build/cross-reference-configure.log" 2>&1 ||
    { tail -n 30 "$native_build/cross-reference-configure.log"; die "configuring the native build failed"; }
fi
cmake --build "$native_build" --target grid2asc grid2asc-batch gridgen >"$native_build/cross-reference-build.log" 2>&1 ||
  { tail -n 30 "$native_build/cross-reference-build.log"; die "the native build failed"; }
native_exe="$native_build/grid2asc"
native_batch="$native_build/grid2asc-batch"
gridgen="$native_build/tools/gridgen/gridgen"
[ -x "$native_exe" ] && [ -x "$native_batch" ] && [ -x "$gridgen" ] || die "the native build made no grid2asc, grid2asc-batch or gridgen"
echo "native: ${native_exe#"$root"/} ($(uname -m))"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/grid2asc-cross.XXXXXX")"
cleanup() {
  if [ "${KEEP_SCRATCH:-0}" = 1 ]; then echo "scratch folder kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

# ---------------------------------------------------------------------------
# The grids, each made by one function in the current folder.
sample_grid() { "$gridgen" --out KOLBANDE.94 --description "$root/sample/KOLBANDE.grid" >/dev/null; }
hard_grid() { "$gridgen" --out KOLBANDE.94 --description "$root/tests/cross/hard_values.grid" >/dev/null; }
# Every bit pattern at random, in full rows.
bits_grid() {
  "$gridgen" --out KOLBANDE.94 --ident "KOLBANDE.94 bit patterns" --label BITS --col_count 461 \
    --row_count 120 --third_count 1 --pattern random_bits --seed 14 >/dev/null
}
# Values at random over the range where every digit shows, and beyond.
values_grid() {
  "$gridgen" --out KOLBANDE.94 --ident "KOLBANDE.94 values" --label VALUES --col_count 461 \
    --row_count 60 --third_count 2 --pattern random --low -120000 --high 120000 --seed 7 \
    --header_reals -1.5 0.015625 99999.98 -0.000005 3.4e38 >/dev/null
}
small_values_grid() {
  "$gridgen" --out KOLBANDE.94 --ident "KOLBANDE.94 small values" --label SMALL --col_count 461 \
    --row_count 60 --third_count 1 --pattern random --low -0.00002 --high 0.00002 --seed 8 >/dev/null
}
# Rows that end inside a line, a single value, no value at all.
seven_grid() {
  "$gridgen" --out KOLBANDE.94 --ident "KOLBANDE.94 seven" --col_count 7 --row_count 5 \
    --pattern ramp --base -3.25 --row_step 1.125 --col_step 0.0078125 >/dev/null
}
one_grid() { "$gridgen" --out KOLBANDE.94 --col_count 1 --row_count 3 --pattern constant --base 0.5 >/dev/null; }
header_only_grid() { "$gridgen" --out KOLBANDE.94 --col_count 0 --row_count 0 >/dev/null; }
# Broken files: the run's own reports.
wide_grid() { "$gridgen" --out KOLBANDE.94 --col_count 462 --row_count 1 --pattern constant --base 1 >/dev/null; }
cut_grid() { "$gridgen" --out KOLBANDE.94 --description "$root/sample/KOLBANDE.grid" --cut_short 100 >/dev/null; }
missing_rows_grid() { "$gridgen" --out KOLBANDE.94 --col_count 6 --row_count 4 --rows_present 2 >/dev/null; }
empty_input() { : >KOLBANDE.94; }
no_input() { :; }

grid_cases=(sample_grid hard_grid bits_grid values_grid small_values_grid seven_grid one_grid header_only_grid
  wide_grid cut_grid missing_rows_grid empty_input no_input)

# Runs `how` (grid2asc or batch) with the given program words in `dir`:
# standard output and error into dir.out and dir.err, the exit status into
# dir.status.
run_in_folder() {
  local dir="$1" stdin_text="$2"
  shift 2
  (cd "$dir" && printf '%s' "$stdin_text" | timeout 300 "$@" >"$dir.out" 2>"$dir.err"
    echo $? >"$dir.status")
}

# Compares what the two runs of a case left: every byte.
compare_runs() {
  local name="$1" case_dir="$2" problems=""
  local native_status cross_status
  native_status="$(cat "$case_dir/native.status")"
  cross_status="$(cat "$case_dir/cross.status")"
  [ "$native_status" = "$cross_status" ] || problems+="exit status: here $cross_status, native $native_status"$'\n'
  local stream
  for stream in out err; do
    cmp -s "$case_dir/native.$stream" "$case_dir/cross.$stream" ||
      problems+="standard $stream differs: $(cmp "$case_dir/native.$stream" "$case_dir/cross.$stream" 2>&1 | head -n 1)"$'\n'
  done
  local file
  for file in "$case_dir/native"/*; do
    [ -e "$file" ] || continue
    local other="$case_dir/cross/${file##*/}"
    if [ ! -e "$other" ]; then
      problems+="${file##*/} is missing"$'\n'
    elif [ -f "$file" ]; then
      cmp -s "$file" "$other" || problems+="${file##*/} differs: $(cmp "$file" "$other" 2>&1 | head -n 1)"$'\n'
    fi
  done
  for file in "$case_dir/cross"/*; do
    [ -e "$file" ] || continue
    [ -e "$case_dir/native/${file##*/}" ] || problems+="${file##*/} is left only here"$'\n'
  done
  if [ -z "$problems" ]; then
    pass "$name (exit $native_status; $(cat "$case_dir/native"/* 2>/dev/null | wc -c) bytes in the folder)"
  else
    fail "$name" "$problems"
  fi
}

# ---------------------------------------------------------------------------
for target in "${targets[@]}"; do
  section "$target: build (preset $target) and tests under qemu"
  build="$root/build/$target"
  mkdir -p "$build"
  log="$build/cross-run.log"
  { cmake --preset "$target" &&
      cmake --build --preset "$target"; } \
    >"$log" 2>&1 || { grep -E 'error|warning|FAILED:' "$log" | cut -c 1-300 | head -n 30; die "the $target build failed (log: ${log#"$root"/})"; }
  sysroot="/usr/$target-linux-gnu"
  emulator=("qemu-$target" -L "$sysroot")
  # With no standard input the program stops at its prompt with its own
  # report (exit status 1); 126 or 127: it did not start at all.
  "${emulator[@]}" "$build/grid2asc" </dev/null >/dev/null 2>&1
  [ $? -eq 1 ] || die "qemu-$target cannot run the $target build"
  echo "built: build/$target, run by $(command -v "qemu-$target") -L $sysroot"

  tests_log="$build/cross-tests.log"
  if ctest --preset "$target" >"$tests_log" 2>&1; then
    pass "$target unit and end-to-end tests under qemu: $(grep -E 'tests passed' "$tests_log")"
  else
    fail "$target unit and end-to-end tests under qemu" "$(grep -E 'FAILED|Failure|tests failed|Failed' "$tests_log" | head -n 40)"
  fi

  section "$target: every byte the same as the native build's"
  for grid in "${grid_cases[@]}"; do
    case_dir="$scratch/$target/$grid"
    mkdir -p "$case_dir/native" "$case_dir/cross"
    (cd "$case_dir/native" && "$grid") && (cd "$case_dir/cross" && "$grid") ||
      { fail "$grid: making the grid failed"; continue; }
    run_in_folder "$case_dir/native" $'KOLBANDE.94\n' "$native_exe"
    run_in_folder "$case_dir/cross" $'KOLBANDE.94\n' "${emulator[@]}" "$build/grid2asc"
    compare_runs "grid2asc $grid" "$case_dir"
  done

  # grid2asc-batch over several grids at once, then its comparison with
  # trusted files in which some fields differ: what it shows of a value
  # (the real's bits and exact decimal) comes from the grid.
  case_dir="$scratch/$target/batch"
  mkdir -p "$case_dir/native" "$case_dir/cross"
  for dir in "$case_dir/native" "$case_dir/cross"; do
    (cd "$dir" && sample_grid && mv KOLBANDE.94 KOLBANDS.94 && hard_grid && mv KOLBANDE.94 KOLBANDH.94 &&
      bits_grid && mv KOLBANDE.94 KOLBANDB.94 && seven_grid && mv KOLBANDE.94 KOLBANDV.94)
  done
  run_in_folder "$case_dir/native" "" "$native_batch" -q -j 2 KOLBANDS.94 KOLBANDH.94 KOLBANDB.94 KOLBANDV.94
  run_in_folder "$case_dir/cross" "" "${emulator[@]}" "$build/grid2asc-batch" -q -j 2 KOLBANDS.94 KOLBANDH.94 KOLBANDB.94 KOLBANDV.94
  compare_runs "grid2asc-batch, four grids" "$case_dir"

  case_dir="$scratch/$target/compare"
  mkdir -p "$case_dir/native" "$case_dir/cross" "$case_dir/trusted"
  for dir in "$case_dir/native" "$case_dir/cross"; do
    (cd "$dir" && hard_grid && mv KOLBANDE.94 KOLBANDH.94 && bits_grid && mv KOLBANDE.94 KOLBANDB.94)
  done
  (cd "$case_dir/native" && "$native_batch" -q -o ../trusted KOLBANDH.94 KOLBANDB.94 >/dev/null 2>&1)
  # Fields changed in the trusted files: a value field on line 5 of each, the
  # header's reals, and LF-only lines from line 9 on in one of them.
  for file in "$case_dir/trusted"/*; do
    sed -i '5s/^.\{12\}/  123.456789/; 2s/.\{12\}\r$/ 99999.00000\r/' "$file"
  done
  sed -i '9,$s/\r$//' "$case_dir/trusted/KOLBASCB.94"
  cp -r "$case_dir/trusted" "$case_dir/native/trusted"
  cp -r "$case_dir/trusted" "$case_dir/cross/trusted"
  run_in_folder "$case_dir/native" "" "$native_batch" -q --compare trusted KOLBANDH.94 KOLBANDB.94
  run_in_folder "$case_dir/cross" "" "${emulator[@]}" "$build/grid2asc-batch" -q --compare trusted KOLBANDH.94 KOLBANDB.94
  compare_runs "grid2asc-batch --compare, trusted files that differ ($(grep -c . "$case_dir/native.out") lines of report)" "$case_dir"
done

# ---------------------------------------------------------------------------
report_summary
