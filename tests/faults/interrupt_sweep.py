#!/usr/bin/env python3
"""Interrupt sweep over the built grid2asc-batch: SIGINT sent while each of
its file system calls in turn is held.

One grid is converted into a new -o folder with a report, once with
--fsync and once without. A run without faults is traced once with strace to
count the calls of each kind that put an output in place (the writes, the
flushes, the closes, the link or rename, the removals) and the opens. Then,
for each kind and each of its calls in turn, the run is made again under
strace with that one call held for a moment (-e inject=CALL:delay_enter=..:
when=N); while it is held, SIGINT is sent to the process as a terminal
sends it. Each run must hold:

- exit status 130, or 0 when the signal came once the run was over (then
  with the whole output and its summary);
- no temporary file left, nor any file but the input, the output and the
  report;
- what the run says agrees with the disk: an output is there, byte for
  byte the right one, exactly when the stopped line (or the summary) counts
  it converted and the report holds it as converted;
- the report ends with its summary object.

Each call is held once more for longer, and a second SIGINT sent more
than a second after the first, while the call is still held: the process
ends at once, and must still leave no temporary file, no output but the
right one, and a report that ends with its summary.

A run whose held call came before the program took its interrupts (the
loader's, the start-up's), and so was ended by the signal itself, is left
out, not judged. Prints the count of runs and of passes; exit status 0 when
every judged run passed, 1 when one did not, 77 when strace cannot trace
here (unless --require).
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from fault_sweep import files_under, read_file, strace_works

INPUT = "KOLBANDE.94"
OUTPUT = "out/KOLBASCE.94"
REPORT = "rep.jsonl"
HELD_CALLS = ["openat", "write", "close", "fsync", "fdatasync", "link", "linkat", "rename", "renameat",
              "renameat2", "unlink", "unlinkat"]
HOLD_MICROSECONDS = 400000
# A second interrupt comes after SECOND_AFTER, while the call is still held.
SECOND_HOLD_MICROSECONDS = 2000000
SECOND_AFTER = 1.1
SCENARIOS = [
    ("with --fsync", ["-j", "1", "--fsync", "-o", "out", "--report", REPORT, INPUT]),
    ("without --fsync", ["-j", "1", "-o", "out", "--report", REPORT, INPUT]),
]
WATCH_TAKEN = re.compile(r"rt_sigprocmask\(SIG_BLOCK, \[[^\]]*INT")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batch", required=True, help="the built grid2asc-batch")
    parser.add_argument("--gridgen", required=True, help="the grid generator")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="runs at once (default: the processors this process may use)")
    parser.add_argument("--require", action="store_true", help="fail, not skip, where strace cannot trace")
    return parser.parse_args()


def fresh_folder(input_bytes):
    folder = tempfile.mkdtemp(prefix="grid2asc-interrupt-sweep-")
    with open(os.path.join(folder, INPUT), "wb") as f:
        f.write(input_bytes)
    return folder


def call_counts(batch, input_bytes, options):
    """How often the main thread makes each held call in a run without
    faults, and how many of each come before the first temporary file is
    made (while the run is planned and its report made)."""
    folder = fresh_folder(input_bytes)
    try:
        trace = os.path.join(folder, ".trace")
        subprocess.run(["strace", "-qq", "-o", trace, "-e", "trace=" + ",".join(HELD_CALLS), batch] + options,
                       cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
        counts = {name: 0 for name in HELD_CALLS}
        planning = None
        with open(trace, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                if planning is None and ".grid2asc-batch-" in line:
                    planning = dict(counts)
                match = re.match(r"^(\w+)\(", line)
                if match and match.group(1) in counts:
                    counts[match.group(1)] += 1
        return counts, planning or dict(counts)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def held_now(trace, call):
    """The thread holding `call` now (its line begun, not ended) and that
    line, or (None, None)."""
    text = read_file(trace) or b""
    last = text.rsplit(b"\n", 1)[-1].decode(errors="replace")
    match = re.match(r"^(\d+) +(\w+)\(", last)
    if match and match.group(2) == call:
        return int(match.group(1)), last
    return None, None


def one_run(batch, input_bytes, expected, options, call, when, second=False, planning=False):
    """(label, problems or None when left out); with `second`, a second
    SIGINT while the call is still held, `planning` when the call comes
    before any file is under way."""
    label = "%s #%d%s" % (call, when, ", a second SIGINT" if second else "")
    folder = fresh_folder(input_bytes)
    try:
        trace = os.path.join(folder, ".trace")
        hold = SECOND_HOLD_MICROSECONDS if second else HOLD_MICROSECONDS
        command = ["strace", "-f", "-qq", "-y", "-o", trace, "-e", "signal=none", "-e",
                   "trace=%s,rt_sigprocmask" % call, "-e",
                   "inject=%s:delay_enter=%d:when=%d" % (call, hold, when), batch] + options
        process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        sent = False
        held_line = None
        while process.poll() is None and time.monotonic() < deadline:
            thread, held_line = held_now(trace, call)
            if thread is not None:
                os.kill(thread, signal.SIGINT)
                sent = True
                if second:
                    time.sleep(SECOND_AFTER)
                    try:
                        os.kill(thread, signal.SIGINT)
                    except ProcessLookupError:
                        pass  # over already
                break
            time.sleep(0.002)
        try:
            _, err = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            return label, ["did not end within 20 s of the signal"]
        if not sent:
            return label, None
        traced = (read_file(trace) or b"").decode(errors="replace")
        text = err.decode(errors="replace")
        if process.returncode == -signal.SIGINT:
            held_at = traced.find("(DELAYED)")
            if held_at < 0 or not WATCH_TAKEN.search(traced[:held_at]):
                return label, None  # before the program took its interrupts
            return label, ["ended by SIGINT itself: %r" % text[-300:]]
        if second:
            # A line of the report held when the end comes: the summary cannot
            # follow it, and nothing else may take its place.
            report_held = held_line is not None and "/%s>" % REPORT in held_line
            return label, judge_second(folder, process.returncode, text, expected, planning, report_held)
        return label, judge(folder, process.returncode, text, expected)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def what_is_left(folder, status, text, expected):
    """The problems any ended run may show (its status, files left, a wrong
    output), its output and its report's lines."""
    problems = []
    if status not in (0, 130):
        problems.append("exit status %s: %r" % (status, text[-300:]))
    left = sorted(files_under(folder) - {INPUT, OUTPUT, REPORT, ".trace"})
    if left:
        problems.append("left in the folder: %s" % ", ".join(left))
    output = read_file(os.path.join(folder, OUTPUT))
    if output is not None and output != expected:
        problems.append("an output of %d bytes, not the right one" % len(output))
    report = (read_file(os.path.join(folder, REPORT)) or b"").decode(errors="replace").splitlines()
    return problems, output, report


