"""The pictures of python3 -m grid2asc show and diff, by their pixels.

Small grids whose special cells and differing cells are known: in the PNG,
each of those cells carries its colour all over, and no pixel of the cells'
area outside them does. Where the cells lie is read from the PNG's text item
"grid2asc:cells"; the legend's counts from its Description. Our output of
the grid is made by the built grid2asc-batch.

Run by CTest through run_installed.py; reported as skipped where matplotlib
is missing (Debian package python3-matplotlib).
"""

import os
import subprocess
import sys
import unittest

from numpy_or_skip import SKIP_STATUS, import_numpy

np = import_numpy(__name__ == "__main__")

from grid2asc import read_ascii_grid, read_binary_grid, too_wide_in_rows
from test_ascii_grid import GridFolder

try:
    from PIL import Image

    from grid2asc import pictures
except ImportError:  # pragma: no cover - reported as a skip
    pictures = None

BATCH = os.path.abspath(os.environ["GRID2ASC_BATCH_EXE"])
TOLERANCE = 2  # per channel, for the scaling of the image


def rgb(colour):
    return tuple(int(colour[i : i + 2], 16) for i in (1, 3, 5))


class Picture:
    """A PNG written by the package, with the boxes of its cells."""

    def __init__(self, path, rows, cols):
        image = Image.open(path)
        self.text = dict(image.text)
        self.pixels = np.asarray(image.convert("RGB")).astype(int)
        left, top, right, bottom = (float(v) for v in self.text["grid2asc:cells"].split())
        self.area = (left, top, right, bottom)
        self.rows, self.cols = rows, cols

    def box(self, row, col, grow=0.0):
        """Pixel rows and columns of cell (row, col), from 1: (y0, y1, x0, x1), shrunk or grown."""
        left, top, right, bottom = self.area
        height = (bottom - top) / self.rows
        width = (right - left) / self.cols
        return (int(np.ceil(top + (row - 1) * height - grow)), int(np.floor(top + row * height + grow)),
                int(np.ceil(left + (col - 1) * width - grow)), int(np.floor(left + col * width + grow)))

    def is_colour(self, colour):
        return (np.abs(self.pixels - np.array(rgb(colour))) <= TOLERANCE).all(axis=2)

    def cell_is(self, row, col, colour):
        y0, y1, x0, x1 = self.box(row, col, grow=-2)
        return bool(self.is_colour(colour)[y0:y1, x0:x1].all())

    def stray(self, colour, cells):
        """Pixels of the colour inside the cells' area but outside every one of the cells given."""
        allowed = np.zeros(self.pixels.shape[:2], dtype=bool)
        for row, col in cells:
            y0, y1, x0, x1 = self.box(row, col, grow=1.5)
            allowed[y0:y1, x0:x1] = True
        y0, y1, x0, x1 = self.box(1, 1)[0], self.box(self.rows, 1)[1], self.box(1, 1)[2], self.box(1, self.cols)[3]
        inside = np.zeros_like(allowed)
        inside[y0:y1, x0:x1] = True
        return int((self.is_colour(colour) & inside & ~allowed).sum())


