"""The Python reader of ASCII grid files against files our converter writes.

Binary grids come from gridgen, the converter turns them into ASCII grids,
and the reader's values are compared with the grid's own float32 values
rounded here as the field rounds them, with Python's decimal module, from
their exact binary values (nothing of the converter's method is used).

Run by CTest with the environment variables GRID2ASC_EXE and GRIDGEN_EXE
naming the built programs, with the grid2asc package installed (run_installed.py).
"""

import os
import subprocess
import sys
import tempfile
import unittest
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path

from numpy_or_skip import import_numpy

np = import_numpy(__name__ == "__main__")

from grid2asc.ascii_grid import NUMPY_MISSING, AsciiGridError, read_ascii_grid

GRID2ASC = os.path.abspath(os.environ["GRID2ASC_EXE"])
GRIDGEN = os.path.abspath(os.environ["GRIDGEN_EXE"])
RECORD_LENGTH = 1848
SIGNIFICANT_DIGIT_CAP = 7
WIDTH = 12
MODULE = sys.modules[read_ascii_grid.__module__].__file__


# --------------------------------------------------------------- the fixture


def output_name(name):
    """The converter's output name: characters 5 to 7 of the name become ASC."""
    return name[:4] + "ASC" + name[7:]


class GridFolder:
    """A scratch folder in which binary grids are made and converted; removed by cleanup()."""

    def __init__(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="ascii-grid-test.")
        self.path = Path(self.scratch.name)

    @classmethod
    def for_test(cls, test):
        folder = cls()
        test.addCleanup(folder.cleanup)
        return folder

    def cleanup(self):
        self.scratch.cleanup()

    def make_grid(self, name, *settings):
        """Writes the binary grid `name` with gridgen settings such as ("--rows", "3")."""
        path = self.path / name
        subprocess.run([GRIDGEN, "--out", str(path), *settings], check=True, stdout=subprocess.DEVNULL)
        return path

    def convert(self, name, expect_status=0):
        """Converts the grid `name` as a user does, in its folder; gives the output's path."""
        answer = (name + "\n").encode()
        run = subprocess.run(
            [GRID2ASC], cwd=self.path, input=answer, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE
        )
        if run.returncode != expect_status:
            raise AssertionError(f"grid2asc on {name} ended with {run.returncode}: {run.stderr!r}")
        return self.path / output_name(name)

    def converted(self, name, *settings, expect_status=0):
        self.make_grid(name, *settings)
        return self.convert(name, expect_status)


def binary_grid(path):
    """The header's texts, counts and reals, and the row values, straight from the binary file."""
    records = np.fromfile(path, dtype=np.uint8).reshape(-1, RECORD_LENGTH)
    header = records[0]
    counts = header[64:76].view("<i4")
    reals = header[76:96].view("<f4")
    values_per_row = min(max(int(counts[0]), 0), 461)
    rows = records[1 : 1 + max(int(counts[1]), 0)]
    values = rows[:, 4 : 4 + 4 * values_per_row].copy().view("<f4")
    return header[:56].tobytes(), header[56:64].tobytes(), [int(c) for c in counts], reals, values


# ------------------------------------------------------ the expected values


def expected_field(value, decimals):
    """What a field of 12 with `decimals` decimals shows for a float32, as ("number", float) or a kind.

    The kinds are "asterisks", "inf", "nan" and "ind". A number is rounded
    half away from zero to the decimals, but to no more than 7 significant
    digits, from the value's exact binary value; the float is the float64
    nearest to that decimal.
    """
    bits = int(np.float32(value).view(np.uint32))
    if bits & 0x7F800000 == 0x7F800000:
        if bits & 0x007FFFFF == 0:
            return ("inf", None)
        return ("ind", None) if bits == 0xFFC00000 else ("nan", None)
    exact = Decimal(float(np.float32(value)))  # a float32 widened to float64 is exact
    magnitude = abs(exact)
    if magnitude == 0:
        return ("number", 0.0)
    exponent = magnitude.adjusted() + 1  # 10**(exponent - 1) <= magnitude < 10**exponent
    digits = min(decimals + exponent, SIGNIFICANT_DIGIT_CAP)
    if digits < 0:
        return ("number", 0.0)
    rounded = magnitude.quantize(Decimal(1).scaleb(exponent - digits), rounding=ROUND_HALF_UP)
    integer_digits = len(str(int(rounded))) if rounded >= 1 else 0
    sign = 1 if exact < 0 and rounded != 0 else 0
    if sign + integer_digits + 1 + decimals > WIDTH:
        return ("asterisks", None)
    return ("number", float(-rounded if sign else rounded))


