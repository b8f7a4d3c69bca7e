#!/usr/bin/env bash
# The Windows build and its tests, on this Linux machine:
#
#   1. installs the mingw-w64 cross toolchain and Wine when missing;
#   2. cross-builds grid2asc.exe and grid2asc_tests.exe (preset "windows"),
#      and builds grid2asc and gridgen for Linux as the reference;
#   3. makes a Wine prefix of its own in a scratch folder;
#   4. runs grid2asc_tests.exe under Wine;
#   5. runs grid2asc.exe under Wine as a user runs it, standard input and
#      output on files and pipes, and compares every byte (standard output,
#      standard error, exit status, the files left in the folder) with the
#      Linux build given the same folder and the same input.
#
# Exits non-zero on any failure. Where Wine cannot run at all, says so and
# exits 0 after the build, since nothing can be run then.
#
# Environment: LINUX_BUILD_DIR (default build/winlinux) is the folder of the
# reference build; KEEP_SCRATCH=1 keeps the scratch folder for a look.
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root" || exit 1

linux_build="${LINUX_BUILD_DIR:-$root/build/winlinux}"
windows_build="$root/build/windows"

# shellcheck source=../support/report.sh
source "$root/tests/support/report.sh" windows

# ---------------------------------------------------------------------------
section "packages"

build_packages=(cmake ninja-build g++ googletest g++-mingw-w64-x86-64-posix)
wine_packages=(wine64 wine)
source "$root/.ci/packages.sh"
install_missing "${build_packages[@]}" "${wine_packages[@]}"
mapfile -t missing < <(missing_packages "${build_packages[@]}")
[ "${#missing[@]}" -eq 0 ] || die "cannot install the build's packages: ${missing[*]}"
echo "toolchain: $(x86_64-w64-mingw32-g++-posix --version | head -n 1)"

# ---------------------------------------------------------------------------
section "cross-build for Windows (preset windows) and the Linux reference"

mkdir -p "$root/build"
cmake --preset windows >"$root/build/windows-configure.log" 2>&1 ||
  { tail -n 30 "$root/build/windows-configure.log"; die "configuring the windows preset failed"; }
cmake --build --preset windows >"$windows_build/build.log" 2>&1 ||
  { grep -E 'error:|FAILED:' "$windows_build/build.log" | cut -c 1-300 | head -n 30; die "the Windows build failed (log: build/windows/build.log)"; }
for program in grid2asc.exe tests/grid2asc_tests.exe; do
  [ -f "$windows_build/$program" ] || die "the Windows build made no $program"
done
echo "built: build/windows/grid2asc.exe, build/windows/tests/grid2asc_tests.exe"

mkdir -p "$linux_build"
{ cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRID2ASC_WERROR=ON &&
    cmake --build "$linux_build" --target grid2asc gridgen; } >"$linux_build/reference-build.log" 2>&1 ||
  { tail -n 30 "$linux_build/reference-build.log"; die "the Linux reference build failed"; }
linux_exe="$linux_build/grid2asc"
gridgen="$linux_build/tools/gridgen/gridgen"
[ -x "$linux_exe" ] && [ -x "$gridgen" ] || die "the Linux reference build made no grid2asc or gridgen"
echo "reference: ${linux_exe#"$root"/}"

# The programs must run from a folder of their own: they may need no DLL but
# the system's.
section "grid2asc.exe and grid2asc-batch.exe need no DLL beside them"
for program in grid2asc.exe grid2asc-batch.exe; do
  [ -f "$windows_build/$program" ] || { fail "the Windows build made no $program"; continue; }
  imports="$(x86_64-w64-mingw32-objdump -p "$windows_build/$program" | sed -n 's/^[[:space:]]*DLL Name: //p')"
  foreign="$(printf '%s\n' "$imports" | grep -viE '^(kernel32|msvcrt|ucrtbase|advapi32|user32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$' || true)"
  if [ -n "$imports" ] && [ -z "$foreign" ]; then
    pass "$program imports only system DLLs: $(printf '%s' "$imports" | tr '\n' ' ')"
  else
    fail "$program imports DLLs that Windows does not have" "$foreign"
  fi
done

# Both programs declare that they take paths of any length, and run as the
# user who starts them.
section "grid2asc.exe and grid2asc-batch.exe carry their manifest"
for program in grid2asc.exe grid2asc-batch.exe; do
  [ -f "$windows_build/$program" ] || continue
  if LC_ALL=C grep -aq '<ws2:longPathAware>true</ws2:longPathAware>' "$windows_build/$program" &&
    LC_ALL=C grep -aq 'requestedExecutionLevel level="asInvoker"' "$windows_build/$program" &&
    x86_64-w64-mingw32-objdump -p "$windows_build/$program" | grep -q 'Entry: ID: 0x000018'; then
    pass "$program: a manifest resource, long-path aware, run as invoked"
  else
    fail "$program carries no long-path-aware manifest"
  fi
done

# ---------------------------------------------------------------------------
section "Wine"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/grid2asc-windows.XXXXXX")"
export WINEPREFIX="$scratch/wineprefix"
export WINEDEBUG=-all
# No Mono, no Gecko, no windows: a console prefix is all the tests need.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  if command -v wineserver >/dev/null 2>&1 && [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ "${KEEP_SCRATCH:-0}" = 1 ]; then echo "scratch folder kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

wine_unavailable() {
  printf '\nwindows: SKIPPED: Wine cannot run here: %s\n' "$*"
  if [ "${#failed[@]}" -gt 0 ]; then
    printf 'windows: FAILED before that: %s\n' "${failed[*]}"
    exit 1
  fi
  printf 'The Windows build succeeded; none of its tests could be run.\n'
  exit 0
}
command -v wine >/dev/null 2>&1 || wine_unavailable "no wine command (packages wine64 and wine could not be installed)"
mkdir -p "$WINEPREFIX"
if ! timeout 300 wine wineboot -i </dev/null >"$scratch/wineboot.log" 2>&1; then
  wine_unavailable "creating the prefix failed: $(tail -n 3 "$scratch/wineboot.log" | tr '\n' ' ')"
fi
timeout 120 wine cmd /c exit 7 </dev/null >/dev/null 2>&1
probe=$?
[ "$probe" -eq 7 ] || wine_unavailable "a program under Wine did not run (cmd /c exit 7 gave exit status $probe)"
echo "$(wine --version) with a fresh prefix in the scratch folder"

# ---------------------------------------------------------------------------
section "unit and test-platform tests under Wine (grid2asc_tests.exe)"

