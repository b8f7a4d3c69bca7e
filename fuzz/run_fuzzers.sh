#!/usr/bin/env bash
# Builds the four fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, replays their regression inputs, and fuzzes
# each for a bounded time on a copy of its seed corpus (the corpus in the
# repository is never grown by a run). Any finding fails the script.
#
#   fuzz/run_fuzzers.sh [seconds-per-target]      (default 10)
#
# Environment:
#   FUZZ_BUILD_DIR  the clang build directory      (default build/fuzz)
#   FUZZ_FORKS      fuzzing processes per target   (default 1)
#   FUZZ_WORK_DIR   where corpus copies, logs and findings go
#                   (default a fresh directory under the build directory)
#   CXX             the clang++ to use             (default clang++)
set -euo pipefail

seconds="${1:-10}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
forks="${FUZZ_FORKS:-1}"
cxx="${CXX:-clang++}"
targets=(fuzz_conversion fuzz_console_read fuzz_command_line fuzz_open_name)

# The longest input each target is given: the conversion needs room for a
# few 1848-byte records, the others stay small.
max_len() {
  case "$1" in
    fuzz_conversion) echo 16384 ;;
    fuzz_console_read) echo 1024 ;;
    fuzz_command_line) echo 512 ;;
    fuzz_open_name) echo 256 ;;
  esac
}

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
echo "== configuring $build with $cxx"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-O1 -g $sanitizers" \
  -DGRID2ASC_BUILD_TESTS=ON \
  -DGRID2ASC_BUILD_FUZZERS=ON >/dev/null
echo "== building ${targets[*]}"
cmake --build "$build" --target "${targets[@]}"

work="${FUZZ_WORK_DIR:-$(mktemp -d "$build/run.XXXXXX")}"
mkdir -p "$work"
echo "== fuzzing each target for ${seconds} s (${forks} process(es) each); work folder $work"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

pids=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/findings"
  cp "$root/fuzz/corpus/$target/"* "$dir/corpus/"
  (
    set +e
    # Faults found before: each must run clean now.
    if compgen -G "$root/fuzz/regressions/$target/*" >/dev/null; then
      "$binary" "$root/fuzz/regressions/$target/"* >"$dir/regressions.log" 2>&1 || exit 1
    fi
    fork_option=()
    if [ "$forks" -gt 1 ]; then fork_option=(-fork="$forks"); fi
    "$binary" "${fork_option[@]}" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
      "$dir/corpus" >"$dir/fuzz.log" 2>&1
  ) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  dir="$work/$target"
  if wait "${pids[$i]}" && ! compgen -G "$dir/findings/*" >/dev/null; then
    runs="$(awk '/stat::number_of_executed_units:/ { total += $NF } END { print total + 0 }' "$dir/fuzz.log")"
    echo "ok      $target (${runs:-?} runs)"
  else
    failed=1
    echo "FINDING $target: see $dir/fuzz.log and $dir/regressions.log"
    for finding in "$dir"/findings/*; do
      [ -e "$finding" ] && echo "        input: $finding"
    done
    tail -n 40 "$dir/fuzz.log" 2>/dev/null | sed 's/^/        | /'
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "== fuzzing found faults" >&2
  exit 1
fi
echo "== no findings"
