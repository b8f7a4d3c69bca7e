"""grid2asc-batch over an archive: lists of files, shards and the JSON Lines report, on real files.

--files-from reads newline and NUL lists (names with blanks and line
ends), --shard K/N splits a tree of mixed sizes so that 1 to 7 shards
together write what one run writes, and --report gives an object for every
input as it finishes (every status), then a summary; a run killed midway
leaves the object of every file it finished.

Run by CTest with GRID2ASC_BATCH_EXE and GRIDGEN_EXE naming the built
programs, with the grid2asc package installed (run_installed.py).
"""

import json
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

BATCH = os.path.abspath(os.environ["GRID2ASC_BATCH_EXE"])
GRIDGEN = os.path.abspath(os.environ["GRIDGEN_EXE"])
RECORD_LENGTH = 1848


def tree_files(root):
    """Every file under root: relative name (str, with surrogate escapes) -> bytes."""
    root = Path(root)
    if not root.exists():
        return {}
    return {str(path.relative_to(root)): path.read_bytes() for path in sorted(root.rglob("*")) if path.is_file()}


def report_objects(path):
    with open(path, "rb") as file:
        return [json.loads(line) for line in file]


class ArchiveFolder(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="batch-archive-test.")
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)

    def grid(self, name, cols=7, rows=3, *settings):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([GRIDGEN, "--out", str(path), "--cols", str(cols), "--rows", str(rows), "--pattern",
                        "random", "--seed", str(len(name) + rows), *settings], check=True, stdout=subprocess.DEVNULL)
        return path

    def batch(self, *words, stdin=b"", status=None):
        run = subprocess.run([BATCH, "-q", *words], cwd=self.folder, input=stdin, capture_output=True)
        if status is not None:
            self.assertEqual(run.returncode, status, run.stderr.decode(errors="replace"))
        return run


class FilesFromTest(ArchiveFolder):
    def test_lists_of_names_convert_as_the_names_given(self):
        names = ["plain.grd", "with blanks.grd", " lead and trail .grd", "tab\there.grd", "caf\xe9.grd"]
        for name in names:
            self.grid("in/" + name)
        expected_dir = self.folder / "expected"
        expected_dir.mkdir()
        self.batch("--suffix", ".asc", "-o", "expected", *["in/" + name for name in names], status=0)
        expected = tree_files(expected_dir)
        self.assertEqual(len(expected), len(names))

        nul_list = b"".join(b"in/" + os.fsencode(name) + b"\0" for name in names)
        # A list of lines with CR LF ends, an empty line, and none at the last.
        line_list = b"\r\n".join(b"in/" + os.fsencode(name) for name in names)
        (self.folder / "nul.list").write_bytes(nul_list)
        (self.folder / "lines.list").write_bytes(line_list)
        cases = [
            ("nul_file", ("--files-from", "nul.list", "-0"), b"", names),
            ("nul_standard_input", ("--files-from", "-", "--null"), nul_list, names),
            ("lines_file", ("--files-from", "lines.list"), b"", names),
            ("lines_standard_input", ("--files-from=-",), line_list + b"\n\n", names),
            # The command line's names come first, then the list's.
            ("with_arguments", ("in/plain.grd", "--files-from", "-", "-0"), nul_list[nul_list.index(b"\0") + 1 :],
             names),
        ]
        for number, (what, words, stdin, converted) in enumerate(cases):
            with self.subTest(what):
                out = f"out{number}"
                (self.folder / out).mkdir()
                self.batch("--suffix", ".asc", "-o", out, "--report", f"{out}.jsonl", *words, stdin=stdin,
                           status=0)
                self.assertEqual(tree_files(self.folder / out),
                                 {name + ".asc": expected[name + ".asc"] for name in converted})
                inputs = [entry["input"] for entry in report_objects(self.folder / f"{out}.jsonl")[:-1]]
                self.assertCountEqual(inputs, ["in/" + name for name in converted])

    def test_a_nul_list_keeps_line_ends_inside_names(self):
        # grid2asc cannot take a name with a line end at its prompt: the
        # refusal names the file whole, line end and all.
        self.grid("in/line\nbreak.grd")
        self.grid("in/other.grd")
        run = self.batch("--suffix", ".asc", "--files-from", "-", "-0", stdin=b"in/other.grd\0in/line\nbreak.grd\0",
                         status=2)
        self.assertIn("in/line\nbreak.grd: grid2asc cannot convert a file of this name: its name holds a line end",
                      run.stderr.decode())
        self.assertFalse((self.folder / "in" / "other.grd.asc").exists())

    def test_lists_that_cannot_be_read_or_used(self):
        self.grid("a.grd")
        (self.folder / "empty.list").write_bytes(b"")
        cases = [
            (("--files-from", "nowhere.list"), 2, "nowhere.list: cannot read the list of files"),
            (("--files-from", "-", "--files-from", "-"), 2, "standard input once"),
            (("-0", "a.grd"), 2, "-0 goes with --files-from"),
            # An empty list is nothing to do.
            (("--files-from", "empty.list"), 0, ""),
        ]
        for words, status, fragment in cases:
            with self.subTest(words=words):
                run = self.batch(*words, status=status)
                self.assertIn(fragment, run.stderr.decode())


