"""The Python reader of binary grid files against the files themselves and against the ASCII reader.

Binary grids come from gridgen. read_binary_grid's values are checked bit
for bit against the records decoded here on their own, and against the
ASCII grid the converter writes from the same file, read back by
read_ascii_grid: every field shows the float32 value read_binary_grid gives.

Run by CTest with the environment variables GRID2ASC_EXE and GRIDGEN_EXE
naming the built programs, with the grid2asc package installed (run_installed.py).
"""

import unittest

from numpy_or_skip import import_numpy

np = import_numpy(__name__ == "__main__")

from grid2asc.ascii_grid import BinaryGridError, read_ascii_grid, read_binary_grid
from test_ascii_grid import PLANTED, RECORD_LENGTH, GridAssertions, GridFolder


def bits(values):
    return np.ascontiguousarray(values).view(np.uint32)


def stored_values(data, rows, cols):
    """The values of rows 1 to `rows`, `cols` each, decoded from the file's bytes one by one."""
    return np.array(
        [
            [np.frombuffer(data, "<u4", 1, (row + 1) * RECORD_LENGTH + 4 + 4 * col)[0] for col in range(cols)]
            for row in range(rows)
        ],
        dtype=np.uint32,
    ).reshape(rows, cols)


class AgainstTheAsciiReaderTest(GridAssertions):
    def setUp(self):
        self.folder = GridFolder.for_test(self)

    def test_every_value_as_stored_and_as_the_ascii_file_shows_it(self):
        planted = [arg for row, text in enumerate(PLANTED, start=1) for arg in ("--value", str(row), "1", text)]
        rows = str(len(PLANTED))
        cases = [
            # One column: every special value, subnormals and the edges of the field.
            ("ONECOLUM.grd", "--cols", "1", "--rows", rows, "--pattern", "random", "--seed", "2", *planted),
            # Seven columns: a row of two lines, the second one short.
            ("SEVENCOL.grd", "--cols", "7", "--rows", rows, "--pattern", "random_bits", "--seed", "4", *planted),
            # 461 columns, the whole record, and any bit pattern at all.
            ("FULLROWS.grd", "--cols", "461", "--rows", rows, "--pattern", "random_bits", "--seed", "8",
             *planted, "--fill", "0xAB", "--trailing", "100"),
        ]
        for name, *settings in cases:
            with self.subTest(name):
                self.folder.make_grid(name, "--ident", '"ident\\0\\r\\n\\xe9 of the grid"', "--label", "LABEL",
                                      "--third", "-7", "--header_reals", "0.0078125", "-1e30", "nan", "inf",
                                      "0x00000001", *settings)
                grid = read_binary_grid(self.folder.path / name)
                ascii_grid = read_ascii_grid(self.folder.convert(name))

                data = (self.folder.path / name).read_bytes()
                self.assertEqual(grid.header.ident.encode("latin-1"), data[:56])
                self.assertEqual(grid.header.label, "LABEL   ")
                ascii_header = ascii_grid.header
                self.assertEqual(ascii_header.ident.encode("latin-1")[11:], data[11:56])
                self.assertEqual(ascii_header.label, grid.header.label)
                self.assertEqual(
                    (grid.header.col_count, grid.header.row_count, grid.header.third_count),
                    (ascii_header.col_count, ascii_header.row_count, ascii_header.third_count),
                )
                reals = np.array(grid.header.reals, dtype=np.float32)
                self.assertEqual(list(bits(reals)), list(np.frombuffer(data[76:96], "<u4")))
                self.assert_read_as_field_shows(reals, np.array(ascii_header.reals), None, 5, f"{name}, reals")

                self.assertEqual(grid.values.dtype, np.dtype("<f4"))
                stored = stored_values(data, len(PLANTED), grid.header.col_count)
                np.testing.assert_array_equal(bits(grid.values), stored)
                self.assert_read_as_field_shows(grid.values, ascii_grid.values, ascii_grid.too_wide, 6,
                                                f"{name}, rows")

    def test_values_are_a_view_of_the_file_not_a_copy(self):
        path = self.folder.make_grid("MAPPEDGR.grd", "--cols", "461", "--rows", "3", "--pattern", "ramp")
        grid = read_binary_grid(path)
        values = grid.values
        self.assertEqual(values.strides, (RECORD_LENGTH, 4))
        self.assertIsInstance(values.base, np.memmap)
        self.assertFalse(values.flags.writeable)
        self.assertFalse(values.flags.owndata)
        # A value changed in the file afterwards shows in the array: its
        # bytes are the file's.
        with open(path, "r+b") as file:
            file.seek(3 * RECORD_LENGTH + 4 + 4 * 460)
            file.write(np.array([-2.5], dtype="<f4").tobytes())
        self.assertEqual(values[2, 460], np.float32(-2.5))