class GridAssertions(unittest.TestCase):
    def assert_read_as_field_shows(self, expected_values, read_values, read_too_wide, decimals, where):
        """Every read value against expected_field of the float32 value it came from.

        read_too_wide is the reader's mask of asterisk fields, or None where
        there is none (the header reals: asterisks there are NaN alone).
        """
        self.assertEqual(read_values.shape, expected_values.shape, where)
        flat_expected = expected_values.reshape(-1)
        flat_read = read_values.reshape(-1)
        flat_too_wide = None if read_too_wide is None else read_too_wide.reshape(-1)
        cache = {}
        for index, value in enumerate(flat_expected):
            bits = int(value.view(np.uint32))
            if bits not in cache:
                cache[bits] = expected_field(value, decimals)
            kind, number = cache[bits]
            got = flat_read[index]
            label = f"{where}, value {index} (bits 0x{bits:08X}, expected {kind} {number}, read {got!r})"
            if flat_too_wide is not None:
                self.assertEqual(bool(flat_too_wide[index]), kind == "asterisks", label)
            if kind == "number":
                self.assertEqual(got, number, label)
            elif kind == "inf":
                self.assertEqual(got, np.inf, label)  # the file keeps no sign: -inf reads as +inf
            else:
                self.assertTrue(np.isnan(got), label)
                self.assertEqual(bool(np.signbit(got)), kind == "ind", label)


# --------------------------------------------------------------- the values

# Values planted in the grids: the worked examples of the number format, the
# edges of what fits in a row field, and every special value.
PLANTED = [
    "0", "0x80000000", "0.5", "-0.5", "0.1", "3.14159265", "0.0078125", "1234.5625", "1234.5678",
    "12345.678", "9.999999046325684", "0.99999994", "-0.0000004", "0.0000005", "0.0000006",
    "-0.0000006", "99999.99", "99999.995", "-9999.999", "-9999.9995", "-10000", "100000",
    "123456.7", "0x00000001", "0x007FFFFF", "0x7F800000", "0xFF800000", "0x7FC00000",
    "0xFFC00000", "0xFFC00001", "0x7F800001", "0xFF800001", "0x7FFFFFFF",
]


class RoundTripTest(GridAssertions):
    def setUp(self):
        self.folder = GridFolder.for_test(self)

    def check_round_trip(self, name, *settings):
        ascii_path = self.folder.converted(name, *settings)
        ident, label, counts, reals, values = binary_grid(self.folder.path / name)
        grid = read_ascii_grid(ascii_path)

        header = grid.header
        # The ident's first 11 characters are those of the output name, blank-padded.
        expected_ident = output_name(name).encode().ljust(11)[:11] + ident[11:]
        self.assertEqual(header.ident.encode("latin-1"), expected_ident)
        self.assertEqual(header.label.encode("latin-1"), label)
        self.assertEqual((header.col_count, header.row_count, header.third_count), tuple(counts))
        self.assertFalse(header.col_count_from_lines or header.row_count_from_lines)
        header_reals = np.array(header.reals)
        self.assert_read_as_field_shows(reals, header_reals, None, 5, f"{name}, header reals")
        self.assert_read_as_field_shows(values, grid.values, grid.too_wide, 6, f"{name}, rows")
        self.assertEqual(grid.values.dtype, np.float64)
        return grid

    def test_rows_of_461_values_read_as_the_fields_round_them(self):
        planted = [
            arg for row, text in enumerate(PLANTED, start=1) for arg in ("--value", str(row), "7", text)
        ]
        cases = [
            # Numbers over the whole range that fits, and a little beyond it.
            ("RANDNUMS.grd", "--pattern", "random", "--low", "-10500", "--high", "100500", "--seed", "5"),
            # Values near zero: rounding at the sixth decimal and below it.
            ("SMALLNUM.grd", "--pattern", "random", "--low", "-0.002", "--high", "0.002", "--seed", "9"),
            # Any bit pattern at all: NaNs, infinities, subnormals, asterisks.
            ("ANYBITS1.grd", "--pattern", "random_bits", "--seed", "3"),
        ]
        for name, *pattern in cases:
            with self.subTest(name):
                self.check_round_trip(
                    name, "--cols", "461", "--rows", str(len(PLANTED)), *pattern, *planted,
                    "--header_reals", "0.0078125", "-99999.99", "999999.9375", "1000000", "-100000",
                )

    def test_every_special_field_in_the_header_and_the_rows(self):
        grid = self.check_round_trip(
            "SPECIALS.grd", "--cols", "5", "--rows", "1", "--pattern", "bits",
            "--bits", "0x7F800000", "0xFF800000", "0x7FC00000", "0xFFC00000", "100000",
            "--header_reals", "0xFF800000", "0x7F800001", "0xFFC00000", "1000000", "-5.5",
        )
        # The same fields, said plainly: inf for either sign, NaN, NaN with the
        # sign bit for 1#IND, NaN marked too wide for the asterisks.
        row = grid.values[0]
        self.assertEqual(list(row[:2]), [np.inf, np.inf])
        self.assertEqual([bool(np.signbit(v)) for v in row[2:4]], [False, True])
        self.assertTrue(np.isnan(row[2:]).all())
        self.assertEqual(list(grid.too_wide[0]), [False, False, False, False, True])
        self.assertEqual(grid.header.reals[0], np.inf)
        self.assertTrue(np.isnan(grid.header.reals[1:4]).all())
        self.assertEqual(grid.header.reals[4], -5.5)

    def test_texts_of_line_1_come_back_byte_for_byte(self):
        # CR, LF, NUL, Ctrl-Z and bytes above 127 belong to the ident and the label.
        grid = self.check_round_trip(
            "TEXTBYTE.grd", "--cols", "2", "--rows", "2",
            "--ident", '"0123456789A line\\r\\nbreak\\0 and \\x1a \\xe9\\xff"', "--label", '"L\\r\\n\\x00"',
        )
        self.assertIn("\r\nbreak\0", grid.header.ident)
        self.assertEqual(grid.header.label, "L\r\n\0    ")


