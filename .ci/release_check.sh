#!/usr/bin/env bash
# Release check, from this checkout (a fresh clone in CI):
#   1. a release build in a scratch directory;
#   2. `cmake --install` into a temporary prefix, and the installed programs
#      (grid2asc and grid2asc-batch) run on the sample grid, the installed
#      Python reader on its output, the installed Python package with
#      Debian's python3 (its info command, and its xarray backend found by
#      xarray through the package's entry point), the documents for users
#      (the guide among them) in place, and the copyright file checked
#      against LICENSE;
#   3. the installed manual pages through `man -l` with every groff warning
#      on: any warning fails;
#   4. the Debian package made by CPack, unpacked with `dpkg -x` and also
#      installed with `dpkg --root` into scratch roots, and its program run
#      on the sample grid; its Python reader, Python package (where Debian's
#      python3 looks for it) and copyright file as in 2;
#   5. where the cross toolchain is, the Windows zip: exactly its files, the
#      text files in Windows form, the sample grid and the programs' version
#      information;
#   6. the commands of README.md's first ```sh block, exactly as they stand
#      there, in a fresh clone of this repository.
# Any failure stops the check with a message and a non-zero exit status.
# The scratch directory is removed after a pass and kept after a failure.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

fail() {
  echo "release check FAILED: $*" >&2
  exit 1
}
step() { echo "== release check: $*"; }

# Runs a command with its output in a log file, shown only when it fails.
run_logged() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$* (log: $log)"
  fi
}

# ---------------------------------------------------------------- packages
packages=(cmake ninja-build g++ git gzip man-db groff-base dpkg-dev file libgtest-dev libgmock-dev
  python3 python3-numpy python3-xarray)
source "$repo/.ci/packages.sh"
install_missing "${packages[@]}" || fail "apt-get install $(missing_packages "${packages[@]}" | tr '\n' ' ')"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/grid2asc-release.XXXXXX")
finish() {
  local status=$?
  if [ "$status" -eq 0 ]; then
    rm -rf "$scratch"
  else
    echo "release check: scratch directory kept: $scratch" >&2
  fi
}
trap finish EXIT

# ------------------------------------------------------------ release build
build=$scratch/build
step "release build in $build"
run_logged "$scratch/configure.log" cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_WERROR=ON -DGRID2ASC_BUILD_TESTS=OFF
run_logged "$scratch/build.log" cmake --build "$build"
run_logged "$scratch/sample.log" cmake --build "$build" --target sample
gridgen=$build/tools/gridgen/gridgen
reference=$build/sample/KOLBASCE.94
[ -x "$gridgen" ] || fail "gridgen was not built: $gridgen"
[ -s "$reference" ] || fail "the build's sample conversion wrote no $reference"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# What a conversion of the sample shows on standard output when standard
# input is a pipe: every byte of it is fixed.
expected_console=$scratch/expected_console.txt
printf '%s\r\n' \
  "Enter UNFORMATTED (binary) input grid file name: " \
  "[options: KOLBANDE.94, KOLBANDC.94, KOLBANDW.94]" \
  "Opened UNFORMATTED (input) file - KOLBANDE.94                             " \
  "Opened ASCII (output) file - KOLBASCE.94                             " \
  "Normal end -stop" \
  "Stop - Program terminated." \
  "" >"$expected_console"
expected_exists_report=$scratch/expected_exists_report.txt
printf '\r\n%s\r\n%s\r\n' "run-time error F6415: OPEN(KOLBASCE.94)" "- file already exists" \
  >"$expected_exists_report"