tests_log="$scratch/grid2asc_tests.log"
timeout 900 wine "$windows_build/tests/grid2asc_tests.exe" </dev/null >"$tests_log" 2>&1
tests_status=$?
tests_summary="$(grep -E '^\[  (PASSED|FAILED|SKIPPED) +\]' "$tests_log" | grep -v -E '\] [A-Za-z0-9_/.]+\.' | tr '\n' ' ')"
if [ "$tests_status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$tests_log"; then
  pass "grid2asc_tests.exe: ${tests_summary:-passed}"
else
  fail "grid2asc_tests.exe (exit status $tests_status): $tests_summary" \
    "$(grep -E '^\[  FAILED  \]|Failure|error' "$tests_log" | head -n 40)"
fi

# ---------------------------------------------------------------------------
section "end to end: grid2asc.exe under Wine against the Linux build"

# The program alone in a folder: no DLL, no other file beside it.
mkdir -p "$scratch/bin"
cp "$windows_build/grid2asc.exe" "$scratch/bin/grid2asc.exe"
windows_exe="$scratch/bin/grid2asc.exe"
windows_exe_path="$(wine winepath -w "$windows_exe" 2>/dev/null | tr -d '\r')"

sample_grid() { "$gridgen" --out KOLBANDE.94 --description "$root/sample/KOLBANDE.grid" >/dev/null; }
# Values of every kind, NaN, infinities and subnormals included, in full rows.
random_grid() {
  "$gridgen" --out KOLBANDE.94 --ident "KOLBANDE.94 every bit pattern" --label RANDOM \
    --col_count 461 --row_count 40 --third_count 1 --pattern random_bits --seed 94 >/dev/null
}
named_grid() { "$gridgen" --out "my grid.94" --description "$root/sample/KOLBANDE.grid" >/dev/null; }
no_setup() { :; }
existing_output() {
  sample_grid
  printf 'already here\r\n' >KOLBASCE.94
}
directory_as_name() { mkdir KOLBANDE.94; }
empty_input() { : >KOLBANDE.94; }
wide_grid() {
  "$gridgen" --out KOLBANDE.94 --ident "KOLBANDE.94 too wide" --col_count 462 --row_count 1 \
    --third_count 1 --pattern constant --base 1 >/dev/null
}

# A first line of exactly 132 bytes fills the console buffer on its own, so
# that the file-name prompt's reply read gets the line after it.
long_blank_line="$(printf '%131s' '')"

# Runs one program in `dir` with standard input from `stdin_file` and
# standard output and error into `prefix`.out/.err, its exit status into
# `prefix`.status. `how` is file (files both ways) or pipe (pipes both ways).
run_program() {
  local how="$1" dir="$2" stdin_file="$3" prefix="$4"
  shift 4
  (
    cd "$dir" || exit 99
    if [ "$how" = pipe ]; then
      cat "$stdin_file" | timeout 120 "$@" 2>"$prefix.err" | cat >"$prefix.out"
      statuses=("${PIPESTATUS[@]}")
      echo "${statuses[1]}" >"$prefix.status"
    elif [ "$how" = full ]; then
      timeout 120 "$@" <"$stdin_file" >/dev/full 2>"$prefix.err"
      echo $? >"$prefix.status"
      : >"$prefix.out"
    else
      timeout 120 "$@" <"$stdin_file" >"$prefix.out" 2>"$prefix.err"
      echo $? >"$prefix.status"
    fi
  )
}

# One case: the same folder (made by `setup`) and the same standard input for
# both builds; everything they leave must be the same bytes.
#   name how setup stdin_text expected_status expected_error [arguments...]
# expected_error is a text the report must hold, or "" for no report.
# With how=cmd the Windows program is started by cmd.exe from a batch file
# whose command line is given in WINDOWS_COMMAND_LINE (program name excluded),
# standard input and output on files; the Linux build gets the arguments.
# WINDOWS_PROGRAM, when set, is how that command line spells the program.
compare_case() {
  local name="$1" how="$2" setup="$3" stdin_text="$4" expected_status="$5" expected_error="$6"
  shift 6
  local case_dir="$scratch/cases/$name"
  mkdir -p "$case_dir/linux" "$case_dir/windows"
  printf '%b' "$stdin_text" >"$case_dir/stdin.txt"
  (cd "$case_dir/linux" && "$setup") && (cd "$case_dir/windows" && "$setup") ||
    { fail "$name: setting up the folder failed"; return; }

  if [ "$how" = cmd ]; then
    run_program file "$case_dir/linux" "$case_dir/stdin.txt" "$case_dir/linux" "$linux_exe" "$@"
    # The program's name unquoted where it can be: the other form of the
    # program name that the command line may begin with.
    local program="$windows_exe_path"
    case "$program" in *" "*) program="\"$program\"" ;; esac
    program="${WINDOWS_PROGRAM:-$program}"
    printf '@echo off\r\n%s %s <..\\stdin.txt >..\\windows.out 2>..\\windows.err\r\nexit /b %%ERRORLEVEL%%\r\n' \
      "$program" "$WINDOWS_COMMAND_LINE" >"$case_dir/run.bat"
    (cd "$case_dir/windows" && timeout 120 wine cmd /c '..\run.bat' </dev/null >/dev/null 2>&1
      echo $? >"$case_dir/windows.status")
  else
    run_program "$how" "$case_dir/linux" "$case_dir/stdin.txt" "$case_dir/linux" "$linux_exe" "$@"
    run_program "$how" "$case_dir/windows" "$case_dir/stdin.txt" "$case_dir/windows" wine "$windows_exe" "$@"
  fi

  local problems=""
  local linux_status windows_status
  linux_status="$(cat "$case_dir/linux.status")"
  windows_status="$(cat "$case_dir/windows.status")"
  [ "$windows_status" = "$linux_status" ] ||
    problems+="exit status: Windows $windows_status, Linux $linux_status"$'\n'
  [ "$linux_status" = "$expected_status" ] ||
    problems+="exit status $linux_status, expected $expected_status"$'\n'
  cmp -s "$case_dir/linux.out" "$case_dir/windows.out" ||
    problems+="standard output differs: $(cmp "$case_dir/linux.out" "$case_dir/windows.out" 2>&1 | head -n 1)"$'\n'
  cmp -s "$case_dir/linux.err" "$case_dir/windows.err" ||
    problems+="standard error differs: Linux [$(od -An -c "$case_dir/linux.err" | tr -s ' ' | tr -d '\n')], Windows [$(od -An -c "$case_dir/windows.err" | tr -s ' ' | tr -d '\n')]"$'\n'
  if [ -n "$expected_error" ]; then
    grep -qF -- "$expected_error" "$case_dir/linux.err" ||
      problems+="the report lacks \"$expected_error\": $(tr '\r\n' '  ' <"$case_dir/linux.err")"$'\n'
  else
    [ ! -s "$case_dir/linux.err" ] || problems+="unexpected report: $(tr '\r\n' '  ' <"$case_dir/linux.err")"$'\n'
  fi
  local tree_diff
  tree_diff="$(diff -r "$case_dir/linux" "$case_dir/windows" 2>&1)" ||
    problems+="the folders differ afterwards: $tree_diff"$'\n'

  if [ -z "$problems" ]; then
    local summary="exit $linux_status"
    [ -n "$expected_error" ] && summary+=", $expected_error"
    pass "$name ($summary; $(wc -c <"$case_dir/linux.out") bytes of output, folders identical)"
  else
    fail "$name" "$problems"
  fi
}

# Normal conversions: the ASCII grid file and the console stream, byte for byte.
compare_case convert-sample-files file sample_grid 'KOLBANDE.94\n' 0 ""
compare_case convert-sample-pipes pipe sample_grid 'KOLBANDE.94\r\n' 0 ""
compare_case convert-every-value-files file random_grid 'KOLBANDE.94\n' 0 ""
compare_case convert-every-value-pipes pipe random_grid 'KOLBANDE.94\n' 0 ""

