"""The grid2asc package as installed: what import grid2asc brings, python3 -m
grid2asc info, and the one-line advice where a package it needs is missing.

Run by CTest through run_installed.py, with GRID2ASC_EXE and GRIDGEN_EXE
naming the built programs and GRID2ASC_SOURCE_DIR the checkout.
"""

import os
import subprocess
import sys
import unittest

from numpy_or_skip import import_numpy

np = import_numpy(__name__ == "__main__")

import grid2asc
from test_ascii_grid import GridFolder

SOURCE_DIR = os.path.abspath(os.environ["GRID2ASC_SOURCE_DIR"])


def python(code, *arguments, cwd=None):
    return subprocess.run([sys.executable, "-c", code, *arguments], capture_output=True, text=True, cwd=cwd)


def module_run(hidden, arguments):
    """The code of python3 -m grid2asc ARGUMENTS with the modules `hidden` made unimportable."""
    hide = "".join(f"sys.modules[{name!r}] = None; " for name in hidden)
    return (f"import runpy, sys; {hide}sys.argv = ['grid2asc', *{list(arguments)!r}]; "
            "runpy.run_module('grid2asc', run_name='__main__', alter_sys=True)")


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.grids = GridFolder()
        cls.good = cls.grids.converted("INFOGRID.grd", "--cols", "3", "--rows", "2", "--value", "1", "2", "1000000")
        cls.binary = cls.grids.path / "INFOGRID.grd"

    @classmethod
    def tearDownClass(cls):
        cls.grids.cleanup()

    def test_installed_outside_the_checkout_with_its_metadata(self):
        self.assertFalse(os.path.abspath(grid2asc.__file__).startswith(os.path.join(SOURCE_DIR, "python", "")),
                         grid2asc.__file__)
        from importlib.metadata import entry_points, version

        self.assertEqual(version("grid2asc"), grid2asc.__version__)
        backends = {entry.name: entry.value for entry in entry_points(group="xarray.backends")}
        self.assertEqual(backends.get("grid2asc"), "grid2asc.xarray_backend:GridBackend")

    def test_the_readers_import_nothing_the_pictures_or_xarray_need(self):
        run = python(
            "import sys, grid2asc; from grid2asc import read_ascii_grid, read_binary_grid; "
            "read_ascii_grid(sys.argv[1]); read_binary_grid(sys.argv[2]); "
            "print(sorted(m for m in ('matplotlib', 'xarray', 'pandas') if m in sys.modules))",
            str(self.good), str(self.binary),
        )
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "[]\n", ""))

    def test_info_is_the_readers_summary(self):
        # python3 -m grid2asc info and the readers' file run on its own give the same report.
        files = [str(self.good), str(self.binary)]
        info = subprocess.run([sys.executable, "-m", "grid2asc", "info", *files], capture_output=True, text=True)
        alone = subprocess.run([sys.executable, grid2asc.ascii_grid.__file__, *files], capture_output=True, text=True)
        self.assertEqual(info.returncode, 1)
        self.assertEqual((info.stdout, info.stderr), (alone.stdout, alone.stderr))
        self.assertIn(f"{self.good}: 2 rows of 3 values", info.stdout)
        self.assertIn("too wide (asterisks): 1", info.stdout)
        self.assertTrue(info.stderr.startswith(f"{self.binary}: line 1: "), info.stderr)

    def test_the_checkouts_old_module_name_still_imports(self):
        # Scripts that put python/ on sys.path and import ascii_grid, as before.
        shim = os.path.join(SOURCE_DIR, "python", "ascii_grid.py")
        run = subprocess.run([sys.executable, shim, str(self.good)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("2 rows of 3 values", run.stdout)
        imported = python(f"import sys; sys.path.insert(0, {os.path.dirname(shim)!r}); "
                          "from ascii_grid import read_ascii_grid; print(read_ascii_grid(sys.argv[1]).values.shape)",
                          str(self.good))
        self.assertEqual(imported.stdout, "(2, 3)\n", imported.stderr)

    def test_a_missing_package_is_told_in_one_line(self):
        png = str(self.grids.path / "never.png")
        cases = [
            # hidden, command, exit status, what the line must name
            (["numpy"], ["info", str(self.good)], 1, "python3-numpy"),
            (["matplotlib"], ["show", str(self.binary), "-o", png], 1, "python3-matplotlib"),
            (["matplotlib"], ["diff", str(self.good), str(self.good), "-o", png], 2, "python3-matplotlib"),
            (["matplotlib"], ["report", str(self.good), "-o", png], 1, "python3-matplotlib"),
        ]
        for hidden, arguments, status, debian in cases:
            with self.subTest(arguments[0], hidden=hidden):
                run = python(module_run(hidden, arguments))
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertTrue(run.stderr.startswith(f"python3 -m grid2asc {arguments[0]}: "), run.stderr)
                self.assertIn(f"apt-get install {debian}", run.stderr)
                self.assertIn(f"pip install {hidden[0]}", run.stderr)
                self.assertFalse(os.path.exists(png))
        # Imported, the backend says the same of xarray in its ImportError.
        run = python("import sys; sys.modules['xarray'] = None\n"
                     "try:\n    import grid2asc.xarray_backend\nexcept ImportError as e:\n    print(e)")
        self.assertIn("apt-get install python3-xarray", run.stdout, run.stderr)
        self.assertIn("pip install xarray", run.stdout)

    def test_usage_errors_and_the_version(self):
        run = subprocess.run([sys.executable, "-m", "grid2asc"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage: python3 -m grid2asc", run.stderr)
        run = subprocess.run([sys.executable, "-m", "grid2asc", "--version"], capture_output=True, text=True)
        self.assertEqual(run.stdout, f"grid2asc {grid2asc.__version__}\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
