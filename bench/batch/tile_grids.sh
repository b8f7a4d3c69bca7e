# What the batch benchmarks share, sourced once `root`, `rows`, `files`,
# `build` and `scratch` are set: the release build of the programs (io_floor
# among them, the large-transfer floor), and the
# generated grids tile1.grd ... tile<files>.grd in the scratch folder, each
# `rows` rows of 461 random values, kept from an earlier run when their size
# is right. After make_tile_grids LABEL, `inputs` holds their paths; a
# function on_new_tile, where the script defines one, is called with the
# number of every grid made anew.

echo "== building grid2asc, grid2asc-batch, gridgen and io_floor (release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target grid2asc grid2asc-batch gridgen io_floor >/dev/null
batch="$build/grid2asc-batch"

make_tile_grids() {
  local label="$1" i file
  inputs=()
  for i in $(seq 1 "$files"); do
    file="$scratch/tile$i.grd"
    if ! [ -f "$file" ] || [ "$(stat -c %s "$file")" -ne $(((rows + 1) * 1848)) ]; then
      echo "== generating $rows rows x 461 values in $file" >&2
      "$build/tools/gridgen/gridgen" --out "$file" --ident "tile$i $label benchmark grid" --cols 461 \
        --rows "$rows" --pattern random --seed "$i" --low -1000 --high 1000 >/dev/null
      if declare -F on_new_tile >/dev/null; then on_new_tile "$i"; fi
    fi
    inputs+=("$file")
  done
}
