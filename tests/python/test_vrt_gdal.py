"""GDAL's own programs through the VRT files grid2asc-batch --vrt writes.

gdalinfo reads each VRT's description (size, band type, metadata, a
geotransform in pixel units and no coordinate system) and gdal_translate
copies its band into a raw file, whose
float32 values must be the binary grid's, bit for bit: NaNs of every kind,
infinities, denormals and negative zero included, for rows of 1, 7 and 461
values, with the VRT beside its grid or in another folder. Every output
keeps row 1 first: AAIGrid (which writes its rows from the top down only
where y grows upwards), XYZ and GTiff.

Run by CTest with GRID2ASC_BATCH_EXE and GRIDGEN_EXE naming the built
programs; reported as skipped where gdalinfo or numpy is missing (Debian
packages gdal-bin and python3-numpy).
"""

import json
import os
import shutil
import subprocess
import sys
import unittest

from numpy_or_skip import SKIP_STATUS, import_numpy

np = import_numpy(__name__ == "__main__")

from test_ascii_grid import RECORD_LENGTH, GridFolder

BATCH = os.path.abspath(os.environ["GRID2ASC_BATCH_EXE"])

# Bit patterns planted in every grid, one a row in its first and last
# column: quiet and signalling NaNs of both signs, with payloads, the
# infinities, denormals, zeros and the extremes of the finite values.
SPECIAL_BITS = [
    "0x7FC00000", "0xFFC00000", "0x7FC00001", "0xFFFFFFFF", "0x7F800001", "0xFF800001", "0x7FBFFFFF",
    "0x7F800000", "0xFF800000", "0x00000001", "0x80000001", "0x007FFFFF", "0x807FFFFF", "0x00800000",
    "0x00000000", "0x80000000", "0x7F7FFFFF", "0xFF7FFFFF", "0x3F800000",
]
HEADER_REALS = ("0.0078125", "nan", "0xFFC00001", "-inf", "0x00000001")


def grid_bits(path, rows, cols):
    """The row values' bit patterns, straight from the binary file."""
    data = np.fromfile(path, dtype=np.uint8, count=(rows + 1) * RECORD_LENGTH).reshape(rows + 1, RECORD_LENGTH)
    return data[1:, 4 : 4 + 4 * cols].copy().view("<u4")


