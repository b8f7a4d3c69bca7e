"""Shards of one tree run at once by GNU parallel add up to a single run.

Four runs of grid2asc-batch --shard K/4, started together by GNU parallel
over one tree into one output folder as docs/guide.md's recipe starts them,
write the files a single run writes, byte for byte, and their reports,
concatenated, are the single run's; and still are after one task is run
again alone and after the failed one is run again with --retry-failed.

Run by CTest with GRID2ASC_BATCH_EXE and GRIDGEN_EXE naming the built
programs; reported as skipped where GNU parallel is missing (Debian
package parallel).
"""

import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import shard_tree

SKIP_STATUS = 77
BATCH = os.path.abspath(os.environ["GRID2ASC_BATCH_EXE"])
GRIDGEN = os.path.abspath(os.environ["GRIDGEN_EXE"])
SHARDS = 4
# The jq examples of the manual and of docs/guide.md, as they stand there.
JQ_ADD_UP = """map(select(.type == "summary")) |
    {inputs: map(.inputs) | add, converted: map(.converted) | add,
     failed: map(.failed) | add, bytes_written: map(.bytes_written) | add}"""
JQ_FAILED = 'select(.status == "failed") | "\\(.input): \\(.error.text)"'


class ParallelShardsTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="parallel-shards-test.")
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)
        shard_tree.make_tree(GRIDGEN, self.folder / "tree")

    def batch(self, *words):
        return subprocess.run([BATCH, "-q", *words], cwd=self.folder, capture_output=True, text=True)

    def parallel(self, *words, tasks=(), log="jobs.log"):
        """GNU parallel, its tasks each the guide's recipe (the task's report
        removed, its share converted again over what is there); with no
        tasks, the command and the tasks are the log's."""
        command = (f"rm -f reports/{{}}.jsonl && {shlex.quote(BATCH)} -q --force -r tree -o sharded"
                   f" --shard {{}}/{SHARDS} --report reports/{{}}.jsonl")
        given = [command, ":::", *[str(task) for task in tasks]] if tasks else []
        return subprocess.run(["parallel", "--will-cite", "--joblog", log, *words, *given],
                              cwd=self.folder, capture_output=True, text=True)

    def check_shards(self):
        reports = [str(self.folder / "reports" / f"{k}.jsonl") for k in range(SHARDS)]
        problems = shard_tree.check(self.folder / "single", self.folder / "single.jsonl",
                                    self.folder / "sharded", reports, self.folder)
        self.assertEqual(problems, [])
        return reports

    def test_four_shards_at_once_are_one_run(self):
        single = self.batch("-r", "tree", "-o", "single", "--report", "single.jsonl")
        self.assertEqual(single.returncode, 1, single.stderr)  # the grid cut short fails
        self.assertIn("COASTCUT.94", single.stderr)

        (self.folder / "reports").mkdir()
        run = self.parallel("--jobs", str(SHARDS), tasks=range(SHARDS))
        # parallel's status is the number of runs that failed: the one whose
        # shard holds the grid cut short.
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stderr.count("COASTCUT.94: run-time error F6501"), 1, run.stderr)
        reports = self.check_shards()
        # The manual's jq example adds the shards up to the single run's summary.
        concatenated = b"".join(Path(report).read_bytes() for report in reports)
        added = subprocess.run(["jq", "-s", JQ_ADD_UP], input=concatenated, capture_output=True, check=True)
        single_summary = shard_tree.read_report(self.folder / "single.jsonl")[-1]
        self.assertEqual(json.loads(added.stdout),
                         {key: single_summary[key] for key in ("inputs", "converted", "failed", "bytes_written")})
        failed = subprocess.run(["jq", "-r", JQ_FAILED], input=concatenated, capture_output=True, check=True)
        self.assertEqual(failed.stdout.decode().splitlines(),
                         ["tree/north/coast/COASTCUT.94: run-time error F6501: READ(tree/north/coast/COASTCUT.94)"
                          " - end of file encountered"])
        # The shards are balanced by bytes: none far from an even share.
        sizes = shard_tree.shard_bytes(reports)
        even = sum(sizes) / SHARDS
        self.assertLessEqual(max(sizes), 1.25 * even, sizes)

        # One task that did not fail, run again alone: it converts its share
        # again over its first try's outputs, and its report is the new
        # run's alone (a refused run would leave the old one and exit 2).
        failing = next(k for k, report in enumerate(reports) if shard_tree.read_report(report)[-1]["failed"])
        again = (failing + 1) % SHARDS
        # The report written anew: a later time than the first try's (its
        # bytes can be the same, down to the milliseconds of a fast run).
        first_try = Path(reports[again]).stat().st_mtime_ns
        rerun = self.parallel(tasks=[again], log="again.log")
        self.assertEqual(rerun.returncode, 0, rerun.stderr)
        self.assertGreater(Path(reports[again]).stat().st_mtime_ns, first_try)
        self.check_shards()
        # The failed task, run again from parallel's log, fails again alone.
        retried = self.parallel("--retry-failed")
        self.assertEqual(retried.returncode, 1, retried.stderr)
        self.assertEqual(retried.stderr.count("COASTCUT.94: run-time error F6501"), 1, retried.stderr)
        self.check_shards()


if __name__ == "__main__":
    for program, package in (("parallel", "parallel"), ("jq", "jq")):
        if shutil.which(program) is None:
            print(f"SKIPPED: {program} is missing (Debian package {package})")
            sys.exit(SKIP_STATUS)
    unittest.main(verbosity=2)