class ShapesTest(unittest.TestCase):
    def test_counts_give_the_shape(self):
        folder = GridFolder.for_test(self)
        # cols, rows, further settings; the array's shape.
        cases = [
            (3, 2, (), (2, 3)),
            (0, 3, (), (3, 0)),
            (-5, 2, (), (2, 0)),
            (7, 0, (), (0, 7)),
            (7, -3, (), (0, 7)),
            # No rows are read, so a col count too large for a record is no fault.
            (5000, 0, (), (0, 5000)),
            # Bytes after the last row record are never read.
            (4, 2, ("--trailing", "5"), (2, 4)),
        ]
        for number, (cols, rows, settings, shape) in enumerate(cases):
            with self.subTest(cols=cols, rows=rows, settings=settings):
                path = folder.make_grid(f"SHAPE{number:03d}.grd", "--cols", str(cols), "--rows", str(rows),
                                        "--pattern", "ramp", *settings)
                grid = read_binary_grid(path)
                self.assertEqual(grid.values.shape, shape)
                self.assertEqual((grid.header.col_count, grid.header.row_count), (cols, rows))
                stored = stored_values(path.read_bytes(), *shape) if shape[1] <= 461 else None
                if stored is not None:
                    np.testing.assert_array_equal(bits(grid.values), stored)


class NotABinaryGridTest(unittest.TestCase):
    """Files the converter cannot read whole: a BinaryGridError, a ValueError, naming the file and the record."""

    def test_files_that_are_no_binary_grid(self):
        folder = GridFolder.for_test(self)
        good = folder.make_grid("GOODGRID.grd", "--cols", "461", "--rows", "3").read_bytes()
        too_wide = folder.make_grid("WIDEGRID.grd", "--cols", "462", "--rows", "1", "--values_per_row", "461")
        cases = [
            ("an empty file", b"", 1, "the file is empty"),
            ("a file shorter than its header", good[:1000], 1, "ends after 1000 bytes"),
            ("the header alone", good[:RECORD_LENGTH], 2, "ends before row 1 of 3"),
            ("the last row cut by a byte", good[:-1], 4, "ends inside row 3 of 3"),
            ("the last row missing", good[: 3 * RECORD_LENGTH], 4, "ends before row 3 of 3"),
            ("rows of 462 values", too_wide.read_bytes(), 2, "col count 462 is more than the 461"),
        ]
        for number, (what, content, record, fragment) in enumerate(cases):
            with self.subTest(what):
                path = folder.path / f"bad{number}.grd"
                path.write_bytes(content)
                with self.assertRaises(BinaryGridError) as caught:
                    read_binary_grid(path)
                error = caught.exception
                self.assertIsInstance(error, ValueError)
                self.assertEqual(error.record, record, str(error))
                self.assertTrue(str(error).startswith(f"{path}: record {record}: "), str(error))
                self.assertIn(fragment, str(error))
                # The converter fails on the same file.
                folder.convert(path.name, expect_status=1)

    def test_the_unspoiled_grid_reads(self):
        folder = GridFolder.for_test(self)
        path = folder.make_grid("GOODGRID.grd", "--cols", "461", "--rows", "3")
        self.assertEqual(read_binary_grid(path).values.shape, (3, 461))


if __name__ == "__main__":
    unittest.main(verbosity=2)