class GdalThroughVrtTest(unittest.TestCase):
    def setUp(self):
        self.folder = GridFolder.for_test(self)

    def batch(self, *words, status=0):
        run = subprocess.run([BATCH, "-q", *words], cwd=self.folder.path, capture_output=True, text=True)
        self.assertEqual(run.returncode, status, run.stderr)
        return run

    def make_grid(self, name, cols):
        planted = []
        for row, bits in enumerate(SPECIAL_BITS, start=1):
            planted += ["--value", str(row), "1", bits, "--value", str(row), str(cols), bits]
        self.folder.make_grid(
            name, "--cols", str(cols), "--rows", str(len(SPECIAL_BITS)), "--pattern", "random_bits",
            "--seed", str(cols), "--ident", '"GDAL\\0TEST <&> \\xe9"', "--label", "LAB\\EL", "--third", "-7",
            "--header_reals", *HEADER_REALS, *planted,
        )
        return self.folder.path / name

    def gdal_bits(self, vrt):
        """The VRT's band as gdal_translate copies it into a raw file, as bit patterns."""
        raw = vrt.with_suffix(".raw")
        subprocess.run(["gdal_translate", "-q", "-of", "ENVI", str(vrt), str(raw)], check=True)
        header = raw.with_suffix(".hdr").read_text()
        order = "<" if "byte order = 0" in header else ">"
        return np.fromfile(raw, dtype=order + "u4")

    def test_every_float32_bit_for_bit(self):
        for cols in (1, 7, 461):
            for placed in ("beside", "elsewhere"):
                with self.subTest(cols=cols, placed=placed):
                    name = f"GDAL{cols:04d}.grd"
                    grid = self.make_grid(name, cols)
                    if placed == "beside":
                        self.batch("--vrt", name)
                        vrt = self.folder.path / (name + ".vrt")
                    else:
                        (self.folder.path / "vrt" / str(cols)).mkdir(parents=True)
                        self.batch("--vrt", "-o", f"vrt/{cols}", name)
                        vrt = self.folder.path / "vrt" / str(cols) / (name + ".vrt")
                    self.assertFalse((self.folder.path / (name[:4] + "ASC" + name[7:])).exists())

                    info = json.loads(
                        subprocess.run(["gdalinfo", "-json", str(vrt)], check=True, capture_output=True).stdout
                    )
                    rows = len(SPECIAL_BITS)
                    self.assertEqual(info["size"], [cols, rows])
                    self.assertEqual([band["type"] for band in info["bands"]], ["Float32"])
                    # Pixel units, the lower left corner at 0 0: no place on the earth.
                    self.assertEqual(info["geoTransform"], [0.0, 1.0, 0.0, float(rows), 0.0, -1.0])
                    self.assertNotIn("coordinateSystem", info)
                    self.assertNotIn("noDataValue", info["bands"][0])
                    metadata = info["metadata"][""]
                    self.assertEqual(metadata["HEADER_IDENT"], "GDAL\\x00TEST <&> \\xE9" + " " * 41)
                    self.assertEqual(metadata["HEADER_LABEL"], "LAB\\\\EL  ")
                    self.assertEqual(metadata["THIRD_COUNT"], "-7")
                    self.assertEqual(
                        [metadata[f"HEADER_REAL_{i}"] for i in range(1, 6)],
                        ["0.0078125", "nan(0x400000)", "-nan(0x400001)", "-inf", "1e-45"],
                    )

                    expected = grid_bits(grid, rows, cols)
                    got = self.gdal_bits(vrt).reshape(rows, cols)
                    mismatch = np.argwhere(got != expected)
                    self.assertEqual(
                        len(mismatch), 0,
                        f"first differing value at row, column {mismatch[:1].tolist()}: "
                        f"{got[tuple(mismatch[0])]:#010x} for {expected[tuple(mismatch[0])]:#010x}"
                        if len(mismatch) else "",
                    )
                    self.assertEqual(
                        sorted(set(int(b) for b in got[:, 0])), sorted(int(b, 16) for b in set(SPECIAL_BITS))
                    )

    def test_every_output_keeps_row_1_first(self):
        rows, cols = 5, 4
        self.folder.make_grid("ROWORDER.grd", "--cols", str(cols), "--rows", str(rows), "--pattern", "ramp",
                              "--base", "1", "--row_step", "10", "--col_step", "1")
        self.batch("--vrt", "ROWORDER.grd")
        vrt = self.folder.path / "ROWORDER.grd.vrt"
        expected = [[1 + 10 * row + col for col in range(cols)] for row in range(rows)]

        def translated(driver, source, name):
            out = self.folder.path / name
            subprocess.run(["gdal_translate", "-q", "-of", driver, str(source), str(out)], check=True)
            return out

        def aaigrid_rows(path):
            lines = path.read_text().split("\n")
            header = dict(line.split() for line in lines[:5])
            self.assertEqual((header["ncols"], header["nrows"], header["cellsize"]), (str(cols), str(rows), "1.000000000000"))
            self.assertEqual((float(header["xllcorner"]), float(header["yllcorner"])), (0.0, 0.0))
            return [[float(v) for v in line.split()] for line in lines[5:5 + rows]]

        def xyz_rows(path):
            points = [[float(v) for v in line.split()] for line in path.read_text().split("\n") if line.strip()]
            # Row 1 first, its cells' centres at the top: y = rows - 0.5.
            self.assertEqual(points[0][:2], [0.5, rows - 0.5])
            self.assertEqual(points[-1][:2], [cols - 0.5, 0.5])
            return [[point[2] for point in points[row * cols:(row + 1) * cols]] for row in range(rows)]

        cases = [
            ("AAIGrid", lambda: aaigrid_rows(translated("AAIGrid", vrt, "direct.asc"))),
            ("XYZ", lambda: xyz_rows(translated("XYZ", vrt, "direct.xyz"))),
            ("GTiff, then AAIGrid",
             lambda: aaigrid_rows(translated("AAIGrid", translated("GTiff", vrt, "via.tif"), "via.asc"))),
        ]
        for driver, read_rows in cases:
            with self.subTest(driver):
                self.assertEqual(read_rows(), expected)

    def test_a_tree_mirrored_elsewhere(self):
        # With -r and -o each VRT lies in the mirrored folder and finds its
        # grid back up the tree; --convert writes the ASCII file beside it.
        (self.folder.path / "tree" / "a" / "b").mkdir(parents=True)
        grid = self.make_grid("tree/a/b/TREEGRID.grd", 7)
        self.batch("--vrt", "--convert", "-r", "tree", "-o", "out")
        vrt = self.folder.path / "out" / "a" / "b" / "TREEGRID.grd.vrt"
        self.assertIn('<SourceFilename relativeToVRT="1">../../../tree/a/b/TREEGRID.grd</SourceFilename>',
                      vrt.read_text())
        self.assertTrue((self.folder.path / "out" / "a" / "b" / "TREEASCD.grd").exists())
        rows = len(SPECIAL_BITS)
        np.testing.assert_array_equal(self.gdal_bits(vrt).reshape(rows, 7), grid_bits(grid, rows, 7))

    def test_grids_a_vrt_cannot_describe(self):
        cases = [
            ("NOCOLUMN.grd", ("--cols", "0", "--rows", "3"), "its col count is 0"),
            ("WIDEROWS.grd", ("--cols", "462", "--rows", "1", "--values_per_row", "461"), "its col count is 462"),
            ("NOROWSAT.grd", ("--cols", "5", "--rows", "0"), "its row count is 0"),
            ("CUTSHORT.grd", ("--cols", "5", "--rows", "3", "--cut_short", "1"), "it holds 7391 bytes, fewer than the header"),
        ]
        for name, settings, fragment in cases:
            with self.subTest(name):
                self.folder.make_grid(name, *settings)
                run = self.batch("--vrt", name, status=1)
                self.assertIn(f"{name}: no VRT written: {fragment}", run.stderr)
                self.assertFalse((self.folder.path / (name + ".vrt")).exists())


if __name__ == "__main__":
    missing = [program for program in ("gdalinfo", "gdal_translate") if shutil.which(program) is None]
    if missing:
        print(f"SKIPPED: {' and '.join(missing)} missing (Debian package gdal-bin)")
        sys.exit(SKIP_STATUS)
    unittest.main(verbosity=2)