def summed_up(report):
    if report and '"type":"summary"' in report[-1]:
        return []
    return ["the report does not end with its summary: %r" % report[-2:]]


def judge(folder, status, text, expected):
    problems, output, report = what_is_left(folder, status, text, expected)
    said_converted = ("stopped by SIGINT: 1 converted" in text or
                      status == 0 and "1 converted" in text)
    if (output is not None) != said_converted:
        problems.append("output %s, but standard error says %r" %
                        ("there" if output is not None else "missing", text[-300:]))
    if status == 0 and output is None:
        problems.append("exit 0 without the output")
    reported_converted = any('"status":"converted"' in line for line in report)
    if (output is not None) != reported_converted:
        problems.append("output %s, but the report says %r" %
                        ("there" if output is not None else "missing", report))
    return problems + summed_up(report)


def judge_second(folder, status, text, expected, planning, report_held):
    """A run a second interrupt ended at once: what it leaves is sound, and
    its report is summed up (when the run was still being planned, its
    report may not be made yet; when the held call is a write of the
    report's, its summary cannot follow)."""
    problems, _, report = what_is_left(folder, status, text, expected)
    if not report and planning or report_held:
        return problems
    return problems + summed_up(report)


def main():
    args = parse_arguments()
    if not strace_works():
        print("interrupt sweep: strace cannot trace a program here (not installed, or ptrace not allowed)")
        return 1 if args.require else 77
    batch = os.path.abspath(args.batch)
    work = tempfile.mkdtemp(prefix="grid2asc-interrupt-sweep-")
    try:
        grid = os.path.join(work, INPUT)
        # 300 rows of 461 values: an output of several large writes.
        subprocess.run([os.path.abspath(args.gridgen), "--out", grid, "--cols", "461", "--rows", "300",
                        "--pattern", "random", "--low", "-1000", "--high", "1000"], check=True)
        input_bytes = read_file(grid)
        subprocess.run([batch, "-q", "-o", "out", INPUT], cwd=work, check=True, stdin=subprocess.DEVNULL)
        expected = read_file(os.path.join(work, OUTPUT))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    started = time.monotonic()
    total = left_out = 0
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = []
        for title, options in SCENARIOS:
            counts, planning = call_counts(batch, input_bytes, options)
            print("interrupt sweep, %s: the calls held: %s" %
                  (title, ", ".join("%s %d" % (name, n) for name, n in counts.items() if n)))
            for call, count in counts.items():
                for when in range(1, count + 1):
                    for second in (False, True):
                        runs.append((title, pool.submit(one_run, batch, input_bytes, expected, options, call,
                                                        when, second, when <= planning[call])))
        for title, run in runs:
            total += 1
            label, problems = run.result()
            if problems is None:
                left_out += 1
            elif problems:
                failures.append(("%s: %s" % (title, label), problems))
    for label, problems in failures[:30]:
        print("  FAILED %s: %s" % (label, "; ".join(problems)))
    print("interrupt sweep: %d runs, %d left out (held before the program took its interrupts), %d passed, "
          "%.1f s in all on %d jobs" % (total, left_out, total - left_out - len(failures),
                                        time.monotonic() - started, args.jobs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