# The failures of the error reports.
compare_case input-missing file no_setup 'KOLBANDE.94\n' 1 "F6416: OPEN(KOLBANDE.94)"
compare_case input-missing-pipes pipe no_setup 'KOLBANDE.94\n' 1 "F6416: OPEN(KOLBANDE.94)"
compare_case directory-missing file sample_grid 'nodir/KOLBANDE.94\n' 1 "F6416: OPEN(nodir/KOLBANDE.94)"
compare_case output-already-there file existing_output 'KOLBANDE.94\n' 1 "F6415: OPEN(KOLBASCE.94)"
compare_case directory-as-name file directory_as_name 'KOLBANDE.94\n' 1 "F6414: OPEN(KOLBANDE.94)"
compare_case empty-input file empty_input 'KOLBANDE.94\n' 1 "F6501: READ(KOLBANDE.94)"
compare_case col-count-462 file wide_grid 'KOLBANDE.94\n' 1 "F6508: READ(KOLBANDE.94)"
compare_case stdin-empty-file file sample_grid '' 1 "F6501: READ(CON)"
compare_case stdin-empty-pipe pipe sample_grid '' 1 "F6501: READ(CON)"
compare_case stdout-device-full full sample_grid 'KOLBANDE.94\n' 1 "F6422: WRITE(CON)"

# The command line: a blank typed name takes the argument, which reaches the
# blank-name fallback as one name, blanks and all.
compare_case argument-with-blanks file named_grid '\n' 0 "" "my grid.94"
# A blank argument is taken and found blank: the prompt asks, the next line
# answers it.
compare_case argument-blank-then-prompt file sample_grid "${long_blank_line}\\nKOLBANDE.94\\r\\n" 0 "" "   "
# Real command lines typed at cmd.exe, split by the program itself.
WINDOWS_COMMAND_LINE='"my grid.94"' \
  compare_case cmd-quoted-argument cmd named_grid '\n' 0 "" "my grid.94"
WINDOWS_COMMAND_LINE='my" "grid.94' \
  compare_case cmd-quotes-inside-argument cmd named_grid '\n' 0 "" "my grid.94"
WINDOWS_COMMAND_LINE='   ""   "my grid.94"' \
  compare_case cmd-empty-argument-then-prompt cmd sample_grid "${long_blank_line}\\nKOLBANDE.94\\r\\n" 0 "" "" "my grid.94"

# ---------------------------------------------------------------------------
section "Windows names: reserved names are files, a quoted program folder"

# Files whose names Windows itself takes for devices (NUL.A.B, sub\NUL.txt,
# COM2.94, LPT2.dat, CON.x.y, CONIN$) are read as the files they are, as on
# Linux; only the device names of the open rules reach a device (NUL.ASC,
# the output name of NUL.A.B, is one: the null device on both systems).
reserved_name_grid() { "$gridgen" --out "$1" --description "$root/sample/KOLBANDE.grid" >/dev/null; }
nul_two_extensions() { reserved_name_grid NUL.A.B; }
nul_in_folder() { mkdir -p sub && reserved_name_grid sub/NUL.txt; }
com2_grid() { reserved_name_grid COM2.94; }
lpt2_grid() { reserved_name_grid LPT2.dat; }
con_two_extensions() { reserved_name_grid CON.x.y; }
console_input_grid() { reserved_name_grid 'CONIN$'; }
compare_case reserved-nul-two-extensions file nul_two_extensions 'NUL.A.B\n' 0 ""
compare_case reserved-nul-in-folder file nul_in_folder 'sub/NUL.txt\n' 0 ""
# The same name spelled the Windows way: the same conversion, the ident and
# the echo holding the name as typed.
dir="$scratch/cases/reserved-nul-in-folder-backslash"
mkdir -p "$dir/windows"
(cd "$dir/windows" && nul_in_folder)
printf 'sub\\NUL.txt\r\n' >"$dir/stdin.txt"
run_program file "$dir/windows" "$dir/stdin.txt" "$dir/windows" wine "$windows_exe"
reference="$scratch/cases/reserved-nul-in-folder/linux/sub/ASC.txt"
output="$dir/windows/sub/ASC.txt"
if [ "$(cat "$dir/windows.status")" = 0 ] && [ ! -s "$dir/windows.err" ] && [ -f "$output" ] &&
  [ "$(head -c 11 "$output")" = 'sub\ASC.txt' ] && cmp -s <(tail -c +12 "$output") <(tail -c +12 "$reference") &&
  grep -qF 'Opened ASCII (output) file - sub\ASC.txt' "$dir/windows.out"; then
  pass "reserved-nul-in-folder-backslash (sub\\NUL.txt read as the file, sub\\ASC.txt as on Linux but for its name)"
else
  fail "reserved-nul-in-folder-backslash" "exit $(cat "$dir/windows.status"): $(tr '\r\n' '  ' <"$dir/windows.err"); $(head -c 11 "$output" 2>&1)"
fi
compare_case reserved-com2 file com2_grid 'COM2.94\n' 0 ""
compare_case reserved-lpt2 pipe lpt2_grid 'LPT2.dat\n' 0 ""
compare_case reserved-con-two-extensions file con_two_extensions 'CON.x.y\n' 0 ""
compare_case reserved-console-input file console_input_grid 'CONIN$\n' 0 ""

# The program in a folder with a blank in its name, the command line quoting
# only the folder: the C runtime's rule takes all of it as the program name.
mkdir -p "$scratch/my tools"
cp "$windows_exe" "$scratch/my tools/grid2asc.exe"
quoted_folder="$(wine winepath -w "$scratch/my tools" 2>/dev/null | tr -d '\r')"
WINDOWS_PROGRAM="\"$quoted_folder\"\\grid2asc.exe" WINDOWS_COMMAND_LINE='KOLBANDE.94' \
  compare_case cmd-quoted-program-folder cmd sample_grid '\n' 0 "" KOLBANDE.94

# ---------------------------------------------------------------------------
section "Windows console: a pseudo-terminal under wine cmd"

