"""The examples of the user's pages, run as they stand, each in a fresh
folder made by tools/example_folder.sh, with the built programs first on the
PATH: README.md's, and those that moved from it into docs/guide.md and
docs/formats.md.

- One file (README.md): the dialogue shown is, line for line, what grid2asc
  prints for the sample's name on its standard input, but for the typed
  line a terminal echoes and the blanks that end the lines.
- Many files (README.md and docs/guide.md): every grid2asc-batch line of
  the section's first block ends with exit status 0, and where its comment
  names an output (`-> FILE`), that file is there.
- Checking an archive (docs/guide.md): the command of the section's first
  block prints, byte for byte, the section's second block, and ends with
  exit status 1.
- Reading an ASCII (a binary) grid file in Python, and opening grids with
  xarray (docs/formats.md): the section's Python block runs on the sample's
  conversion (on the sample grid), with the grid2asc package as installed.
- Python and pictures (README.md and docs/guide.md): every command of the
  section's first block ends with the exit status its comment gives (0
  where it gives none) and makes the file it names (`-> FILE`); README's
  Python block runs.

Run by CTest through tests/python/run_installed.py (the grid2asc package
installed, its python3 first on the PATH), with BUILD_DIR (the build) and
SOURCE_DIR (the checkout) in the environment.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.path.abspath(os.environ["BUILD_DIR"])
SOURCE_DIR = os.path.abspath(os.environ["SOURCE_DIR"])
README = os.path.join(SOURCE_DIR, "README.md")
GUIDE = os.path.join(SOURCE_DIR, "docs", "guide.md")
FORMATS = os.path.join(SOURCE_DIR, "docs", "formats.md")
EXAMPLE_FOLDER = os.path.join(SOURCE_DIR, "tools", "example_folder.sh")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.S | re.M)


def section_blocks(page, heading):
    """The fenced blocks of the section under `## heading` of the Markdown
    file `page`, each as (info string, text)."""
    with open(page, encoding="utf-8") as file:
        text = file.read()
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return [(match.group(1), match.group(2)) for match in FENCE.finditer(text[start : end if end > 0 else None])]


class ReadmeExamplesTest(unittest.TestCase):
    def fresh_folder(self):
        scratch = tempfile.TemporaryDirectory(prefix="readme-")
        self.addCleanup(scratch.cleanup)
        folder = os.path.join(scratch.name, "try")
        made = subprocess.run(["bash", EXAMPLE_FOLDER, folder], env={**os.environ, "BUILD_DIR": BUILD_DIR},
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        return folder

    def shell(self, command, folder, **options):
        # The built programs, then the python3 that has the grid2asc package.
        path = os.pathsep.join([BUILD_DIR, os.path.dirname(sys.executable), os.environ.get("PATH", "")])
        environment = {**os.environ, "PATH": path}
        return subprocess.run(["bash", "-c", command], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, **options)

    def test_one_file_dialogue(self):
        _, shown = section_blocks(README, "One file: grid2asc")[1]
        run = self.shell("printf 'KOLBANDE.94\\n' | grid2asc", self.fresh_folder())
        self.assertEqual(run.returncode, 0, run.stderr)
        printed = [line.rstrip() for line in run.stdout.decode().split("\r\n")]
        # The last line's end, and the one written once more at the end.
        expected = [line for line in shown.splitlines() if line != "KOLBANDE.94"] + ["", ""]
        self.assertEqual(printed, expected)

    def test_many_files_examples(self):
        lines = []
        for page in (README, GUIDE):
            _, block = section_blocks(page, "Many files: grid2asc-batch")[0]
            found = [(page, line) for line in block.splitlines() if line.startswith("grid2asc-batch ")]
            self.assertTrue(found, block)
            lines += found
        for page, line in lines:
            command, _, comment = line.partition("#")
            with self.subTest(page=os.path.basename(page), command=command.strip()):
                folder = self.fresh_folder()
                run = self.shell(command, folder, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                named = re.search(r"-> (\S+)", comment)
                if named:
                    self.assertTrue(os.path.isfile(os.path.join(folder, named.group(1))), comment)

    def test_migration_check_example(self):
        (_, command), (_, shown) = section_blocks(GUIDE, "Checking an archive before switching")[:2]
        run = self.shell(command, self.fresh_folder())
        self.assertEqual(run.stdout.decode(), shown)
        self.assertEqual(run.returncode, 1, run.stderr)

    def numpy_or_skip(self):
        try:
            import numpy  # noqa: F401  (only whether it is there)
        except ImportError:
            self.skipTest("numpy is missing (Debian package python3-numpy)")

    def test_python_reader_examples(self):
        self.numpy_or_skip()
        sections = ["Reading an ASCII grid file in Python", "Reading a binary grid file in Python",
                    "Opening grids with xarray"]
        for section in sections:
            with self.subTest(section):
                [block] = [text for info, text in section_blocks(FORMATS, section) if info == "python"]
                self.assertIn("grid2asc", block)
                self.assertNotIn("sys.path", block)
                folder = self.fresh_folder()
                converted = self.shell("printf 'KOLBANDE.94\\n' | grid2asc", folder)
                self.assertEqual(converted.returncode, 0, converted.stderr)
                run = subprocess.run([sys.executable, "-c", block], cwd=folder, capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)

    def test_python_and_pictures_examples(self):
        self.numpy_or_skip()
        for module in ("matplotlib", "xarray"):
            try:
                __import__(module)
            except ImportError:
                self.skipTest(f"{module} is missing (Debian package python3-{module})")
        sections = [(README, "Python, and pictures of the differences"),
                    (GUIDE, "Pictures and the migration report page")]
        for page, section in sections:
            with self.subTest(page=os.path.basename(page)):
                blocks = section_blocks(page, section)
                folder = self.fresh_folder()
                commands = [line for line in blocks[0][1].splitlines() if line.strip()]
                self.assertGreaterEqual(len(commands), 3, blocks[0][1])
                for line in commands:
                    command, _, comment = line.partition("#")
                    status = re.search(r"exit status (\d)", comment)
                    run = self.shell(command, folder, text=True)
                    self.assertEqual(run.returncode, int(status.group(1)) if status else 0, (line, run.stderr))
                    named = re.search(r"-> (\S+)", comment)
                    if named:
                        self.assertTrue(os.path.isfile(os.path.join(folder, named.group(1))), line)
                for info, block in blocks[1:]:
                    if info == "python":
                        run = subprocess.run([sys.executable, "-c", block], cwd=folder, capture_output=True,
                                             text=True)
                        self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