# Converts the sample grid with the program $1 in a folder of its own ($2):
# exit status, console bytes and output file; then a second run, which must
# refuse to overwrite the output.
check_sample_run() {
  local program=$1 folder=$2
  [ -x "$program" ] || fail "no program at $program"
  mkdir -p "$folder"
  "$gridgen" --out "$folder/KOLBANDE.94" --description "$repo/sample/KOLBANDE.grid" >/dev/null ||
    fail "gridgen could not write $folder/KOLBANDE.94"

  local status=0
  (cd "$folder" && printf 'KOLBANDE.94\n' | "$program" >console.out 2>console.err) || status=$?
  [ "$status" -eq 0 ] || fail "$program ended with status $status: $(cat "$folder/console.err")"
  [ ! -s "$folder/console.err" ] || fail "$program wrote to standard error: $(cat "$folder/console.err")"
  cmp -s "$folder/console.out" "$expected_console" ||
    fail "$program: the console output differs from the expected dialogue ($folder/console.out)"

  local output=$folder/KOLBASCE.94
  [ -f "$output" ] || fail "$program wrote no $output"
  [ "$(head -c 12 "$output")" = 'KOLBASCE.94 ' ] || fail "$output: line 1 does not begin with its own name"
  [ "$(head -n 1 "$output" | wc -c)" -eq 66 ] || fail "$output: line 1 is not 64 characters and CR LF"
  [ "$(sed -n 2p "$output" | wc -c)" -eq 74 ] || fail "$output: line 2 is not 72 characters and CR LF"
  [ "$(grep -c $'\r$' "$output")" -eq "$(wc -l <"$output")" ] || fail "$output: a line does not end with CR LF"
  cmp -s "$output" "$reference" || fail "$output differs from the build's own sample conversion $reference"

  status=0
  (cd "$folder" && printf 'KOLBANDE.94\n' | "$program" >/dev/null 2>again.err) || status=$?
  [ "$status" -eq 1 ] || fail "$program: a second run ended with status $status, not 1"
  cmp -s "$folder/again.err" "$expected_exists_report" ||
    fail "$program: a second run did not report F6415 as expected ($folder/again.err)"
  cmp -s "$output" "$reference" || fail "$program: a second run changed $output"
}

# grid2asc-batch $1 converting the sample grid in a folder of its own ($2)
# into the same bytes as the build's sample conversion, then refusing to
# overwrite it, and finding it the same with --compare; and its --help.
check_batch_run() {
  local program=$1 folder=$2
  [ -x "$program" ] || fail "no program at $program"
  mkdir -p "$folder/grids"
  "$gridgen" --out "$folder/grids/KOLBANDE.94" --description "$repo/sample/KOLBANDE.grid" >/dev/null ||
    fail "gridgen could not write $folder/grids/KOLBANDE.94"
  local status=0
  "$program" -q "$folder/grids/KOLBANDE.94" </dev/null >"$folder/batch.out" 2>"$folder/batch.err" || status=$?
  [ "$status" -eq 0 ] || fail "$program ended with status $status: $(cat "$folder/batch.err")"
  [ ! -s "$folder/batch.out" ] || fail "$program wrote to standard output"
  cmp -s "$folder/grids/KOLBASCE.94" "$reference" ||
    fail "$program: $folder/grids/KOLBASCE.94 differs from the build's own sample conversion $reference"
  status=0
  "$program" -q "$folder/grids/KOLBANDE.94" </dev/null >/dev/null 2>"$folder/again.err" || status=$?
  [ "$status" -eq 1 ] || fail "$program: a second run ended with status $status, not 1"
  grep -q "F6415" "$folder/again.err" || fail "$program: a second run did not report F6415 ($folder/again.err)"
  # The trusted folder holds the reference alone: any other file in it would
  # be reported as extra.
  local compared trusted=$folder/trusted
  mkdir -p "$trusted"
  cp "$reference" "$trusted/"
  compared=$("$program" -q --compare "$trusted" "$folder/grids/KOLBANDE.94" </dev/null) ||
    fail "$program --compare did not find its output the same as $reference: $compared"
  [ "$compared" = "same       $folder/grids/KOLBANDE.94: $trusted/KOLBASCE.94" ] ||
    fail "$program --compare reported: $compared"
  "$program" --help | grep -q -- "--keep-partial" || fail "$program --help does not show every option"
}