# Runs $1/run.bat with `wine cmd` on a pseudo-terminal in the folder $1,
# types the lines of $3 (each ended by CR, as a keyboard does) once $2 has
# appeared on the console, and leaves the console's bytes in $1/console.log
# and the exit status of cmd in $1/console.status.
console_session() {
  local dir="$1" ready="$2" keys="$3"
  rm -f "$dir/keys" "$dir/console.status"
  mkfifo "$dir/keys"
  (cd "$dir" && timeout 120 script -qfec "wine cmd /c run.bat" /dev/null <"$dir/keys" >"$dir/console.log" 2>&1
    echo $? >"$dir/console.status") &
  local session=$!
  exec 7>"$dir/keys"
  local waited=0
  until grep -qF -- "$ready" "$dir/console.log" 2>/dev/null || [ -f "$dir/console.status" ] || [ "$waited" -ge 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  local line
  while IFS= read -r line; do
    # In a subshell of its own: should the session be gone, the write's
    # SIGPIPE ends that subshell, not this script.
    (printf '%s\r' "$line" >&7) 2>/dev/null
    sleep 0.5
  done < <(printf '%b' "$keys")
  waited=0
  until [ -f "$dir/console.status" ] || [ "$waited" -ge 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  exec 7>&-
  wait "$session" 2>/dev/null
  [ -f "$dir/console.status" ] || echo 124 >"$dir/console.status"
}

if ! command -v script >/dev/null 2>&1; then
  fail "console cases: no script command (util-linux) to make a pseudo-terminal"
else
  # Größe.94 typed at a console whose input code page (850) is not the ANSI
  # code page: the bytes are read as code page 850 and open that file.
  dir="$scratch/console/non-ascii"
  mkdir -p "$dir"
  (cd "$dir" && reserved_name_grid 'Größe.94')
  printf '@chcp 850 >NUL\r\n@"%s"\r\n' "$windows_exe_path" >"$dir/run.bat"
  console_session "$dir" "[options:" 'Größe.94\n'
  problems=""
  [ "$(cat "$dir/console.status")" = 0 ] || problems+="exit status $(cat "$dir/console.status")"$'\n'
  [ -f "$dir/GrößASC4" ] || problems+="no output file GrößASC4: $(ls "$dir" | tr '\n' ' ')"$'\n'
  # The ident holds the typed bytes: ö and ß in code page 850.
  [ "$(head -c 8 "$dir/GrößASC4" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "477294e141534334" ] ||
    problems+="the ident does not begin with the typed bytes 47 72 94 e1 41 53 43 34"$'\n'
  grep -qF "Opened ASCII (output) file - GrößASC4" "$dir/console.log" ||
    problems+="the console does not show the output name: $(tr -d '\033' <"$dir/console.log" | tr '\r\n' '  ' | cut -c 1-400)"$'\n'
  if [ -z "$problems" ]; then
    pass "console-non-ascii-name (Größe.94 typed in code page 850 opens Größe.94 and makes GrößASC4)"
  else
    fail "console-non-ascii-name" "$problems"
  fi
fi

if command -v script >/dev/null 2>&1; then
  # A line of 140 characters at the prompt ends the run with F6407, and a
  # reply of 95 characters at the file-name prompt gives its first 79; the
  # rest of either line is read and dropped, so that cmd's next read of the
  # console (set /p) gets the next line typed, not the rest of the long one.
  overlong_name="$(printf 'K%.0s' $(seq 132))echo ran"
  overlong_reply="KOLBANDE.94$(printf ' %.0s' $(seq 70))echo ran fine"
  for case in "overlong-line|F6407.*READ|$overlong_name\\n" "overlong-reply|Normal end|\\n$overlong_reply\\n"; do
    IFS='|' read -r name shown typed <<<"$case"
    dir="$scratch/console/$name"
    mkdir -p "$dir"
    (cd "$dir" && reserved_name_grid KOLBANDE.94)
    printf '@"%s"\r\n@set /p next=\r\n@echo next read:[%%next%%]\r\n' "$windows_exe_path" >"$dir/run.bat"
    console_session "$dir" "[options:" "${typed}echo next line\\n"
    problems=""
    # Wine's console draws with escape sequences between the words.
    grep -q "$shown" <(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$dir/console.log") || problems+="no '$shown' on the console"$'\n'
    grep -qF "next read:[echo next line]" "$dir/console.log" ||
      problems+="cmd did not read the next line: $(tr -d '\033' <"$dir/console.log" | tr '\r\n' '  ' | tail -c 300)"$'\n'
    if [ -z "$problems" ]; then
      pass "console-$name (cmd reads the next typed line, not the rest of the long one)"
    else
      fail "console-$name" "$problems"
    fi
  done
fi

# ---------------------------------------------------------------------------
section "grid2asc-batch.exe under Wine against the Linux build"

# Each case runs grid2asc-batch on the same folder tree twice: the Linux
# build with POSIX paths, grid2asc-batch.exe with Windows paths (drive letter,
# backslashes). In an argument, "@/" stands for the case's folder given as
# an absolute path, and "./" for a path relative to it, from where the
# program runs; "/" after either becomes "\" for Windows.
#   batch_case name setup expected_status expected_error argument...
# expected_error is a text both reports must hold (with the same stand-ins),
# or "" for none besides the summary; both trees must end up identical and,
# when the status is 2, as the setup left them.
batch_setup_folders() {
  mkdir -p "My Grids/north" "My Grids/south" "out dir"
  "$gridgen" --out "My Grids/north/KOLBANDE.94" --description "$root/sample/KOLBANDE.grid" >/dev/null
  "$gridgen" --out "My Grids/south/my grid.94" --ident "my grid.94" --col_count 461 --row_count 7 \
    --pattern random_bits --seed 12 >/dev/null
}
batch_setup_eight() {
  mkdir -p tiles
  local i
  for i in 1 2 3 4 5 6 7 8; do
    "$gridgen" --out "tiles/t $i.grd" --ident "t $i" --col_count 100 --row_count $((10 * i)) \
      --pattern random_bits --seed "$i" >/dev/null
  done
}
batch_setup_collide() {
  mkdir -p tiles
  "$gridgen" --out tiles/tile1.grd --col_count 5 --row_count 2 >/dev/null
  "$gridgen" --out tiles/tile2.grd --col_count 5 --row_count 2 >/dev/null
}
batch_setup_failing() {
  batch_setup_folders
  "$gridgen" --out "My Grids/cut.grd" --col_count 100 --row_count 20 --rows_present 5 >/dev/null
}
batch_setup_existing() {
  batch_setup_folders
  printf 'already here\r\n' >"My Grids/north/KOLBASCE.94"
}

# The argument $2 for the system $1 (linux or windows) in the folder $3.
batch_argument() {
  local system="$1" argument="$2" folder="$3" rest
  case "$argument" in
    @/*) rest="${argument#@/}"
      if [ "$system" = linux ]; then printf '%s' "$folder/$rest"
      else printf '%s\\%s' "$(wine winepath -w "$folder" 2>/dev/null | tr -d '\r')" "${rest//\//\\}"; fi ;;
    ./*) rest="${argument#./}"
      if [ "$system" = linux ]; then printf '%s' "$rest"; else printf '%s' "${rest//\//\\}"; fi ;;
    *) printf '%s' "$argument" ;;
  esac
}

batch_case() {
  local name="$1" setup="$2" expected_status="$3" expected_error="$4"
  shift 4
  local case_dir="$scratch/batch-cases/$name" system problems=""
  for system in linux windows; do
    mkdir -p "$case_dir/$system"
    (cd "$case_dir/$system" && "$setup") || { fail "batch $name: setting up the folder failed"; return; }
  done
  local before
  before="$(cd "$case_dir/linux" && find . | sort)"
  for system in linux windows; do
    local arguments=() argument
    for argument in "$@"; do arguments+=("$(batch_argument "$system" "$argument" "$case_dir/$system")"); done
    if [ "$system" = linux ]; then
      (cd "$case_dir/linux" && timeout 120 "$linux_batch" "${arguments[@]}" </dev/null >"$case_dir/linux.out" \
        2>"$case_dir/linux.err"; echo $? >"$case_dir/linux.status")
    else
      (cd "$case_dir/windows" && timeout 120 wine "$windows_batch" "${arguments[@]}" </dev/null \
        >"$case_dir/windows.out" 2>"$case_dir/windows.err"; echo $? >"$case_dir/windows.status")
    fi
    local status
    status="$(cat "$case_dir/$system.status")"
    [ "$status" = "$expected_status" ] ||
      problems+="$system: exit status $status, expected $expected_status: $(tr '\r\n' '  ' <"$case_dir/$system.err")"$'\n'
    if [ -n "$expected_error" ]; then
      local wanted
      wanted="${expected_error%%@/*}"
      if [ "$wanted" != "$expected_error" ]; then
        wanted+="$(batch_argument "$system" "@/${expected_error#*@/}" "$case_dir/$system")"
      fi
      grep -qF -- "$wanted" "$case_dir/$system.err" ||
        problems+="$system: the report lacks \"$wanted\": $(tr '\r\n' '  ' <"$case_dir/$system.err")"$'\n'
    fi
  done
  local tree_diff
  tree_diff="$(diff -r "$case_dir/linux" "$case_dir/windows" 2>&1)" ||
    problems+="the folders differ afterwards: $tree_diff"$'\n'
  if [ "$expected_status" = 2 ]; then
    [ "$(cd "$case_dir/windows" && find . | sort)" = "$before" ] || problems+="a usage error wrote files"$'\n'
  fi
  if [ -z "$problems" ]; then
    pass "batch $name (exit $expected_status; folders identical)"
  else
    fail "batch $name" "$problems"
  fi
}

# The Linux build's grid2asc-batch is the reference.
if ! cmake --build "$linux_build" --target grid2asc-batch >"$linux_build/reference-batch-build.log" 2>&1; then
  fail "batch: the Linux reference build of grid2asc-batch failed" "$(tail -n 20 "$linux_build/reference-batch-build.log")"
elif [ ! -f "$windows_build/grid2asc-batch.exe" ]; then
  fail "batch: the Windows build made no grid2asc-batch.exe"
else
  linux_batch="$linux_build/grid2asc-batch"
  cp "$windows_build/grid2asc-batch.exe" "$scratch/bin/grid2asc-batch.exe"
  windows_batch="$scratch/bin/grid2asc-batch.exe"

  batch_case beside-inputs batch_setup_folders 0 "" -q "@/My Grids/north/KOLBANDE.94" "@/My Grids/south/my grid.94"
  batch_case relative-backslash-paths batch_setup_folders 0 "" -q "./My Grids/north/KOLBANDE.94" \
    "./My Grids/south/my grid.94"
  batch_case output-dir-and-suffix batch_setup_folders 0 "" -q -o "@/out dir" --suffix .asc \
    "@/My Grids/north/KOLBANDE.94" "./My Grids/south/my grid.94"
  batch_case output-file batch_setup_folders 0 "" -q --output "@/out dir/the result.txt" "@/My Grids/south/my grid.94"
  batch_case eight-files-four-at-once batch_setup_eight 0 "" -q -j 4 ./tiles/"t 1.grd" ./tiles/"t 2.grd" \
    ./tiles/"t 3.grd" ./tiles/"t 4.grd" ./tiles/"t 5.grd" ./tiles/"t 6.grd" ./tiles/"t 7.grd" ./tiles/"t 8.grd"
  batch_case collision-writes-nothing batch_setup_collide 2 "would all write" "@/tiles/tile1.grd" "@/tiles/tile2.grd"
  # Windows takes names that differ in letter case for one file: an output
  # named so is the input.
  dir="$scratch/batch-cases/letter-case"
  mkdir -p "$dir" && (cd "$dir" && batch_setup_collide)
  (cd "$dir" && timeout 120 wine "$windows_batch" --output 'tiles\TILE1.GRD' 'tiles\tile1.grd' </dev/null \
    >/dev/null 2>"$dir/err"; echo $? >"$dir/status")
  if [ "$(cat "$dir/status")" = 2 ] && grep -qF "would be the input" "$dir/err" && [ "$(ls "$dir/tiles")" = "$(printf 'tile1.grd\ntile2.grd')" ]; then
    pass "batch same-file-by-letter-case (exit 2, nothing written)"
  else
    fail "batch same-file-by-letter-case" "exit $(cat "$dir/status"): $(tr '\r\n' '  ' <"$dir/err"); $(ls "$dir/tiles" | tr '\n' ' ')"
  fi
  batch_case failing-input-leaves-nothing batch_setup_failing 1 "F6501: READ(@/My Grids/cut.grd)" -q \
    "@/My Grids/cut.grd" "@/My Grids/north/KOLBANDE.94"
  batch_case failing-input-kept-partial batch_setup_failing 1 "F6501: READ(@/My Grids/cut.grd)" -q --keep-partial \
    "@/My Grids/cut.grd"
  batch_case existing-output-kept batch_setup_existing 1 "F6415: OPEN(@/My Grids/north/KOLBASCE.94)" -q \
    "@/My Grids/north/KOLBANDE.94"
  batch_case existing-output-forced batch_setup_existing 0 "" -q --force "@/My Grids/north/KOLBANDE.94"

  # Names the system takes for devices, but grid2asc for files: every step
  # of the batch, from its plan to putting the output in place, takes them
  # as files too.
  batch_setup_device_like() {
    mkdir -p "My Grids"
    local name
    for name in COM2.94 LPT2.dat 'CONOUT$' KOLBANDE.94; do reserved_name_grid "My Grids/$name"; done
  }
  batch_case device-like-inputs batch_setup_device_like 0 "" -q "./My Grids/COM2.94" "./My Grids/LPT2.dat" \
    "./My Grids/CONOUT\$"
  batch_case device-like-suffix batch_setup_device_like 0 "" -q --suffix .asc "@/My Grids/COM2.94"
  batch_setup_one_grid() {
    mkdir -p "My Grids"
    reserved_name_grid "My Grids/KOLBANDE.94"
  }
  for device_output in LPT3.x COM2.txt 'CONOUT$' 'NUL .x'; do
    batch_case "device-like-output-${device_output//[^A-Za-z0-9]/_}" batch_setup_one_grid 0 "" -q \
      --output "./My Grids/$device_output" "./My Grids/KOLBANDE.94"
  done
  batch_case device-like-output-folder batch_setup_device_like 0 "" -q -o "./COM2" --suffix .asc \
    "./My Grids/KOLBANDE.94" "./My Grids/LPT2.dat"

  # Paths of 300 characters and more, given whole and relative, and an
  # output folder as deep.
  long_folder="$(printf 'd%.0s' $(seq 100))/$(printf 'e%.0s' $(seq 100))/$(printf 'f%.0s' $(seq 100))"
  batch_setup_long_path() {
    mkdir -p "$long_folder"
    reserved_name_grid "$long_folder/KOLBANDE.94"
  }
  batch_case long-path-absolute batch_setup_long_path 0 "" -q "@/$long_folder/KOLBANDE.94"
  batch_case long-path-relative batch_setup_long_path 0 "" -q "./$long_folder/KOLBANDE.94"
  batch_case long-path-output-folder batch_setup_long_path 0 "" -q -o "@/$long_folder/out" --suffix .asc \
    "./$long_folder/KOLBANDE.94"
fi

# ---------------------------------------------------------------------------
section "grid2asc-batch.exe beside grid2asc.exe on the same names"

# One grid under a name, converted twice under Wine, each time in a folder
# tree of its own: by grid2asc.exe, run in the grid's folder with the name
# typed (its bytes in the ANSI code page, Windows-1252 here, as from a file),
# and by grid2asc-batch.exe, run from the top of the tree with the grid's
# path. The batch must write the very file grid2asc.exe writes, under the
# same name, byte for byte, into the output folder asked for (beside the
# grid without one), and nothing else.
#   beside_case title folder file expected_output out_folder [batch option...]
# folder and out_folder are relative to the top, "" for the top itself; an
# out_folder of "" is the grid's folder.
beside_case() {
  local title="$1" folder="$2" file="$3" expected="$4" out="${5:-$2}"
  shift 5
  local dir="$scratch/beside/$title" problems="" side
  for side in typed batch; do
    mkdir -p "$dir/$side/$folder"
    "$gridgen" --out "$dir/$side/$folder/$file" --description "$root/sample/KOLBANDE.grid" >/dev/null ||
      { fail "beside $title: making the grid failed"; return; }
  done
  printf '%s\r\n' "$file" | iconv -f UTF-8 -t CP1252 >"$dir/typed.txt" ||
    { fail "beside $title: $file has no Windows-1252 form"; return; }
  (cd "$dir/typed/$folder" && timeout 120 wine "$windows_exe" <"$dir/typed.txt" >"$dir/typed.out" \
    2>"$dir/typed.err"; echo $? >"$dir/typed.status")
  local path="${folder:+$folder/}$file"
  (cd "$dir/batch" && timeout 120 wine "$windows_batch" -q "$@" "${path//\//\\}" </dev/null >"$dir/batch.out" \
    2>"$dir/batch.err"; echo $? >"$dir/batch.status")
  [ "$(cat "$dir/typed.status")" = 0 ] ||
    problems+="grid2asc.exe: exit status $(cat "$dir/typed.status"): $(tr '\r\n' '  ' <"$dir/typed.err")"$'\n'
  [ "$(cat "$dir/batch.status")" = 0 ] ||
    problems+="grid2asc-batch.exe: exit status $(cat "$dir/batch.status"): $(tr '\r\n' '  ' <"$dir/batch.err")"$'\n'
  local typed_output="$dir/typed/${folder:+$folder/}$expected"
  local batch_output="$dir/batch/${out:+$out/}$expected"
  [ -f "$typed_output" ] || problems+="grid2asc.exe wrote no $expected: $(cd "$dir/typed" && find . -type f | tr '\n' ' ')"$'\n'
  cmp -s "$typed_output" "$batch_output" ||
    problems+="the batch's ${out:+$out/}$expected is not grid2asc.exe's: $(cmp "$typed_output" "$batch_output" 2>&1 | head -n 1)"$'\n'
  local written
  written="$(cd "$dir/batch" && find . -type f ! -path "./$path" | sort)"
  [ "$written" = "./${out:+$out/}$expected" ] || problems+="the batch wrote: $(printf '%s' "$written" | tr '\n' ' ')"$'\n'
  if [ -z "$problems" ]; then
    pass "beside $title ($path gives ${out:+$out/}$expected, byte for byte)"
  else
    fail "beside $title" "$problems"
  fi
}

# A name that grid2asc.exe cannot be given: the batch refuses it, naming
# why, writes nothing and converts no look-alike; grid2asc.exe, typed the
# name's UTF-8 bytes, finds no such file.
#   refused_case title file [batch option...]
refused_case() {
  local title="$1" file="$2"
  shift 2
  local dir="$scratch/refused/$title" problems=""
  mkdir -p "$dir"
  (cd "$dir" && reserved_name_grid "$file" && reserved_name_grid Omega.94 && reserved_name_grid Nihon.94) ||
    { fail "refused $title: making the grids failed"; return; }
  local before
  before="$(cd "$dir" && find . | sort)"
  (cd "$dir" && timeout 120 wine "$windows_batch" -q "$@" "$file" </dev/null >"$dir/../$title.out" \
    2>"$dir/../$title.err"; echo $? >"$dir/../$title.status")
  [ "$(cat "$dir/../$title.status")" = 2 ] || problems+="exit status $(cat "$dir/../$title.status"), expected 2"$'\n'
  # Standard error is a file: the message is in the ANSI code page (no
  # console here), the name's characters it lacks each a "?".
  local shown
  shown="$(python3 -c 'import sys; print(sys.argv[1].encode("cp1252", "replace").decode("cp1252"), end="")' "$file")"
  grep -qF "$shown: grid2asc cannot convert a file of this name: its name holds a character that grid2asc's console cannot carry" \
    "$dir/../$title.err" || problems+="the report: $(tr '\r\n' '  ' <"$dir/../$title.err")"$'\n'
  [ "$(cd "$dir" && find . | sort)" = "$before" ] || problems+="files were written: $(cd "$dir" && find . | tr '\n' ' ')"$'\n'
  printf '%s\r\n' "$file" >"$dir/../$title.typed"
  (cd "$dir" && timeout 120 wine "$windows_exe" <"$dir/../$title.typed" >/dev/null 2>"$dir/../$title.typed-err"
    echo $? >"$dir/../$title.typed-status")
  [ "$(cat "$dir/../$title.typed-status")" = 1 ] && grep -q "F6416" "$dir/../$title.typed-err" ||
    problems+="grid2asc.exe: exit status $(cat "$dir/../$title.typed-status"): $(tr '\r\n' '  ' <"$dir/../$title.typed-err")"$'\n'
  [ "$(cd "$dir" && find . | sort)" = "$before" ] || problems+="grid2asc.exe wrote files"$'\n'
  if [ -z "$problems" ]; then
    pass "refused $title ($file: exit 2, nothing written, no look-alike converted)"
  else
    fail "refused $title" "$problems"
  fi
}

if [ -n "${windows_batch:-}" ]; then
  if [ "$(printf '\xc4' | iconv -f CP1252 -t UTF-8 2>/dev/null)" != "Ä" ]; then
    fail "beside: iconv has no Windows-1252 here"
  else
    beside_case umlaut "" 'Ärger.94' 'ÄrgeASC4' ""
    beside_case euro "" '€uro.94' '€uroASC' ""
    beside_case folders-with-blanks 'My Grids/Übung' 'my grid.94' 'my gASC.94' ""
    beside_case non-ascii-in-folders 'My Grids/Übung' 'Ärger.94' 'ÄrgeASC4' ""
    beside_case diaeresis-and-tilde "" 'naïve ñ.94' 'naïvASC.94' ""
    beside_case device-com2 "" 'COM2.94' 'COM2ASC' ""
    beside_case device-lpt2 "" 'LPT2.dat' 'LPT2ASCt' ""
    beside_case device-conout "" 'CONOUT$' 'CONOASC' ""
    beside_case device-com-superscript-one "" 'COM¹.94' 'COM¹ASC' ""
    beside_case device-nul-blank "" 'NUL .94' 'NUL ASC' ""
    beside_case output-folder-non-ascii 'My Grids/Übung' 'Ärger.94' 'ÄrgeASC4' 'Ausgabe Ω 日本' -o 'Ausgabe Ω 日本'
    beside_case output-folder-device-like "" '€uro.94' '€uroASC' 'COM2/NUL .x' -o 'COM2\NUL .x'
    refused_case omega-beside-omega 'Ωmega.94'
    refused_case omega-with-suffix 'Ωmega.94' --suffix .asc
    refused_case japanese '日本語.94'
  fi
fi

# ---------------------------------------------------------------------------
section "grid2asc-batch.exe as a Windows user meets it: messages, lists, wildcards, VRTs, names"

# Runs grid2asc-batch.exe under Wine in the folder $1 with the arguments
# after it, standard input from /dev/null; leaves $1/../NAME.out, .err and
# .status, NAME being the folder's own name.
win_batch() {
  local dir="$1"
  shift
  (cd "$dir" && timeout 120 wine "$windows_batch" "$@" </dev/null >"$dir.out" 2>"$dir.err"; echo $? >"$dir.status")
}
# The text of $1 in the code page $2, for a batch file that cmd.exe reads
# in the console's code page.
in_code_page() { printf '%s' "$1" | iconv -f UTF-8 -t "CP$2"; }
# The console's bytes with Wine's escape sequences taken out.
console_text() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1/console.log" | tr -d '\r'; }

if [ -n "${windows_batch:-}" ] && command -v script >/dev/null 2>&1; then
  windows_batch_path="$(wine winepath -w "$windows_batch" 2>/dev/null | tr -d '\r')"

  # Messages at a console show every name as it is, whatever its code page
  # (the console's wide-character output); redirected, they are the bytes
  # of the console's code page, as cmd.exe's own; --report stays UTF-8.
  for cp in 437 850; do
    dir="$scratch/windows-user/messages-$cp"
    mkdir -p "$dir"
    (cd "$dir" && reserved_name_grid 'Ärger.94' && printf 'already here\r\n' >'ÄrgeASC4')
    {
      printf '@chcp %s >NUL\r\n' "$cp"
      in_code_page "@\"$windows_batch_path\" Ärger.94"$'\r\n' "$cp"
      in_code_page "@\"$windows_batch_path\" --report report.json Ärger.94 2>err.txt"$'\r\n' "$cp"
    } >"$dir/run.bat"
    console_session "$dir" "" ''
    problems=""
    console_text "$dir" | grep -qF "Ärger.94: run-time error F6415: OPEN(ÄrgeASC4)" ||
      problems+="the console does not show the names as they are: $(console_text "$dir" | tr '\n' ' ' | cut -c 1-300)"$'\n'
    expected="$(printf 'Ärger.94: run-time error F6415: OPEN(ÄrgeASC4)' | iconv -f UTF-8 -t "CP$cp")"
    grep -qF -- "$expected" "$dir/err.txt" 2>/dev/null ||
      problems+="redirected, the message is not in code page $cp: $(od -An -c "$dir/err.txt" 2>&1 | head -n 2 | tr -s ' ')"$'\n'
    grep -qF '"input":"Ärger.94"' "$dir/report.json" 2>/dev/null ||
      problems+="the report does not hold the name as UTF-8: $(head -c 300 "$dir/report.json" 2>&1)"$'\n'
    if [ -z "$problems" ]; then
      pass "windows-user messages at code page $cp (console: the names as they are; redirected: code page $cp; report: UTF-8)"
    else
      fail "windows-user messages at code page $cp" "$problems"
    fi
  done

  # Lists in the encodings Windows makes: UTF-8 with and without its mark,
  # UTF-16 with its mark both ways round; each names the same two files,
  # converted to the same bytes (those of grid2asc.exe: the beside cases).
  batch_setup_lists() {
    mkdir -p "Ölfelder"
    reserved_name_grid "Ölfelder/Ärger.94"
    reserved_name_grid "Ölfelder/KOLBANDE.94"
    local names=$'Ölfelder/Ärger.94\r\nÖlfelder/KOLBANDE.94\r\n'
    printf '%s' "$names" >utf8.lst
    { printf '\xef\xbb\xbf'; printf '%s' "$names"; } >utf8-mark.lst
    { printf '\xff\xfe'; printf '%s' "$names" | iconv -f UTF-8 -t UTF-16LE; } >utf16le.lst
    { printf '\xfe\xff'; printf '%s' "$names" | iconv -f UTF-8 -t UTF-16BE; } >utf16be.lst
  }
  dir="$scratch/windows-user/lists"
  mkdir -p "$dir"
  (cd "$dir" && batch_setup_lists)
  for list in utf8 utf8-mark utf16le utf16be; do
    win_batch "$dir" -q -o "out-$list" --files-from "$list.lst"
    if [ "$(cat "$dir.status")" = 0 ] && [ -f "$dir/out-$list/ÄrgeASC4" ] && [ -f "$dir/out-$list/KOLBASCE.94" ] &&
      cmp -s "$dir/out-$list/ÄrgeASC4" "$dir/out-utf8/ÄrgeASC4"; then
      pass "windows-user --files-from a list in $list (both names read, the same outputs)"
    else
      fail "windows-user --files-from a list in $list" "exit $(cat "$dir.status"): $(tr '\r\n' '  ' <"$dir.err"); $(ls "$dir/out-$list" 2>&1 | tr '\n' ' ')"
    fi
  done
  # cmd.exe's pipe carries the console's code page: dir /b at code page 850.
  dir="$scratch/windows-user/dir-pipe"
  mkdir -p "$dir"
  (cd "$dir" && reserved_name_grid 'Größe.94' && reserved_name_grid 'Ärger.94')
  {
    printf '@chcp 850 >NUL\r\n'
    printf '@dir /b *.94 | "%s" -q --suffix .asc --files-from -\r\n@echo piped status %%ERRORLEVEL%%\r\n' \
      "$windows_batch_path"
  } >"$dir/run.bat"
  console_session "$dir" "piped status" ''
  if console_text "$dir" | grep -qF "piped status 0" && [ -f "$dir/Größe.94.asc" ] && [ -f "$dir/Ärger.94.asc" ]; then
    pass "windows-user dir /b | --files-from - at code page 850 (both names read, converted)"
  else
    fail "windows-user dir /b | --files-from -" "$(console_text "$dir" | tr '\n' ' ' | cut -c 1-400); $(ls "$dir" | tr '\n' ' ')"
  fi

  # Wildcards at cmd.exe: expanded by the program in sorted order, a
  # pattern matching nothing left as given and failing as no file.
  dir="$scratch/windows-user/wildcards"
  mkdir -p "$dir/grids"
  (cd "$dir/grids" && reserved_name_grid b.94 && reserved_name_grid A.94 && reserved_name_grid c.grd)
  printf '@"%s" -q -j 1 --suffix .asc --report report.json grids\\*.94 grids\\?.grd nomatch*.94\r\n@echo status %%ERRORLEVEL%%\r\n' \
    "$windows_batch_path" >"$dir/run.bat"
  (cd "$dir" && timeout 120 wine cmd /c run.bat </dev/null >"$dir.out" 2>"$dir.err")
  inputs="$(grep -o '"input":"[^"]*"' "$dir/report.json" 2>/dev/null | tr '\n' ' ')"
  if grep -q "status 1" "$dir.out" && [ "$inputs" = '"input":"grids\\A.94" "input":"grids\\b.94" "input":"grids\\c.grd" "input":"nomatch*.94" ' ] &&
    grep -qF "nomatch*.94: no file matches this pattern" "$dir.err" && [ -f "$dir/grids/A.94.asc" ] && [ -f "$dir/grids/c.grd.asc" ]; then
    pass "windows-user wildcards at cmd.exe (sorted, a pattern matching nothing fails as no file, exit 1)"
  else
    fail "windows-user wildcards at cmd.exe" "$(cat "$dir.out" "$dir.err" | tr '\r\n' '  '); inputs: $inputs"
  fi
  # A tree, or a pattern kept in its quotes by cmd.exe, that gives no file.
  printf "@\"%s\" -q -r --include '*.94' grids\r\n" "$windows_batch_path" >"$dir/run.bat"
  (cd "$dir" && timeout 120 wine cmd /c run.bat </dev/null >"$dir.out" 2>"$dir.err")
  if grep -qF "grids: no file under it matches --include '*.94'" "$dir.err"; then
    pass "windows-user an --include that picks no file is said"
  else
    fail "windows-user an --include that picks no file is said" "$(tr '\r\n' '  ' <"$dir.err")"
  fi

  # VRTs carry non-ASCII names once, as UTF-8: the same bytes as Linux's.
  batch_setup_vrt() {
    mkdir -p "Ölfelder"
    reserved_name_grid "Ölfelder/Ärger.94"
  }
  batch_case vrt-non-ascii-names batch_setup_vrt 0 "" -q --vrt -o ./out "./Ölfelder/Ärger.94"
  if grep -qF '../Ölfelder/Ärger.94</SourceFilename>' "$scratch/batch-cases/vrt-non-ascii-names/windows/out/Ärger.94.vrt" 2>/dev/null; then
    pass "windows-user the VRT names its grid once as UTF-8"
  else
    fail "windows-user the VRT names its grid once as UTF-8" "$(grep -a SourceFilename "$scratch/batch-cases/vrt-non-ascii-names/windows/out/Ärger.94.vrt" 2>&1)"
  fi
  # And GDAL opens it, as it opens the Linux build's.
  if command -v gdalinfo >/dev/null 2>&1; then
    if gdalinfo "$scratch/batch-cases/vrt-non-ascii-names/windows/out/Ärger.94.vrt" >"$scratch/gdalinfo.log" 2>&1; then
      pass "windows-user GDAL opens the VRT of a non-ASCII name"
    else
      fail "windows-user GDAL opens the VRT of a non-ASCII name" "$(tail -n 3 "$scratch/gdalinfo.log")"
    fi
  else
    echo "  skip  GDAL opens the VRT of a non-ASCII name: no gdalinfo (package gdal-bin) here"
  fi

  # Outputs that differ in letter case beyond A to Z are one file: refused
  # up front, as their ASCII twins are.
  dir="$scratch/windows-user/letter-case"
  mkdir -p "$dir/c" "$dir/d"
  (cd "$dir" && reserved_name_grid 'c/Ärger.94' && reserved_name_grid 'd/ärger.94')
  win_batch "$dir" -o out 'c\Ärger.94' 'd\ärger.94'
  if [ "$(cat "$dir.status")" = 2 ] && grep -qF "would all write" "$dir.err" && [ ! -e "$dir/out" ]; then
    pass "windows-user outputs differing in letter case beyond A to Z (exit 2, nothing made)"
  else
    fail "windows-user outputs differing in letter case beyond A to Z" "exit $(cat "$dir.status"): $(tr '\r\n' '  ' <"$dir.err")"
  fi

  # A folder name with a trailing dot or blank, which Windows drops: refused
  # before anything is made.
  dir="$scratch/windows-user/trailing-blank"
  mkdir -p "$dir"
  (cd "$dir" && reserved_name_grid KOLBANDE.94)
  win_batch "$dir" -o 'out. ' KOLBANDE.94
  if [ "$(cat "$dir.status")" = 2 ] && grep -qF 'ends with a dot or a blank, which Windows drops' "$dir.err" &&
    [ "$(ls "$dir")" = KOLBANDE.94 ]; then
    pass "windows-user -o 'out. ' refused before anything is made"
  else
    fail "windows-user -o 'out. '" "exit $(cat "$dir.status"): $(tr '\r\n' '  ' <"$dir.err"); $(ls "$dir" | tr '\n' ' ')"
  fi

  # Stale temporaries of this run's own number: Wine gives fresh runs the
  # same numbers again. Temporaries of every number a run may get, with a
  # time before any process here started, are all a dead run's.
  dir="$scratch/windows-user/stale"
  mkdir -p "$dir"
  (cd "$dir" && reserved_name_grid KOLBANDE.94)
  host="$(hostname)"
  for process in $(seq 4 4 2048); do : >"$dir/.grid2asc-batch-$process-0-0-5@$host.tmp"; done
  win_batch "$dir" KOLBANDE.94
  left="$(find "$dir" -name '.grid2asc-batch-*' | wc -l)"
  if [ "$(cat "$dir.status")" = 0 ] && [ "$left" = 0 ] && grep -qF "; 512 stale temporary files of runs that died removed" "$dir.err"; then
    pass "windows-user stale temporaries of the run's own process number removed (512 of 512)"
  else
    fail "windows-user stale temporaries of the run's own process number" "exit $(cat "$dir.status"), $left left: $(tr '\r\n' '  ' <"$dir.err" | cut -c 1-300)"
  fi

  # --suffix at a UTF-8 console (chcp 65001) for a name longer than the
  # 40 bytes grid2asc takes: 39 a, then e-acute (two bytes). Named by a
  # wildcard, so that no batch file's code page is in the way.
  dir="$scratch/windows-user/utf8-console-suffix"
  mkdir -p "$dir/linux"
  long_name="$(printf 'a%.0s' $(seq 39))é.94"
  (cd "$dir" && reserved_name_grid "$long_name" && cd linux && reserved_name_grid "$long_name")
  printf '@chcp 65001 >NUL\r\n@"%s" -q *.94\r\n@"%s" -q --suffix .asc *.94\r\n@echo suffix status %%ERRORLEVEL%%\r\n' \
    "$windows_batch_path" "$windows_batch_path" >"$dir/run.bat"
  console_session "$dir" "suffix status" ''
  (cd "$dir/linux" && "$linux_batch" -q --suffix .asc "$long_name" </dev/null >/dev/null 2>&1)
  problems=""
  console_text "$dir" | tr -d '\n' | grep -qF "longer than the 40 characters grid2asc takes (44 bytes typed)" ||
    problems+="without --suffix, no word of 44 bytes typed (is the console at 65001?)"$'\n'
  console_text "$dir" | grep -qF "suffix status 0" || problems+="with --suffix: $(console_text "$dir" | tr '\n' ' ' | cut -c 1-300)"$'\n'
  cmp -s "$dir/$long_name.asc" "$dir/linux/$long_name.asc" || problems+="the output is not the Linux build's"$'\n'
  if [ -z "$problems" ]; then
    pass "windows-user --suffix at a UTF-8 console converts a 42-character name as Linux does"
  else
    fail "windows-user --suffix at a UTF-8 console" "$problems"
  fi
fi

# ---------------------------------------------------------------------------
report_summary
