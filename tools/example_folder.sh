#!/usr/bin/env bash
# Makes a folder holding the grids that the examples of README.md and
# docs/guide.md name, so that each example can be tried as it stands in a
# fresh copy of the folder:
#
#   tools/example_folder.sh FOLDER     (FOLDER must not exist yet)
#
# with the programs of the default build (build/default, or BUILD_DIR):
#
#   KOLBANDE.94                      the sample grid (sample/KOLBANDE.grid)
#   north/KOLBANDE.94, south/KOLBANDC.94, tiles/tile1.grd, tiles/tile2.grd,
#   grids/KOLBANDE.94, grids/KOLBANDN.94, grids/KOLBANDW.94,
#   archive/KOLBANDE.94, archive/north/KOLBANDN.94,
#   archive/north/coast/KOLBANDC.94
#                                    copies of the sample grid
#   archive/north/README.txt         a note among the grids of a tree
#   grids/KOLBANDC.94                the sample grid, row 2's third value
#                                    1234.5677490234375
#   old-ascii/                       the ASCII files an older converter left
#                                    of three of grids/: KOLBASCN.94 the
#                                    same as ours, KOLBASCE.94 with an
#                                    exact tie rounded down, KOLBASCC.94
#                                    with LF line ends and the float32
#                                    value's eighth digit shown;
#                                    kolbascw.94, KOLBANDW.94's in other
#                                    letter case; KOLBASCX.94, of no grid
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: tools/example_folder.sh FOLDER" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/default}"
gridgen="$build/tools/gridgen/gridgen"
batch="$build/grid2asc-batch"
for program in "$gridgen" "$batch"; do
  [ -x "$program" ] || { echo "example_folder: no $program: build first (README.md, Set-up)" >&2; exit 1; }
done
folder=$1
if [ -e "$folder" ]; then
  echo "example_folder: $folder is already there: give a new folder" >&2
  exit 1
fi

mkdir -p "$folder"/{north,south,tiles,grids,old-ascii,archive/north/coast}
cd "$folder"
sample() { "$gridgen" --description "$root/sample/KOLBANDE.grid" --out "$@" >/dev/null; }
for grid in KOLBANDE.94 north/KOLBANDE.94 south/KOLBANDC.94 tiles/tile1.grd tiles/tile2.grd \
  grids/KOLBANDE.94 grids/KOLBANDN.94 grids/KOLBANDW.94 \
  archive/KOLBANDE.94 archive/north/KOLBANDN.94 archive/north/coast/KOLBANDC.94; do
  sample "$grid"
done
sample grids/KOLBANDC.94 --value 2 3 1234.5677490234375
echo "grids of the north coast, from the survey of 1994" >archive/north/README.txt

"$batch" -q -o old-ascii grids/KOLBANDC.94 grids/KOLBANDE.94 grids/KOLBANDN.94
sed -i -e 's/ 1234\.568000/ 1234.567749/' -e 's/\r$//' old-ascii/KOLBASCC.94
sed -i -e 's/     \.007813/     .007812/' old-ascii/KOLBASCE.94
cp old-ascii/KOLBASCN.94 old-ascii/kolbascw.94
cp old-ascii/KOLBASCN.94 old-ascii/KOLBASCX.94