# The manual page $1 of the program $2 (grid2asc by default) through man
# with every groff warning on, through groff itself, and through lexgrog
# (the NAME line that whatis and apropos read).
check_manual() {
  local page=$1 program=${2:-grid2asc}
  [ -f "$page" ] || fail "no manual page at $page"
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $page warns:"$'\n'"$warnings"
  warnings=$(zcat -f "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1) || fail "groff failed on $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $page:"$'\n'"$warnings"
  lexgrog "$page" | grep "$program - convert" >/dev/null || fail "$page: no NAME line that whatis can read"
  zcat -f "$page" | grep "^\.TH ${program^^} 1 [^ ]* \"grid2asc $version\"" >/dev/null ||
    fail "$page: its .TH line does not name ${program^^} and grid2asc $version"
}

# The licence as the copyright file $1: the machine-readable form Debian
# uses, with the copyright line and every line of the licence in LICENSE.
check_copyright() {
  local file=$1
  [ -f "$file" ] || fail "no copyright file at $file"
  head -n 1 "$file" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "$file is not in Debian's machine-readable copyright format"
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")" "$file" ||
    fail "$file does not carry LICENSE's copyright line"
  grep -qx 'License: Expat' "$file" || fail "$file names no Expat (MIT) licence"
  cmp -s <(sed -n '/^Permission is hereby granted/,$p' "$repo/LICENSE") \
    <(sed -n '/^ Permission is hereby granted/,$p' "$file" | sed -e 's/^ //' -e 's/^\.$//') ||
    fail "$file: the licence text differs from LICENSE"
}

# The installed Python reader $1 on the build's sample conversion, with
# Debian's python3 and its numpy.
check_python_reader() {
  local module=$1 summary
  [ -f "$module" ] || fail "no Python reader at $module"
  summary=$(/usr/bin/python3 "$module" "$reference" 2>&1) || fail "$module could not read $reference: $summary"
  grep -q ": 8 rows of 10 values$" <<<"$summary" || fail "$module read $reference wrongly: $summary"
}

# The Python package grid2asc as installed below the root $1 (a prefix, or
# a Debian package's root), run with Debian's python3: imported from there
# (not from the checkout), its info command on the build's sample
# conversion, and xarray opening the sample grid through the package's
# entry point.
check_python_package() {
  local dist_packages=$1/lib/python3/dist-packages out
  [ -f "$dist_packages/grid2asc/__init__.py" ] || fail "no Python package at $dist_packages/grid2asc"
  [ -f "$dist_packages/grid2asc-$version.dist-info/entry_points.txt" ] ||
    fail "no grid2asc-$version.dist-info with the entry points in $dist_packages"
  out=$(cd / && PYTHONPATH=$dist_packages /usr/bin/python3 -m grid2asc info "$reference" 2>&1) ||
    fail "python3 -m grid2asc info $reference failed: $out"
  grep -q ": 8 rows of 10 values$" <<<"$out" || fail "python3 -m grid2asc info read $reference wrongly: $out"
  "$gridgen" --out "$scratch/xarray-KOLBANDE.94" --description "$repo/sample/KOLBANDE.grid" >/dev/null ||
    fail "gridgen could not write $scratch/xarray-KOLBANDE.94"
  out=$(cd / && PYTHONPATH=$dist_packages /usr/bin/python3 -c '
import sys, grid2asc, xarray as xr
assert grid2asc.__file__.startswith(sys.argv[1]), grid2asc.__file__
ds = xr.open_dataset(sys.argv[2], engine="grid2asc")
print(ds["values"].shape, ds.attrs["col_count"], ds.attrs["label"].strip())
' "$dist_packages" "$scratch/xarray-KOLBANDE.94" 2>&1) || fail "xarray could not open the sample grid with the grid2asc package in $dist_packages: $out"
  [ "$out" = "(8, 10) 10 SAMPLE1" ] || fail "xarray read the sample grid wrongly: $out"
}

# ----------------------------------------------------------------- install
prefix=$scratch/prefix
step "cmake --install into $prefix"
run_logged "$scratch/install.log" cmake --install "$build" --prefix "$prefix"
check_sample_run "$prefix/bin/grid2asc" "$scratch/run-installed"
check_manual "$prefix/share/man/man1/grid2asc.1.gz"
check_batch_run "$prefix/bin/grid2asc-batch" "$scratch/batch-installed"
check_manual "$prefix/share/man/man1/grid2asc-batch.1.gz" grid2asc-batch
# The documents for users, the user's guide among them.
user_documents=(README.md guide.md formats.md INSTALL.md number_format.md)
for name in "${user_documents[@]}"; do
  [ -f "$prefix/share/doc/grid2asc/$name" ] || fail "$name was not installed in share/doc/grid2asc"
done
cmp -s "$prefix/share/doc/grid2asc/guide.md" "$repo/docs/guide.md" || fail "the installed guide.md is not docs/guide.md"
check_copyright "$prefix/share/doc/grid2asc/copyright"
check_python_reader "$prefix/share/grid2asc/ascii_grid.py"
check_python_package "$prefix"

# ---------------------------------------------------------- Debian package
step "Debian package"
run_logged "$scratch/cpack.log" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages"
debs=("$scratch"/packages/grid2asc_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made no single grid2asc_*.deb in $scratch/packages"
fi
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = grid2asc ] || fail "$deb: package name is not grid2asc"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
dpkg-deb -f "$deb" Depends | grep 'libc6' >/dev/null || fail "$deb: Depends names no libc6"
dpkg-deb -f "$deb" Suggests | grep 'python3-numpy' >/dev/null ||
  fail "$deb: Suggests names no python3-numpy (for the Python reader)"
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/grid2asc ./usr/share/man/man1/grid2asc.1.gz ./usr/share/doc/grid2asc/copyright \
  ./usr/bin/grid2asc-batch ./usr/share/man/man1/grid2asc-batch.1.gz \
  ./usr/share/grid2asc/ascii_grid.py "${user_documents[@]/#/./usr/share/doc/grid2asc/}" \
  ./usr/lib/python3/dist-packages/grid2asc/__init__.py ./usr/lib/python3/dist-packages/grid2asc/xarray_backend.py \
  "./usr/lib/python3/dist-packages/grid2asc-$version.dist-info/entry_points.txt"; do
  grep -q " $path\$" <<<"$contents" || fail "$deb holds no $path"
done

step "dpkg -x into a scratch root"
dpkg -x "$deb" "$scratch/deb-x" || fail "dpkg -x $deb"
check_sample_run "$scratch/deb-x/usr/bin/grid2asc" "$scratch/run-deb-x"
check_manual "$scratch/deb-x/usr/share/man/man1/grid2asc.1.gz"
check_batch_run "$scratch/deb-x/usr/bin/grid2asc-batch" "$scratch/batch-deb-x"
check_manual "$scratch/deb-x/usr/share/man/man1/grid2asc-batch.1.gz" grid2asc-batch
check_copyright "$scratch/deb-x/usr/share/doc/grid2asc/copyright"
check_python_reader "$scratch/deb-x/usr/share/grid2asc/ascii_grid.py"
# Where Debian's python3 looks for packages installed by dpkg.
/usr/bin/python3 -c 'import sys; sys.exit("/usr/lib/python3/dist-packages" not in sys.path)' ||
  fail "Debian's python3 does not look in /usr/lib/python3/dist-packages, where $deb puts grid2asc"
check_python_package "$scratch/deb-x/usr"

step "dpkg --root into a scratch root"
root=$scratch/deb-root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The scratch root holds no libc6 of its own: its dependencies are met by
# this machine, whose libraries the program runs with.
run_logged "$scratch/dpkg-root.log" dpkg --root="$root" --force-depends --force-not-root -i "$deb"
[ "$(dpkg-query --root="$root" -W -f='${Status}' grid2asc)" = "install ok installed" ] ||
  fail "dpkg --root did not record grid2asc as installed"
check_sample_run "$root/usr/bin/grid2asc" "$scratch/run-deb-root"
check_python_package "$root/usr"

# ------------------------------------------------------------- Windows zip
# Only where the cross toolchain is: its file in cmake/ and its compiler.
# The zip must hold exactly its files: the two programs, each with the
# version information of this release; the Windows manual and grid2asc-batch's
# manual, README, user's guide, file formats, install page, number
# formatting, licence and Python reader as Windows text files (CR LF line
# ends, ASCII only); and the sample grid, the same bytes gridgen writes here.
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
if [ -f "$toolchain" ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  step "Windows zip (cross build)"
  winbuild=$scratch/build-windows
  run_logged "$scratch/configure-windows.log" cmake -S "$repo" -B "$winbuild" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_BUILD_TESTS=OFF
  run_logged "$scratch/build-windows.log" cmake --build "$winbuild" \
    --target grid2asc grid2asc-batch grid2asc_windows_files
  run_logged "$scratch/cpack-windows.log" cpack -G ZIP --config "$winbuild/CPackConfig.cmake" \
    -B "$scratch/packages-windows"
  zips=("$scratch"/packages-windows/grid2asc-*.zip)
  if [ "${#zips[@]}" -ne 1 ] || [ ! -f "${zips[0]}" ]; then
    fail "cpack made no single grid2asc-*.zip in $scratch/packages-windows"
  fi
  zip=${zips[0]}
  mkdir -p "$scratch/zip"
  run_logged "$scratch/unzip.log" cmake -E chdir "$scratch/zip" cmake -E tar xf "$zip"
  # CPack puts everything in one folder named after the package.
  zipdir=$(find "$scratch/zip" -name grid2asc.exe -type f -printf '%h\n' | head -n 1)
  [ -n "$zipdir" ] || fail "$zip holds no grid2asc.exe"
  texts=(grid2asc.txt grid2asc-batch.txt README.txt guide.txt formats.txt INSTALL.txt number_format.txt LICENSE.txt
    ascii_grid.py)
  expected_files=$(printf '%s\n' grid2asc.exe grid2asc-batch.exe KOLBANDE.94 "${texts[@]}" | LC_ALL=C sort)
  found_files=$(cd "$scratch/zip" && find . -type f | LC_ALL=C sort)
  [ "$(printf '%s\n' "$found_files" | sed 's|.*/||' | LC_ALL=C sort)" = "$expected_files" ] ||
    fail "$zip holds other files than expected:"$'\n'"$found_files"
  [ "$(printf '%s\n' "$found_files" | sed 's|/[^/]*$||' | sort -u)" = "./${zipdir##*/}" ] ||
    fail "$zip: its files are not all side by side in one folder"

  for name in "${texts[@]}"; do
    text=$zipdir/$name
    [ "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")" ] && [ "$(tail -c 2 "$text" | od -An -c | tr -d ' ')" = '\r\n' ] ||
      fail "$zip: $name: a line does not end with CR LF"
    ! LC_ALL=C grep -q $'[^\t\r -~]' "$text" || fail "$zip: $name holds a character outside printable ASCII"
  done
  manual=$zipdir/grid2asc.txt
  grep -q "grid2asc - convert a binary grid file" "$manual" || fail "$zip: grid2asc.txt is not the manual"
  grep -q "grid2asc $version"$'\r$' "$manual" || fail "$zip: grid2asc.txt does not name grid2asc $version"
  for topic in 'Ctrl-Z' 'C:\grids> ' 'SHARING' 'RESERVED NAMES' 'CODE PAGES'; do
    grep -q -F "$topic" "$manual" || fail "$zip: grid2asc.txt, the manual for Windows users, has no '$topic'"
  done
  for posix in 'Ctrl-D' '/dev/null' 'umask' 'descriptor'; do
    ! grep -q -F "$posix" "$manual" || fail "$zip: grid2asc.txt speaks of '$posix', which Windows has not"
  done
  # Squeezed: the text of a manual page may be filled out with blanks.
  tr -s ' ' <"$zipdir/grid2asc-batch.txt" | grep -q "grid2asc-batch - convert many binary grid files" ||
    fail "$zip: grid2asc-batch.txt is not the manual of grid2asc-batch"
  cmp -s <(tr -d '\r' <"$zipdir/LICENSE.txt") "$repo/LICENSE" || fail "$zip: LICENSE.txt is not LICENSE"
  grep -q '^## Checking an archive before switching'$'\r$' "$zipdir/guide.txt" ||
    fail "$zip: guide.txt is not the user's guide"

  "$gridgen" --out "$scratch/KOLBANDE.94" --description "$repo/sample/KOLBANDE.grid" >/dev/null ||
    fail "gridgen could not write $scratch/KOLBANDE.94"
  cmp -s "$zipdir/KOLBANDE.94" "$scratch/KOLBANDE.94" || fail "$zip: KOLBANDE.94 is not the sample grid"

  # The version information: the strings of the version resource, each
  # name followed by its value.
  for program in grid2asc grid2asc-batch; do
    resource=$(strings -el "$zipdir/$program.exe")
    for pair in "FileVersion=$version" "ProductVersion=$version" "OriginalFilename=$program.exe" \
      "InternalName=$program" "ProductName=grid2asc" "LegalCopyright=$(grep -m1 '^Copyright (c) ' "$repo/LICENSE")"; do
      grep -A1 -x -F "${pair%%=*}" <<<"$resource" | tail -n 1 | grep -q -x -F "${pair#*=}" ||
        fail "$zip: $program.exe has no version information ${pair%%=*} \"${pair#*=}\""
    done
  done
else
  step "Windows zip: skipped (no cmake/mingw-w64-x86_64.cmake or no x86_64-w64-mingw32-g++-posix here)"
fi

# --------------------------------------------------- README, fresh clone
step "README.md's set-up commands in a fresh clone"
mapfile -t commands < <(
  awk '/^```sh[[:space:]]*$/ { inside = 1; next }
       inside && /^```/      { exit }
       inside                { print }' README.md |
    grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' || true)
[ "${#commands[@]}" -gt 0 ] || fail "README.md has no commands in its first \`\`\`sh block"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release check: note: the clone holds the last commit, not the uncommitted changes here"
fi
clone=$scratch/clone
git clone --quiet "$repo" "$clone" || fail "git clone $repo"
for command in "${commands[@]}"; do
  step "README: $command"
  log=$scratch/readme-$(printf '%s' "$command" | md5sum | cut -c1-8).log
  if ! (cd "$clone" && bash -o errexit -o pipefail -c "$command") >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    fail "README.md's command failed in a fresh clone: $command (log: $log)"
  fi
  grep -E '^[0-9]+% tests passed' "$log" || tail -n 2 "$log"
done
# The sample conversion README.md points to.
[ -f "$clone/build/default/sample/KOLBASCE.94" ] ||
  fail "after README.md's commands there is no build/default/sample/KOLBASCE.94"
cmp -s "$clone/build/default/sample/KOLBASCE.94" "$reference" ||
  fail "the fresh clone's sample conversion differs from the release build's"

echo "release check passed: grid2asc $version installs, its manual page is clean, its Debian package installs and runs, README.md's commands work on a fresh clone"