class CountsTest(GridAssertions):
    """The three counts as line 2 shows them, and the counts the lines give where it shows ****."""

    def test_counts_and_shapes(self):
        folder = GridFolder.for_test(self)
        # cols, rows, third; then the header's col, row and third count as read,
        # whether each of the first two came from the lines, and the array's shape.
        cases = [
            (7, 10001, 1, 7, 10001, 1, False, True, (10001, 7)),
            (461, 3, 10000, 461, 3, None, False, False, (3, 461)),
            (1, 1, -999, 1, 1, -999, False, False, (1, 1)),
            (13, 2, 0, 13, 2, 0, False, False, (2, 13)),
            (0, 3, 0, 0, 3, 0, False, False, (3, 0)),
            (-5, 2, 0, -5, 2, 0, False, False, (2, 0)),
            (-1000, 2, 0, 0, 2, 0, True, False, (2, 0)),
            (-1000, 10000, 0, 0, 10000, 0, True, True, (10000, 0)),
            (-1000, 0, 0, None, 0, 0, False, False, (0, 0)),
            (6, -1000, 0, 6, 0, 0, False, True, (0, 6)),
            (12, 0, 0, 12, 0, 0, False, False, (0, 12)),
            (12, -3, 0, 12, -3, 0, False, False, (0, 12)),
        ]
        for number, case in enumerate(cases):
            cols, rows, third, col_count, row_count, third_count, col_lines, row_lines, shape = case
            name = f"C{number:03d}GRD.bin"
            with self.subTest(cols=cols, rows=rows, third=third):
                ascii_path = folder.converted(
                    name, "--cols", str(cols), "--rows", str(rows), "--third", str(third),
                    "--pattern", "ramp", "--base", "-3",
                    "--row_step", "0.25", "--col_step", "0.0625",
                )
                grid = read_ascii_grid(ascii_path)
                header = grid.header
                self.assertEqual((header.col_count, header.row_count, header.third_count),
                                 (col_count, row_count, third_count))
                self.assertEqual(
                    (header.col_count_from_lines, header.row_count_from_lines), (col_lines, row_lines)
                )
                self.assertEqual(grid.values.shape, shape)
                if shape[0] and shape[1]:
                    # The first and the last row: a row count from the lines
                    # that is one off, or rows out of step, shows here.
                    values = binary_grid(folder.path / name)[4]
                    for row in (0, shape[0] - 1):
                        self.assert_read_as_field_shows(values[row], grid.values[row], grid.too_wide[row], 6,
                                                        f"{name}, row {row + 1}")


# ------------------------------------------------------------- not a grid