class ShardTest(ArchiveFolder):
    def make_tree(self):
        # Sizes from one row to 900, in three levels of folders.
        sizes = [900, 1, 40, 300, 2, 120, 600, 7, 450, 80, 250, 15, 3, 500, 60, 200, 33, 100]
        for number, rows in enumerate(sizes):
            self.grid(f"tree/level{number % 3}/sub{number % 2}/G{number:03d}GRID.94", 461, rows)
        return len(sizes)

    def test_one_to_seven_shards_make_one_run(self):
        count = self.make_tree()
        self.batch("-r", "tree", "-o", "single", "--report", "single.jsonl", status=0)
        single = tree_files(self.folder / "single")
        self.assertEqual(len(single), count)
        for shards in range(1, 8):
            with self.subTest(shards=shards):
                out = f"sharded{shards}"
                reports = []
                for k in range(shards):
                    reports.append(self.folder / f"{out}-{k}.jsonl")
                    self.batch("-r", "tree", "-o", out, "--shard", f"{k}/{shards}", "--report", str(reports[-1]),
                               status=0)
                self.assertEqual(tree_files(self.folder / out), single)
                inputs = []
                shard_bytes = []
                for k, report in enumerate(reports):
                    objects = report_objects(report)
                    summary = objects[-1]
                    self.assertEqual(summary["shard"], f"{k}/{shards}")
                    self.assertEqual(summary["all_inputs"], count)
                    self.assertEqual(summary["inputs"], len(objects) - 1)
                    inputs += [entry["input"] for entry in objects[:-1]]
                    shard_bytes.append(summary["bytes_read"])
                self.assertCountEqual(inputs, [entry["input"] for entry in report_objects(self.folder /
                                                                                         "single.jsonl")[:-1]])
                # The largest grid is 901 of 4073 records: no grid dominates
                # up to 4 shards, and the bytes are balanced within 25 %.
                even = sum(shard_bytes) / shards
                if shards <= 4:
                    self.assertLessEqual(max(shard_bytes), 1.25 * even, shard_bytes)
                    self.assertGreaterEqual(min(shard_bytes), 0.75 * even, shard_bytes)

    def test_the_extra_files_of_a_migration_check_once_over_the_shards(self):
        names = [f"G{number:03d}GRID.94" for number in range(6)]
        for number, name in enumerate(names):
            self.grid(name, 7, number + 1)
        self.batch("-o", "trusted", *names, status=0)
        (self.folder / "trusted" / "OTHER.asc").write_bytes(b"no grid maps to it\r\n")
        entries = []
        for k in range(3):
            run = self.batch("--compare", "trusted", "--shard", f"{k}/3", "--report", f"r{k}.jsonl", *names,
                             status=0)
            objects = report_objects(self.folder / f"r{k}.jsonl")
            entries += objects[:-1]
            # A trusted file of another shard's input is no extra file.
            self.assertEqual(run.stdout.decode().count("extra"), 1 if k == 0 else 0, run.stdout)
        self.assertCountEqual([(entry["input"], entry["status"]) for entry in entries],
                              [(name, "same") for name in names] + [(None, "extra")])

    def test_a_list_in_any_order_is_split_the_same_way(self):
        # Many grids of one size, so that ties decide most of the deal.
        names = []
        for number in range(24):
            rows = 5 if number % 3 else 1 + number
            names.append(str(self.grid(f"g/{(number * 7) % 24:02d}/G{number:03d}GRID.94", 7, rows)
                             .relative_to(self.folder)))
        orders = [names, sorted(names), sorted(names, key=lambda name: name[::-1])]
        memberships = []
        for number, order in enumerate(orders):
            (self.folder / f"list{number}").write_text("".join(name + "\n" for name in order))
            shard_of = {}
            for k in range(3):
                report = self.folder / f"order{number}-{k}.jsonl"
                self.batch("--files-from", f"list{number}", "-o", f"out{number}", "--shard", f"{k}/3",
                           "--report", str(report), status=0)
                for entry in report_objects(report)[:-1]:
                    self.assertNotIn(entry["input"], shard_of)  # in one shard only
                    shard_of[entry["input"]] = k
            self.assertEqual(sorted(shard_of), sorted(names))  # every file in a shard
            memberships.append(shard_of)
        self.assertEqual(memberships[1], memberships[0])
        self.assertEqual(memberships[2], memberships[0])

    def test_a_shard_given_twice_is_a_usage_error(self):
        self.grid("G000GRID.94")
        run = self.batch("--shard", "0/2", "--shard", "1/2", "G000GRID.94", status=2)
        self.assertIn("--shard given twice", run.stderr.decode())
        self.assertFalse((self.folder / "G000ASCD.94").exists())

    def test_a_shard_refuses_what_the_whole_run_refuses(self):
        # Two inputs writing one output: whichever shard either falls in.
        self.grid("a/tile1.grd")
        self.grid("b/tile1.grd", 7, 200)
        (self.folder / "out").mkdir()
        for k in range(2):
            with self.subTest(shard=k):
                run = self.batch("-o", "out", "--shard", f"{k}/2", "a/tile1.grd", "b/tile1.grd", status=2)
                self.assertIn("a/tile1.grd and b/tile1.grd would all write out/tileASCrd", run.stderr.decode())
                self.assertEqual(list((self.folder / "out").iterdir()), [])