class PicturesTest(unittest.TestCase):
    def setUp(self):
        self.folder = GridFolder.for_test(self)

    def grid2asc(self, *arguments):
        environment = {**os.environ, "PATH": os.path.dirname(BATCH) + os.pathsep + os.environ.get("PATH", "")}
        return subprocess.run([sys.executable, "-m", "grid2asc", *arguments], capture_output=True, text=True,
                              cwd=self.folder.path, env=environment)

    def test_show_colours_every_special_cell_its_own_way(self):
        special = {(1, 2): "nan", (2, 5): "inf", (4, 1): "-inf", (3, 3): "150000", (5, 6): "-20000"}
        planted = [arg for (row, col), text in special.items() for arg in ("--value", str(row), str(col), text)]
        self.folder.make_grid("SHOWGRID.grd", "--cols", "6", "--rows", "5", "--pattern", "ramp",
                              "--row_step", "1", "--col_step", "0.25", *planted)
        ascii_path = self.folder.convert("SHOWGRID.grd")
        colours = {"nan": pictures.NAN_COLOUR, "inf": pictures.POSITIVE_INFINITY_COLOUR,
                   "-inf": pictures.NEGATIVE_INFINITY_COLOUR, "150000": pictures.TOO_WIDE_COLOUR,
                   "-20000": pictures.TOO_WIDE_COLOUR}
        # In the ASCII file -inf shows as 1#INF: the sign is not in the file.
        kinds = [("binary", "SHOWGRID.grd", colours),
                 ("ascii", ascii_path.name, {**colours, "-inf": pictures.POSITIVE_INFINITY_COLOUR})]
        for kind, name, expected in kinds:
            with self.subTest(kind):
                run = self.grid2asc("show", name, "-o", f"{kind}.png")
                self.assertEqual(run.returncode, 0, run.stderr)
                picture = Picture(self.folder.path / f"{kind}.png", 5, 6)
                for (row, col), text in special.items():
                    self.assertTrue(picture.cell_is(row, col, expected[text]), (row, col, text))
                for colour in set(expected.values()):
                    cells = [cell for cell, text in special.items() if expected[text] == colour]
                    self.assertEqual(picture.stray(colour, cells), 0, colour)
                legend = picture.text["Description"]
                infinities = "+inf: 2, -inf: 0" if kind == "ascii" else "+inf: 1, -inf: 1"
                self.assertIn(f"NaN: 1, {infinities}, too wide (asterisks): 2", legend)
                self.assertIn("SHOWGRID" if kind == "binary" else "SHOWASCD", picture.text["Title"])

    def test_the_too_wide_rule_of_binary_grids_is_the_converters(self):
        # Values about the edges of the row field, converted and read back.
        self.folder.make_grid("EDGEGRID.grd", "--cols", "461", "--rows", "4", "--pattern", "random",
                              "--low", "-10000.5", "--high", "-9999.5", "--seed", "2",
                              "--value", "3", "1", "99999.99", "--value", "3", "2", "100000",
                              "--value", "3", "3", "-9999.999", "--value", "3", "4", "-10000")
        grid = read_binary_grid(self.folder.path / "EDGEGRID.grd")
        shown = read_ascii_grid(self.folder.convert("EDGEGRID.grd"))
        rule = too_wide_in_rows(grid.values)
        np.testing.assert_array_equal(rule, shown.too_wide)
        self.assertEqual(list(rule[2, :4]), [False, True, False, True])
        self.assertTrue(rule.any() and not rule.all())

    def make_pair(self, name, rows, cols):
        """A grid, our output of it and the trusted copy to spoil (as bytes)."""
        self.folder.make_grid(name, "--cols", str(cols), "--rows", str(rows), "--pattern", "ramp",
                              "--base", "-3", "--row_step", "0.5", "--col_step", "0.125")
        ours = self.folder.convert(name)
        return ours.read_bytes()

    def field_offset(self, row, value, cols):
        """Where value `value` of row `row` (both from 1) begins in the ASCII file of rows of `cols` values."""
        lines_per_row = -(-cols // 6)
        line_bytes = [74] * (lines_per_row - 1) + [12 * (cols - 6 * (lines_per_row - 1)) + 2]
        start = 66 + 74 + (row - 1) * sum(line_bytes)
        index = value - 1
        return start + (index // 6) * 74 + (index % 6) * 12

    def test_diff_marks_every_differing_value_and_the_rows_missing(self):
        rows, cols = 6, 8
        ours = self.make_pair("DIFFGRID.grd", rows, cols)
        changed = [(1, 2), (2, 7), (2, 8), (4, 4)]
        trusted = bytearray(ours)
        for row, value in changed:
            start = self.field_offset(row, value, cols)
            trusted[start : start + 12] = b"    9.999999"
        # The last row cut away: missing from the trusted file.
        cut = self.field_offset(rows, 1, cols)
        cases = [
            ("cut.asc", bytes(trusted[:cut]), rows, {(rows, c) for c in range(1, cols + 1)},
             pictures.DIFFERENCE_COLOURS[1 + 1], "4 values differ, 1 row missing from the trusted file"),
            # Two rows more: missing from ours.
            ("long.asc", bytes(trusted) + bytes(trusted[cut:]) * 2, rows + 2,
             {(r, c) for r in (rows + 1, rows + 2) for c in range(1, cols + 1)},
             pictures.DIFFERENCE_COLOURS[3], "4 values differ, 2 rows missing from ours"),
        ]
        for trusted_name, content, drawn_rows, missing_cells, missing_colour, said in cases:
            with self.subTest(trusted_name):
                (self.folder.path / trusted_name).write_bytes(content)
                png = trusted_name + ".png"
                run = self.grid2asc("diff", "DIFFGRID.grd", trusted_name, "-o", png)
                self.assertEqual((run.returncode, run.stdout), (1, said + "\n"), run.stderr)
                picture = Picture(self.folder.path / png, drawn_rows, cols)
                differs = pictures.DIFFERENCE_COLOURS[1]
                for cell in changed:
                    self.assertTrue(picture.cell_is(*cell, differs), cell)
                self.assertEqual(picture.stray(differs, changed), 0)
                for cell in missing_cells:
                    self.assertTrue(picture.cell_is(*cell, missing_colour), cell)
                self.assertEqual(picture.stray(missing_colour, missing_cells), 0)
                same = [(r, c) for r in range(1, drawn_rows + 1) for c in range(1, cols + 1)
                        if (r, c) not in changed and (r, c) not in missing_cells]
                self.assertTrue(all(picture.cell_is(*cell, pictures.DIFFERENCE_COLOURS[0]) for cell in same))

    def test_diff_of_the_same_file_and_of_a_grid_larger_than_the_picture(self):
        # 3000 rows: many cells to a pixel; the one differing value still shows.
        rows, cols = 3000, 7
        ours = self.make_pair("BIGGGRID.grd", rows, cols)
        (self.folder.path / "same.asc").write_bytes(ours)
        run = self.grid2asc("diff", "BIGGGRID.grd", "same.asc", "-o", "same.png")
        self.assertEqual((run.returncode, run.stdout), (0, "0 values differ\n"), run.stderr)
        picture = Picture(self.folder.path / "same.png", rows, cols)
        self.assertEqual(picture.stray(pictures.DIFFERENCE_COLOURS[1], []), 0)
        trusted = bytearray(ours)
        start = self.field_offset(1234, 5, cols)
        trusted[start : start + 12] = b"************"
        (self.folder.path / "one.asc").write_bytes(bytes(trusted))
        run = self.grid2asc("diff", "BIGGGRID.grd", "one.asc", "-o", "one.png")
        self.assertEqual((run.returncode, run.stdout), (1, "1 value differs\n"), run.stderr)
        picture = Picture(self.folder.path / "one.png", rows, cols)
        left, top, right, bottom = (int(v) for v in picture.area)
        marked = np.argwhere(picture.is_colour(pictures.DIFFERENCE_COLOURS[1])[top:bottom, left:right])
        marked += [top, left]
        self.assertGreater(len(marked), 0)
        y0, y1, x0, x1 = picture.box(1234, 5, grow=1.5)
        # The block of cells it falls in: at least the cell's own box, a pixel more.
        self.assertTrue(((marked[:, 1] >= x0) & (marked[:, 1] <= x1)).all())
        self.assertTrue(((marked[:, 0] >= y0 - 2) & (marked[:, 0] <= y1 + 2)).all(), (marked.min(0), y0, y1))

    def test_nothing_is_overwritten_unless_asked(self):
        self.make_pair("KEEPGRID.grd", 2, 3)
        (self.folder.path / "kept.png").write_bytes(b"mine")
        run = self.grid2asc("show", "KEEPGRID.grd", "-o", "kept.png")
        self.assertEqual(run.returncode, 1)
        self.assertIn("kept.png is there already (--force replaces it)", run.stderr)
        self.assertEqual((self.folder.path / "kept.png").read_bytes(), b"mine")
        run = self.grid2asc("show", "--force", "KEEPGRID.grd", "-o", "kept.png")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue((self.folder.path / "kept.png").read_bytes().startswith(b"\x89PNG"))
        run = self.grid2asc("diff", "KEEPGRID.grd", "nothere.asc", "-o", "never.png")
        self.assertEqual(run.returncode, 2)
        self.assertIn("nothere.asc", run.stderr)
        self.assertFalse((self.folder.path / "never.png").exists())


if __name__ == "__main__":
    if pictures is None:
        print(f"SKIPPED: matplotlib is missing for {sys.executable} (Debian package python3-matplotlib)")
        sys.exit(SKIP_STATUS)
    unittest.main(verbosity=2)