class NotAGridTest(unittest.TestCase):
    """Files that are not ASCII grids: an AsciiGridError, a ValueError, naming the file and the line."""

    @classmethod
    def setUpClass(cls):
        cls.grids = GridFolder()
        cls.folder = cls.grids.path

        def convert(name, *settings, expect_status=0):
            return cls.grids.converted(name, *settings, expect_status=expect_status).read_bytes()

        # Two rows of 461 values (77 lines each: row 2 begins at line 80), and
        # 10000 rows of 7 values, a row count of **** (two lines a row).
        cls.good = convert("GOODGRID.grd", "--cols", "461", "--rows", "2", "--pattern", "random")
        cls.many_rows = convert("MANYROWS.grd", "--cols", "7", "--rows", "10000")
        # A conversion that fails when row 300 is cut short: the output it
        # keeps ends after row 299.
        cls.partial = convert("PARTIALS.grd", "--cols", "461", "--rows", "300", "--cut_short", "1",
                              expect_status=1)
        cls.binary = (cls.folder / "GOODGRID.grd").read_bytes()

    @classmethod
    def tearDownClass(cls):
        cls.grids.cleanup()

    def test_files_that_are_no_ascii_grid(self):
        good = self.good
        row_2 = good.index(b"\r\n", 140 + 76 * 74) + 2  # the first byte of line 80
        cases = [
            ("an empty file", b"", 1, "empty"),
            ("the binary grid itself", self.binary, 1, "NUL"),
            ("a text file", b"just some text\nof two lines\n", 1, "LF alone"),
            ("a grid with LF line ends", good.replace(b"\r\n", b"\n"), 1, "LF alone"),
            ("a grid cut inside its header", good[:100], 2, "counts"),
            ("a count that is no number", good[:66] + b"  4x" + good[70:], 2, "columns 1-4"),
            ("a header real that is no number", good[:66 + 24] + b"   12.3456 7" + good[66 + 36:], 2,
             "columns 25-36"),
            ("a value that is no number",
             good[: row_2 + 74 + 12] + b"  1.23e+004 " + good[row_2 + 74 + 24:], 81, "columns 13-24"),
            ("a value with two signs", good[: row_2 + 12] + b"  --1.000000" + good[row_2 + 24:], 80,
             "columns 13-24"),
            ("a value with its point misplaced",
             good[:140] + b"  12.3456789" + good[152:], 3, "columns 1-12"),
            ("a line one blank too long",
             good[: row_2 + 72] + b" " + good[row_2 + 72:], 80, "found a line of 73"),
            ("a row of 461 values cut short", good[:-30], 156, "ends inside row 2 of 2"),
            ("a row missing", good[:row_2], 80, "ends before row 2 of 2"),
            ("the output a failed conversion keeps",
             self.partial, 3 + 299 * 77, "ends before row 300 of 300"),
            ("a line more than the rows", good + b"\r\n", 157, "more lines than the 2 rows"),
            ("rows counted from the lines, the last cut", self.many_rows[:-5], 3 + 2 * 9999 + 1,
             "ends inside row 10000"),
        ]
        for number, (what, content, line, fragment) in enumerate(cases):
            with self.subTest(what):
                path = self.folder / f"bad{number}.asc"
                path.write_bytes(content)
                with self.assertRaises(AsciiGridError) as caught:
                    read_ascii_grid(path)
                error = caught.exception
                self.assertIsInstance(error, ValueError)
                self.assertEqual(error.line, line, str(error))
                self.assertTrue(str(error).startswith(f"{path}: line {line}: "), str(error))
                self.assertIn(fragment, str(error))

    def test_the_unchanged_files_read(self):
        # The files the cases above spoil are sound as they stand.
        for content, shape in ((self.good, (2, 461)), (self.many_rows, (10000, 7))):
            path = self.folder / "sound.asc"
            path.write_bytes(content)
            self.assertEqual(read_ascii_grid(path).values.shape, shape)


class CommandLineTest(unittest.TestCase):
    def test_summary_of_a_grid_and_the_report_on_another_file(self):
        folder = GridFolder.for_test(self)
        good = folder.converted("SUMMARYG.grd", "--cols", "3", "--rows", "2", "--value", "1", "2", "1000000")
        bad = folder.path / "SUMMARYG.grd"
        run = subprocess.run([sys.executable, MODULE, str(good), str(bad)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn(f"{good}: 2 rows of 3 values", run.stdout)
        self.assertIn("too wide (asterisks): 1", run.stdout)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertTrue(run.stderr.startswith(f"{bad}: line 1: "), run.stderr)

    def test_without_numpy_it_says_how_to_get_it(self):
        # numpy made unimportable in a Python that has it: the module run from
        # the shell ends with one line and no traceback; imported, it raises
        # ImportError with the same advice.
        hide_numpy = "import runpy, sys; sys.modules['numpy'] = None; "
        cases = [
            ("run", hide_numpy + f"sys.argv = [{MODULE!r}, 'x']; runpy.run_path({MODULE!r}, run_name='__main__')"),
            ("imported", hide_numpy + f"sys.path.insert(0, {os.path.dirname(MODULE)!r}); import ascii_grid"),
        ]
        for how, code in cases:
            with self.subTest(how):
                run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn("sudo apt-get install python3-numpy", run.stderr)
                self.assertIn("pip install numpy", run.stderr)
                if how == "run":
                    self.assertEqual(run.stderr, f"{MODULE}: {NUMPY_MISSING}\n")
                else:
                    self.assertIn("ImportError: ascii_grid needs numpy", run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