class ReportTest(ArchiveFolder):
    def check_entry(self, entry, **expected):
        self.assertEqual(entry["type"], "file")
        for key, value in expected.items():
            self.assertEqual(entry[key], value, f"{key} of {entry}")

    def test_an_object_for_every_status(self):
        good = self.grid("KOLBANDE.94", 461, 4)
        self.grid("KOLBANDC.94", 7, 10, "--cut_short", "100")
        self.grid("KOLBANDW.94", 5, 2)
        self.batch("KOLBANDW.94", status=0)  # its output is there before the run below
        run = self.batch("--skip-existing", "--report", "run.jsonl", "KOLBANDE.94", "KOLBANDC.94", "KOLBANDW.94",
                         status=1)
        objects = report_objects(self.folder / "run.jsonl")
        self.assertEqual([entry["type"] for entry in objects], ["file", "file", "file", "summary"])
        for line in (self.folder / "run.jsonl").read_bytes().splitlines():
            self.assertRegex(line, rb'"seconds":\d+\.\d{3}[,}]')
        by_input = {entry["input"]: entry for entry in objects[:-1]}
        ascii_size = (self.folder / "KOLBASCE.94").stat().st_size
        self.check_entry(by_input["KOLBANDE.94"], output="KOLBASCE.94", status="converted",
                         bytes_read=5 * RECORD_LENGTH, bytes_written=ascii_size, rows=4, error=None)
        failed = by_input["KOLBANDC.94"]
        self.check_entry(failed, output="KOLBASCC.94", status="failed", rows=9)
        self.assertEqual(failed["error"]["number"], "F6501")
        self.assertIn("end of file", failed["error"]["text"])
        self.assertIn(failed["error"]["text"], run.stderr.decode())
        self.check_entry(by_input["KOLBANDW.94"], output="KOLBASCW.94", status="skipped", bytes_written=0)
        summary = objects[-1]
        self.assertEqual({key: summary[key] for key in ("converted", "failed", "skipped", "inputs", "exit_status")},
                         {"converted": 1, "failed": 1, "skipped": 1, "inputs": 3, "exit_status": 1})
        self.assertEqual(summary["bytes_written"], sum(entry["bytes_written"] for entry in objects[:-1]))

        # --compare: the same file, a different one, a missing one, an extra one.
        trusted = self.folder / "trusted"
        trusted.mkdir()
        (trusted / "KOLBASCE.94").write_bytes((self.folder / "KOLBASCE.94").read_bytes())
        changed = bytearray((self.folder / "KOLBASCW.94").read_bytes())
        changed[-5] = ord("9") if changed[-5] != ord("9") else ord("8")
        (trusted / "KOLBASCW.94").write_bytes(bytes(changed))
        (trusted / "OTHER.asc").write_bytes(b"not ours\r\n")
        self.grid("KOLBANDM.94", 3, 1)
        self.batch("--compare", "trusted", "--report", "compare.jsonl", "KOLBANDE.94", "KOLBANDW.94",
                   "KOLBANDM.94", status=1)
        objects = report_objects(self.folder / "compare.jsonl")
        entries = {entry["input"]: entry for entry in objects[:-1]}
        self.check_entry(entries["KOLBANDE.94"], output="trusted/KOLBASCE.94", status="same", bytes_written=0)
        different = entries["KOLBANDW.94"]
        self.check_entry(different, output="trusted/KOLBASCW.94", status="different")
        self.assertEqual(different["first_difference"]["line"], 4)
        self.check_entry(entries["KOLBANDM.94"], output="trusted/KOLBASCM.94", status="missing")
        self.check_entry(entries[None], output="trusted/OTHER.asc", status="extra")
        summary = objects[-1]
        self.assertEqual({key: summary[key] for key in ("same", "different", "missing", "extra")},
                         {"same": 1, "different": 1, "missing": 1, "extra": 1})

    def test_a_name_in_no_encoding_keeps_its_bytes(self):
        name = b"caf\xe9 grid.grd"
        path = self.folder / os.fsdecode(name)
        self.grid(os.fsdecode(name))
        self.batch("--suffix", ".asc", "--report", "r.jsonl", os.fsdecode(name), status=0)
        line = (self.folder / "r.jsonl").read_bytes().splitlines()[0]
        self.assertIn(rb'"input":"caf\udce9 grid.grd"', line)
        self.assertEqual(os.fsencode(json.loads(line)["input"]), name)
        self.assertTrue(path.exists())

    def test_a_report_already_there_is_never_replaced(self):
        self.grid("KOLBANDE.94")
        (self.folder / "r.jsonl").write_bytes(b"earlier\n")
        for words in ((), ("--force",)):
            with self.subTest(words=words):
                run = self.batch(*words, "--report", "r.jsonl", "KOLBANDE.94", status=2)
                self.assertIn("r.jsonl: the report file is already there", run.stderr.decode())
                self.assertFalse((self.folder / "KOLBASCE.94").exists())
                self.assertEqual((self.folder / "r.jsonl").read_bytes(), b"earlier\n")

    def test_a_report_that_is_no_regular_file(self):
        self.grid("KOLBANDE.94")
        (self.folder / "folder").mkdir()
        cases = [
            # A device is written as it is, even with --force: never removed.
            ("/dev/null", 0, ""),
            ("/dev/full", 1, "/dev/full: report file: write failed: No space left on device"),
            ("-", 0, ""),
            ("folder", 2, "folder: the report file is a folder; nothing converted"),
        ]
        for name, status, message in cases:
            with self.subTest(name):
                run = self.batch("--force", "--report", name, "KOLBANDE.94", status=status)
                self.assertIn(message, run.stderr.decode())
                if name.startswith("/dev/"):
                    self.assertTrue(stat.S_ISCHR(os.stat(name).st_mode), name)
                if name == "-":
                    self.assertEqual([entry["type"] for entry in map(json.loads, run.stdout.splitlines())],
                                     ["file", "summary"])

    def test_a_killed_run_leaves_the_objects_of_the_files_it_finished(self):
        names = [f"K{number:03d}GRID.94" for number in range(60)]
        for name in names:
            self.grid(name, 461, 400)
        process = subprocess.Popen([BATCH, "-q", "-j", "1", "--report", "r.jsonl", *names], cwd=self.folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = self.folder / "r.jsonl"
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            if report.exists() and report.read_bytes().count(b"\n") >= 3:
                break
            time.sleep(0.005)
        process.send_signal(signal.SIGKILL)
        process.wait()
        data = report.read_bytes()
        self.assertTrue(data.endswith(b"\n"), data[-100:])
        objects = [json.loads(line) for line in data.splitlines()]
        self.assertGreaterEqual(len(objects), 3)
        self.assertLess(len(objects), len(names), "the run ended before it was killed")
        self.assertTrue(all(entry["type"] == "file" for entry in objects))  # no summary: it was killed
        for entry in objects:
            self.assertEqual(entry["status"], "converted")
            output = self.folder / entry["output"]
            self.assertEqual(output.stat().st_size, entry["bytes_written"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
