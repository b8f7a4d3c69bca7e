"""The migration report page of python3 -m grid2asc report, in Debian's headless Chromium.

A grid2asc-batch --compare run over grids whose trusted files are the same,
differ in known values, are cut short, are missing, or are extra, under
names that are markup (X<i>BAND.94), hold a quote and an ampersand, or
are no UTF-8; then the page made of its report. In Chromium the page loads
with no exception, console error or refused load (its Content-Security-
Policy lets nothing in from outside, so its own script running proves it
is the one the policy allows); its table holds every file of the report,
each name as text; the table sorts by verdict; each differing file has its
map, a PNG that the browser decoded; and the totals are in the screenshot's
first screen (the screenshot is kept as GRID2ASC_SCREENSHOT names it).

Run by CTest through run_installed.py; reported as skipped where Chromium
or matplotlib is missing (Debian packages chromium and python3-matplotlib).
"""

import json
import os
import re
import subprocess
import sys
import unittest

from numpy_or_skip import SKIP_STATUS, import_numpy

np = import_numpy(__name__ == "__main__")

from chromium_page import ChromiumPage, chromium_program
from test_ascii_grid import GridFolder

try:
    import matplotlib  # noqa: F401
except ImportError:  # pragma: no cover - reported as a skip
    matplotlib = None

BATCH = os.path.abspath(os.environ["GRID2ASC_BATCH_EXE"])
GRIDGEN = os.path.abspath(os.environ["GRIDGEN_EXE"])

# name of the grid (bytes), its trusted file's name, what is done to the trusted file
GRIDS = [
    (b"KOLBANDE.94", b"KOLBASCE.94", "same"),
    (b"X<i>BAND.94", b"X<i>ASCD.94", "values"),
    (b'Q"&BAND.94', b'Q"&BASC.94', "cut"),
    (b"BAD\xffBAND.94", b"BAD\xffASCD.94", "values"),
    (b"GONEBAND.94", b"GONEASCD.94", "missing"),
]


class ReportPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.grids = GridFolder()
        folder = cls.folder = cls.grids.path
        (folder / "grids").mkdir()
        (folder / "trusted").mkdir()
        for index, (name, _, _) in enumerate(GRIDS):
            subprocess.run([GRIDGEN, "--out", os.path.join(os.fsencode(folder), b"grids", name), "--cols", "9",
                            "--rows", "5", "--pattern", "ramp", "--base", str(index), "--col_step", "0.5"],
                           check=True, stdout=subprocess.DEVNULL)
        subprocess.run([BATCH, "-q", "-o", "trusted", "-r", "grids"], cwd=folder, check=True)
        for name, trusted, change in GRIDS:
            path = os.path.join(os.fsencode(folder), b"trusted", trusted)
            with open(path, "rb") as file:
                data = bytearray(file.read())
            if change == "values":
                # Row 2, values 3 and 8 (the second line of the row).
                start = 66 + 74 + 74 + 38
                data[start + 24 : start + 36] = b"   -1.000000"
                data[start + 74 + 12 : start + 74 + 24] = b"   -2.000000"
            elif change == "cut":
                data = data[: 66 + 74 + 3 * (74 + 38)]
            elif change == "missing":
                os.unlink(path)
                continue
            with open(path, "wb") as file:
                file.write(bytes(data))
        (folder / "trusted" / "X<b>ASCX.94").write_bytes(b"an extra file\r\n")
        run = subprocess.run([BATCH, "-q", "--compare", "trusted", "--report", "report.jsonl", "-r", "grids"],
                             cwd=folder, capture_output=True)
        assert run.returncode == 1, run.stderr
        cls.report = [json.loads(line) for line in (folder / "report.jsonl").read_text("utf-8", "surrogateescape")
                      .splitlines()]
        environment = {**os.environ, "PATH": os.path.dirname(BATCH) + os.pathsep + os.environ.get("PATH", "")}
        cls.made = subprocess.run([sys.executable, "-m", "grid2asc", "report", "report.jsonl", "-o", "page.html"],
                                  cwd=folder, capture_output=True, text=True, env=environment)
        cls.page = folder / "page.html"

    @classmethod
    def tearDownClass(cls):
        cls.grids.cleanup()

    def files(self):
        return [item for item in self.report if item["type"] == "file"]

    def test_the_page_is_made_whole_and_self_contained(self):
        self.assertEqual(self.made.returncode, 0, self.made.stderr)
        self.assertEqual(self.made.stderr, "")
        text = self.page.read_text("utf-8")
        # Nothing the browser would fetch: every src and href is inside the page.
        self.assertEqual(re.findall(r'(?:src|href)="(?!data:image/png;base64,|#)[^"]*"', text), [])
        # Markup in names is text.
        self.assertNotIn("X<i>", text)
        self.assertNotIn("X<b>", text)
        self.assertIn("X&lt;i&gt;BAND.94", text)
        self.assertIn("Q&quot;&amp;BAND.94", text)
        self.assertIn("BAD\\xFFBAND.94", text)

    def test_other_objects_of_a_report_and_a_report_that_is_none(self):
        lines = (self.folder / "report.jsonl").read_bytes().splitlines(keepends=True)
        folder_line = b'{"type":"folder","folder":"out<x>","status":"not_listed","error":null}\n'
        cases = [
            ("folder.jsonl", folder_line + b"".join(lines), 0, ""),
            ("broken.jsonl", lines[0] + b"{not json\n", 1, "broken.jsonl: line 2 is no JSON object"),
        ]
        for name, content, status, said in cases:
            with self.subTest(name):
                (self.folder / name).write_bytes(content)
                run = subprocess.run([sys.executable, "-m", "grid2asc", "report", name, "-o", name + ".html",
                                      "--batch", BATCH], cwd=self.folder, capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(said, run.stderr)
                if status == 0:
                    page = (self.folder / (name + ".html")).read_text("utf-8")
                    self.assertIn("folder out&lt;x&gt;", page)
                    self.assertEqual(page.count('<img class="map"'), 3)
                else:
                    self.assertFalse((self.folder / (name + ".html")).exists())

    def test_in_chromium(self):
        statuses = [item["status"] for item in self.files()]
        self.assertEqual(sorted(statuses), ["different", "different", "different", "extra", "missing", "same"])
        with ChromiumPage(width=1000, height=800) as browser:
            browser.open(self.page.as_uri())
            self.assertEqual(browser.evaluate("document.documentElement.getAttribute('data-ready')"), "1",
                             "the page's script did not run")
            rows = browser.evaluate(
                "Array.from(document.querySelectorAll('#files tbody tr'), r => Array.from(r.cells, c => c.textContent))")
            self.assertEqual(len(rows), len(self.files()))
            shown = {os.fsencode(item["input"]).decode("utf-8", "backslashreplace").replace("\\xff", "\\xFF")
                     if item["input"] else "(none)" for item in self.files()}
            self.assertEqual({row[1] for row in rows}, shown)
            self.assertIn("grids/X<i>BAND.94", shown)
            self.assertEqual(browser.evaluate("document.querySelectorAll('i, b').length"), 0)
            # Worst first; one click keeps that order, a second turns it round.
            rank = ["failed", "different", "missing", "extra", "same"]
            self.assertEqual([row[0] for row in rows], sorted((row[0] for row in rows), key=rank.index))
            verdicts = ("Array.from(document.querySelectorAll('#files tbody tr'), r => r.cells[0].textContent)")
            browser.evaluate("document.querySelector('#files th button').click()")
            self.assertEqual(browser.evaluate(verdicts), [row[0] for row in rows])
            browser.evaluate("document.querySelector('#files th button').click()")
            self.assertEqual(browser.evaluate(verdicts), [row[0] for row in rows][::-1])
            # Each differing file its map, decoded by the browser.
            maps = browser.evaluate(
                "Array.from(document.querySelectorAll('section.file'), s => {"
                " const i = s.querySelector('img.map');"
                " return [s.querySelector('h2').textContent, i ? i.complete && i.naturalWidth : 0]; })")
            different = [os.fsencode(item["input"]).decode("utf-8", "backslashreplace").replace("\\xff", "\\xFF")
                         for item in self.files() if item["status"] == "different"]
            self.assertEqual(sorted(name for name, _ in maps), sorted(different))
            self.assertTrue(all(width > 100 for _, width in maps), maps)
            # The totals, as the report's summary gives them, on the first screen.
            totals = browser.evaluate(
                "Array.from(document.querySelectorAll('#totals .total'), t => t.textContent)")
            summary = [item for item in self.report if item["type"] == "summary"][0]
            for verdict in ("same", "different", "missing", "extra", "failed"):
                self.assertIn(f"{summary[verdict]}{verdict}", totals)
            bottom = browser.evaluate("document.getElementById('totals').getBoundingClientRect().bottom")
            self.assertLess(bottom, 800)
            screenshot = browser.screenshot()
            self.assertEqual(browser.problems, [])
        self.assertTrue(screenshot.startswith(b"\x89PNG"))
        kept = os.environ.get("GRID2ASC_SCREENSHOT")
        if kept:
            with open(kept, "wb") as file:
                file.write(screenshot)


if __name__ == "__main__":
    if chromium_program() is None:
        print("SKIPPED: no chromium here (Debian package chromium)")
        sys.exit(SKIP_STATUS)
    if matplotlib is None:
        print(f"SKIPPED: matplotlib is missing for {sys.executable} (Debian package python3-matplotlib)")
        sys.exit(SKIP_STATUS)
    unittest.main(verbosity=2)
