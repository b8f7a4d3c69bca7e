"""The xarray backend of the installed grid2asc package, through xarray itself.

xarray finds the backend by its entry point: open_dataset(path,
engine="grid2asc") on binary grids and on the ASCII grid files our
converter writes of them gives the readers' values, bit for bit, with the
header in the attributes; a binary grid far larger than the memory the test
lets it use is mapped, not read, when it is opened and indexed.

Run by CTest through run_installed.py; reported as skipped where xarray is
missing (Debian package python3-xarray).
"""

import os
import subprocess
import sys
import unittest

from numpy_or_skip import SKIP_STATUS, import_numpy

np = import_numpy(__name__ == "__main__")

from grid2asc import read_ascii_grid, read_binary_grid
from test_ascii_grid import RECORD_LENGTH, GridFolder

try:
    import xarray as xr
except ImportError:  # pragma: no cover - reported as a skip
    xr = None


def bits(values):
    return np.ascontiguousarray(values, dtype=np.float32).view(np.uint32)


class XarrayBackendTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.grids = GridFolder()
        # Every special value, and values too wide for the ASCII file's fields.
        cls.binary = cls.grids.make_grid(
            "XRAYGRID.grd", "--cols", "13", "--rows", "4", "--pattern", "random", "--low", "-20000",
            "--high", "200000", "--seed", "4", "--ident", '"XARRAY <test> \\xe9"', "--label", "LAB",
            "--third", "-7", "--header_reals", "1.5", "-2", "nan", "inf", "0.0078125",
            "--value", "1", "1", "nan", "--value", "2", "2", "-inf", "--value", "3", "3", "0xFFC00000",
        )
        cls.ascii = cls.grids.convert("XRAYGRID.grd")

    @classmethod
    def tearDownClass(cls):
        cls.grids.cleanup()

    def test_a_binary_grid_as_its_reader_gives_it(self):
        grid = read_binary_grid(self.binary)
        with xr.open_dataset(self.binary, engine="grid2asc") as ds:
            values = ds["values"]
            self.assertEqual(values.dims, ("row", "col"))
            self.assertEqual(values.dtype, np.float32)
            np.testing.assert_array_equal(bits(values.values), bits(grid.values))
            self.assertEqual(list(ds["row"].values), [1, 2, 3, 4])
            self.assertEqual(list(ds["col"].values), list(range(1, 14)))
            # Indexed as xarray users index: a row, a column, a block.
            np.testing.assert_array_equal(bits(ds["values"].sel(row=3).values), bits(grid.values[2]))
            np.testing.assert_array_equal(bits(ds["values"].isel(col=-1).values), bits(grid.values[:, -1]))
            np.testing.assert_array_equal(bits(ds["values"][1:3, 4:9].values), bits(grid.values[1:3, 4:9]))
            self.assertNotIn("too_wide", ds)
            attrs = ds.attrs
            self.assertEqual(attrs["grid_kind"], "binary")
            self.assertEqual(attrs["ident"], grid.header.ident)
            self.assertTrue(attrs["ident"].startswith("XARRAY <test> \xe9 "))
            self.assertEqual(attrs["label"], "LAB     ")
            self.assertEqual((attrs["col_count"], attrs["row_count"], attrs["third_count"]), (13, 4, -7))
            np.testing.assert_array_equal(attrs["header_reals"], np.array([1.5, -2, np.nan, np.inf, 0.0078125]))

    def test_an_ascii_grid_with_its_too_wide_fields(self):
        grid = read_ascii_grid(self.ascii)
        self.assertTrue(grid.too_wide.any() and not grid.too_wide.all())
        with xr.open_dataset(self.ascii, engine="grid2asc") as ds:
            self.assertEqual(ds["values"].dtype, np.float64)
            np.testing.assert_array_equal(ds["values"].values.view(np.uint64), grid.values.view(np.uint64))
            np.testing.assert_array_equal(ds["too_wide"].values, grid.too_wide)
            self.assertEqual(ds["too_wide"].dims, ("row", "col"))
            self.assertEqual(ds.attrs["grid_kind"], "ascii")
            self.assertTrue(ds.attrs["ident"].startswith("XRAYASCD.grt> \xe9 "))
            self.assertEqual(ds.attrs["row_count_from_lines"], 0)
        with xr.open_dataset(self.ascii, engine="grid2asc", drop_variables=["too_wide"]) as ds:
            self.assertEqual(list(ds.data_vars), ["values"])

    def test_xarray_tells_a_grid_without_being_told_the_engine(self):
        for path, kind in ((self.binary, "binary"), (self.ascii, "ascii")):
            with self.subTest(kind), xr.open_dataset(path) as ds:
                self.assertEqual(ds.attrs["grid_kind"], kind)
        text = self.grids.path / "notes.txt"
        text.write_text("no grid\n")
        from grid2asc.xarray_backend import GridBackend

        self.assertFalse(GridBackend().guess_can_open(str(text)))

    def test_a_file_of_the_other_kind_is_an_error_naming_it(self):
        with self.assertRaises(ValueError) as caught:
            xr.open_dataset(self.binary, engine="grid2asc", kind="ascii")
        self.assertIn(str(self.binary), str(caught.exception))
        cut = self.grids.make_grid("CUTSHORT.grd", "--cols", "5", "--rows", "3", "--cut_short", "1")
        with self.assertRaises(ValueError) as caught:
            xr.open_dataset(cut, engine="grid2asc")
        self.assertIn("ends inside row 3 of 3", str(caught.exception))

    def test_a_large_binary_grid_is_mapped_not_read(self):
        # 300 000 rows of 461 values, 554 MB, all but its header and two
        # rows a hole in the file; opened and indexed in a process whose
        # peak memory may not grow by a fifth of that.
        small = self.grids.make_grid("HUGEGRID.grd", "--cols", "461", "--rows", "1", "--pattern", "ramp",
                                     "--col_step", "1")
        rows = 300_000
        header = bytearray(small.read_bytes()[:RECORD_LENGTH])
        header[68:72] = rows.to_bytes(4, "little")
        with open(small, "r+b") as file:
            file.write(header)
            file.truncate((rows + 1) * RECORD_LENGTH)
            file.seek(rows * RECORD_LENGTH + 4 + 4 * 460)
            file.write(np.array([7.25], dtype="<f4").tobytes())
        code = (
            "import resource, sys, xarray as xr\n"
            "import grid2asc.xarray_backend\n"
            "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
            "ds = xr.open_dataset(sys.argv[1], engine='grid2asc')\n"
            "last = float(ds['values'].isel(row=-1, col=-1))\n"
            "first = ds['values'][0, :3].values.tolist()\n"
            "grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before\n"
            "print(ds.sizes['row'], last, first, grown)\n"
        )
        run = subprocess.run([sys.executable, "-c", code, str(small)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        row_count, last, first_a, first_b, first_c, grown_kb = run.stdout.replace("[", "").replace("]", "").replace(
            ",", "").split()
        self.assertEqual((int(row_count), float(last)), (rows, 7.25))
        self.assertEqual([float(first_a), float(first_b), float(first_c)], [0.0, 1.0, 2.0])
        self.assertLess(int(grown_kb), (rows * RECORD_LENGTH // 1024) // 5, "kB more at its peak")


if __name__ == "__main__":
    if xr is None:
        print(f"SKIPPED: xarray is missing for {sys.executable} (Debian package python3-xarray)")
        sys.exit(SKIP_STATUS)
    unittest.main(verbosity=2)
