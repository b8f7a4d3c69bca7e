#!/usr/bin/env python3
"""Fault sweep over the built grid2asc: every system call of a whole
conversion failed in turn.

Two conversions are swept: one into an output file, and one whose output
name is the printer (a typed PRN.x.y gives PRN.ASC), descriptor 4 opened on
a file. A run without faults is traced once with strace to count the program's own
calls of each kind (those the loader makes before the program starts are
left alone). Then, for each kind, each of its calls in turn and each error
number, the conversion runs again under strace with that one call failed
(-e inject=CALL:error=ERRNO:when=N), and once more with that call and every
later one of its kind failed (when=N+; not for write, which the report
itself needs, nor for EINTR and EAGAIN, which no system gives for ever).
Each run must hold:

- exit status 0 only with the complete output file and nothing on standard
  error; otherwise exit status 1;
- otherwise exactly one well-formed error report on standard error (two
  when a close after the failure fails too, the second under CLOSE);
- the output file, where there is one, a byte prefix of the right one,
  ending on a whole 1024-byte block or where the close wrote out the last
  lines;
- the input file unchanged;
- no run longer than a few seconds, none ended by a signal;
- a failure that loses output or input is never passed over: when the
  failed call is a write or a close of the output file (a write of the
  printer's), or a read of the input file, with an error that is no mere "try again" (EINTR, EAGAIN are
  retried), the run ends with exit status 1 and its report names that file.

With --batch, grid2asc-batch is swept too, on a grid whose output spans
several of its large writes and whose input several of its large reads:
with one thread, with four (the rows composed by the other three), with
four and --keep-partial, and with the grid in a folder of a tree converted
with -r into a new -o folder and --fsync (so that the folders' listing and
making, the flushes, the link that puts the output in place and the
removal of the temporary are swept too), and in a tree converted in place
that holds, beside the grid, a VRT of it and another converter's ASCII
file, both passed over (so that the walk and the plan's looks at the
files passed over are swept too). Each of these is swept on both of the
batch's ways of placing an output: an unnamed file named at the end
(O_TMPFILE, made through openat2), and a named temporary linked into place,
the way of a file system without unnamed files, which strace stands in for
by failing every openat2 with EOPNOTSUPP. Its calls are counted per thread, as strace counts
them for the fault it injects (each thread's Nth call of the kind fails);
a run whose fault fell on a call that a thread made before its conversion
began (the loader's, the planning's) is left out, not judged. Each judged
run must hold:

- exit status 0 only with the complete output and nothing on standard
  error; otherwise exit status 1 and one line on standard error, naming the
  input (or the folder it was given as) first; exit status 2 only when the
  -o folder could not be made, and said so;
- no file left in the folder but the input, the output and the files passed
  over, unless that line says what is left behind; the files passed over
  unchanged;
- without --keep-partial no output after a failure, unless the line says it
  was put in place or names another file than the input (a file of the
  tree that could not be looked at); with it, no output or a byte prefix of the right one
  ending on a whole 1024-byte block or at a line end, as grid2asc keeps it;
- a failed write or close of the output (or of its temporary file) or read
  of the input reported, naming that file.

Prints the count of runs and of passes; the exit status is 0 when every run
passed, 1 when one did not, and 77 when strace cannot trace here (skipped),
unless --require is given, which makes that a failure too.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CALLS = ["read", "write", "openat", "close", "lseek", "fstat", "fcntl"]
# The C library may make fstat through one of these.
FSTAT_FAMILY = ["fstat", "newfstatat", "statx"]
ERRNOS = ["EIO", "ENOSPC", "EACCES", "EINTR", "EAGAIN"]
LASTING_ERRNOS = ["EIO", "ENOSPC", "EACCES"]

BLOCK = 1024


class Scenario:
    """One conversion to sweep: the input's name, the file its output lands
    in, and the name a report of a lost output names."""

    def __init__(self, title, input_name, output_file, output_unit, printer):
        self.title = title
        self.input = input_name
        self.typed = input_name.encode() + b"\r\n"
        self.output = output_file
        self.output_unit = output_unit
        # The output is the printer, descriptor 4, which the caller opens on
        # `output_file`; its records go out one by one, not in blocks.
        self.printer = printer


SCENARIOS = [
    Scenario("file", "KOLBANDE.94", "KOLBASCE.94", "KOLBASCE.94", False),
    # The output name PRN.ASC is the printer.
    Scenario("printer", "PRN.x.y", ".printer", "PRN", True),
]

REPORT = re.compile(
    rb"\r\nrun-time error F[0-9]{4}: (OPEN|READ|WRITE|CLOSE)\([^)\r\n]*\)\r\n(?:- [^\r\n]+\r\n|\r\n)")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grid2asc", required=True, help="the built program")
    parser.add_argument("--gridgen", required=True, help="the grid generator")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="runs at once (default: the processors this process may use)")
    parser.add_argument("--time-limit", type=float, default=5.0, help="seconds a run may take")
    parser.add_argument("--require", action="store_true", help="fail, not skip, where strace cannot trace")
    parser.add_argument("--batch", help="grid2asc-batch, swept too when given")
    return parser.parse_args()


def run_in(folder, scenario, command, time_limit):
    """Runs `command` in `folder` with the typed name on standard input.
    Returns (exit status or None when killed, stdout, stderr, seconds)."""
    with open(os.path.join(folder, ".stdin"), "wb") as typed:
        typed.write(scenario.typed)
    if scenario.printer:
        command = ["sh", "-c", 'exec "$@" 4>' + scenario.output, "sh"] + command
    started = time.monotonic()
    with open(os.path.join(folder, ".stdin"), "rb") as stdin:
        try:
            done = subprocess.run(command, cwd=folder, stdin=stdin, capture_output=True, timeout=time_limit)
        except subprocess.TimeoutExpired as expired:
            return None, expired.stdout or b"", expired.stderr or b"", time.monotonic() - started
    return done.returncode, done.stdout, done.stderr, time.monotonic() - started


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def count_calls(program, folder, scenario, names):
    """The calls of each name in a run without faults: those before the
    program's own first act (it ignores SIGPIPE first of all), and its own."""
    trace = os.path.join(folder, ".trace")
    command = ["strace", "-qq", "-o", trace, "-e", "trace=" + ",".join(names + ["rt_sigaction"]), program]
    status, _, err, _ = run_in(folder, scenario, command, 30)
    if status != 0:
        raise RuntimeError("the traced run failed: " + err.decode(errors="replace"))
    before = {name: 0 for name in names}
    own = {name: 0 for name in names}
    started = False
    with open(trace, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            name = line.split("(", 1)[0].strip()
            if name == "rt_sigaction" and "SIGPIPE" in line:
                started = True
            if name in names:
                (own if started else before)[name] += 1
    os.unlink(trace)
    if not started:
        raise RuntimeError("the program's start was not found in its trace")
    return before, own


# The failed call as strace shows it with -y, its descriptor's path after
# the number: close(6</scratch/run/KOLBASCE.94>) = -1 EIO (...) (INJECTED).
INJECTED = re.compile(r"^(\w+)\((\d+)<([^>]*)>.* = -1 (\w+) .*\(INJECTED\)$")
# Descriptors below this are the system's first ones, which the program
# moves up at once: a failing close of one of those loses nothing.
FIRST_FILE_HANDLE = 5


def must_be_reported(scenario, trace_lines):
    """The name of the unit a failed call lost output or input of, or None."""
    for line in trace_lines:
        match = INJECTED.match(line.strip())
        if not match:
            continue
        call, fd, path, errno_name = match.groups()
        name = os.path.basename(path)
        if call == "write" and name == scenario.output and errno_name not in ("EINTR", "EAGAIN"):
            return scenario.output_unit
        if call == "close" and name == scenario.output and int(fd) >= FIRST_FILE_HANDLE:
            return scenario.output_unit
        if call == "read" and name == scenario.input and errno_name not in ("EINTR", "EAGAIN"):
            return scenario.input
    return None


def check(scenario, status, err, output, input_bytes, expected, seconds, time_limit, lost_file=None):
    """The invariants of one run: a list of what failed, empty when it held."""
    problems = []
    if lost_file is not None and status is not None and (status != 1 or ("(%s)" % lost_file).encode() not in err):
        problems.append("a failure on %s passed over (exit %d, %r)" % (lost_file, status, err[:200]))
    if status is None:
        return ["did not end within %.0f s" % time_limit]
    if seconds > time_limit:
        problems.append("took %.1f s" % seconds)
    if input_bytes != expected["input"]:
        problems.append("the input file changed")
    if status == 0:
        if output != expected["output"]:
            problems.append("exit 0 with an output of %s bytes" % (None if output is None else len(output)))
        if err:
            problems.append("exit 0 with standard error %r" % err[:200])
        return problems
    if status != 1:
        problems.append("exit status %d" % status)
    reports = []
    rest = err
    while rest:
        match = REPORT.match(rest)
        if not match:
            problems.append("standard error not made of reports: %r" % rest[:200])
            break
        reports.append(match.group(1))
        rest = rest[match.end():]
    if not (len(reports) == 1 or (len(reports) == 2 and reports[1] == b"CLOSE")):
        problems.append("%d reports: %r" % (len(reports), err[:300]))
    if output is not None:
        whole = expected["output"]
        if scenario.printer and output.endswith(b"\r\n") and not whole.startswith(output):
            output = output[:-2]  # the line end that the closing writes after a record cut short
        if not whole.startswith(output):
            problems.append("the output (%d bytes) is no prefix of the right one" % len(output))
        elif not scenario.printer and len(output) % BLOCK != 0 and not output.endswith(b"\r\n"):
            problems.append("the output ends inside a line at %d bytes" % len(output))
    return problems


def one_run(program, scenario, input_bytes, expected, call, errno_name, when, lasting, time_limit):
    folder = tempfile.mkdtemp(prefix="grid2asc-sweep-")
    try:
        with open(os.path.join(folder, scenario.input), "wb") as f:
            f.write(input_bytes)
        trace = os.path.join(folder, ".trace")
        command = ["strace", "-qq", "-y", "-o", trace, "-e", "trace=" + call,
                   "-e", "inject=%s:error=%s:when=%d%s" % (call, errno_name, when, "+" if lasting else ""),
                   program]
        status, _, err, seconds = run_in(folder, scenario, command, time_limit + 5)
        output = read_file(os.path.join(folder, scenario.output))
        with open(trace, encoding="utf-8", errors="replace") as lines:
            lost_file = must_be_reported(scenario, lines)
        problems = check(scenario, status, err, output, read_file(os.path.join(folder, scenario.input)), expected,
                         seconds, time_limit, lost_file)
        label = "%s: %s %s #%d%s" % (scenario.title, call, errno_name, when, " on" if lasting else "")
        return label, problems, seconds
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def strace_works():
    try:
        done = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return done.returncode == 0


def prepare(program, gridgen, scenario):
    """The scenario's input, its right output and the program's own calls."""
    folder = tempfile.mkdtemp(prefix="grid2asc-sweep-")
    try:
        # 30 rows of 6 values: an output file of two whole blocks and a rest.
        subprocess.run([gridgen, "--out", os.path.join(folder, scenario.input), "--cols", "6", "--rows", "30"],
                       check=True)
        input_bytes = read_file(os.path.join(folder, scenario.input))
        status, _, err, _ = run_in(folder, scenario, [program], 30)
        if status != 0:
            raise RuntimeError("the run without faults failed: " + err.decode(errors="replace"))
        expected = {"input": input_bytes, "output": read_file(os.path.join(folder, scenario.output))}
        os.unlink(os.path.join(folder, scenario.output))
        names = [name for name in CALLS if name != "fstat"] + FSTAT_FAMILY
        before, own = count_calls(program, folder, scenario, names)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return input_bytes, expected, before, own


# grid2asc-batch: its scenarios, and the checks of one of its runs. Each
# gives its options, whether it keeps partial outputs, the input's path, the
# argument naming it and the output's path.
BATCH_INPUT = "KOLBANDE.94"
BATCH_OUTPUT = "KOLBASCE.94"
BATCH_SCENARIOS = [
    ("batch, one thread", ["-q", "-j", "1"], False, BATCH_INPUT, BATCH_INPUT, BATCH_OUTPUT),
    ("batch, four threads", ["-q", "-j", "4"], False, BATCH_INPUT, BATCH_INPUT, BATCH_OUTPUT),
    ("batch, four threads, --keep-partial", ["-q", "-j", "4", "--keep-partial"], True, BATCH_INPUT, BATCH_INPUT,
     BATCH_OUTPUT),
    ("batch, a tree into a new folder, --fsync", ["-q", "-j", "1", "-r", "--fsync", "-o", "out"], False,
     "tree/north/" + BATCH_INPUT, "tree", "out/north/" + BATCH_OUTPUT),
    ("batch, a tree converted in place, what it holds besides passed over", ["-q", "-j", "1", "-r"], False,
     "tree/north/" + BATCH_INPUT, "tree", "tree/north/" + BATCH_OUTPUT,
     {"tree/north/" + BATCH_INPUT + ".vrt": b"<VRTDataset/>\n", "tree/north/KOLBASCX.94": b"an older file\r\n"}),
]
# The calls swept in the batch beyond those of a conversion: the planning's
# and the putting in place's. Whichever of each family the C library makes.
BATCH_CALLS = ["getdents64", "mkdir", "mkdirat", "link", "linkat", "rename", "renameat", "renameat2",
               "unlink", "unlinkat", "fsync", "openat2"]
# The ways an output is placed: (the title's ending, strace's options, the
# call those options refuse throughout, which is then not swept).
UNNAMED_CREATE = "openat2"
PLACEMENT_PATHS = [
    ("", [], None),
    (", named temporaries", ["-e", "inject=%s:error=EOPNOTSUPP" % UNNAMED_CREATE], UNNAMED_CREATE),
]
# Files of the folder that are the sweep's own.
SWEEP_FILES = {".stdin", ".trace"}
# A traced call: its thread, its name, and, when it names a descriptor, the
# descriptor's path; or the end of a call begun on an earlier line.
CALL_LINE = re.compile(r"^(?:\[pid\s+)?(\d+)\]?\s+(\w+)\((?:(\d+)<([^>]*)>)?")
RESUMED_LINE = re.compile(r"^(?:\[pid\s+)?(\d+)\]?\s+<\.\.\. (\w+) resumed>")


class BatchScenario(Scenario):
    def __init__(self, title, options, keep_partial, input_path, argument, output_path, passed_over=None,
                 placement=("", [], None)):
        super().__init__(title + placement[0], BATCH_INPUT, BATCH_OUTPUT, BATCH_OUTPUT, False)
        self.strace_options = placement[1]
        self.refused = placement[2]
        self.options = options
        self.keep_partial = keep_partial
        self.input_path = input_path
        self.argument = argument
        self.output_path = output_path
        self.passed_over = passed_over or {}  # files of the tree that are no inputs: path -> bytes


def batch_command(batch, scenario):
    return [batch] + scenario.options + [scenario.argument]


def place_input(folder, scenario, input_bytes):
    """The input, and the files beside it that the run passes over."""
    for name, data in [(scenario.input_path, input_bytes), *scenario.passed_over.items()]:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def remove_output(folder, scenario):
    """The output, and the folders made for it, gone: the next run makes them again."""
    top = scenario.output_path.split("/")[0]
    if top != scenario.output_path and top != scenario.input_path.split("/")[0]:
        shutil.rmtree(os.path.join(folder, top), ignore_errors=True)
    elif os.path.exists(os.path.join(folder, scenario.output_path)):
        os.unlink(os.path.join(folder, scenario.output_path))


def files_under(folder):
    """The files under `folder`, as paths relative to it; folders left out."""
    found = set()
    for top, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(top, name), folder))
    return found


# A thread started by a conversion (to write its blocks) is part of it.
THREAD_STARTS = ("clone", "clone3")
THREAD_STARTED = re.compile(r"= (\d+)$")


def started_thread(started, thread, line):
    child = THREAD_STARTED.search(line)
    if child and thread in started:
        started.add(child.group(1))


def traced_calls(lines):
    """Each call of the trace, in order: (thread, name, descriptor and path
    or None, injected, begun), `begun` telling whether the thread's conversion had
    begun: the thread had ignored SIGPIPE, which the platform of a
    conversion does first of all."""
    started = set()
    pending = {}
    calls = []
    for line in lines:
        line = line.strip()
        resumed = RESUMED_LINE.match(line)
        if resumed:
            thread = resumed.group(1)
            if thread in pending:
                name, opened = pending.pop(thread)
                if name in THREAD_STARTS:
                    started_thread(started, thread, line)
                    continue
                calls.append((thread, name, opened, "(INJECTED)" in line, thread in started))
            continue
        match = CALL_LINE.match(line)
        if not match:
            continue
        thread, name, fd, path = match.groups()
        opened = None if fd is None else (int(fd), path)
        if name == "rt_sigaction":
            if "SIGPIPE" in line:
                started.add(thread)
            continue
        if name in THREAD_STARTS and "<unfinished ...>" not in line:
            started_thread(started, thread, line)
            continue
        if "<unfinished ...>" in line:
            pending[thread] = (name, opened)
            continue
        calls.append((thread, name, opened, "(INJECTED)" in line, thread in started))
    return calls


def batch_counts(batch, folder, scenario, names):
    """The most calls of each name that one thread makes in a run without
    faults."""
    trace = os.path.join(folder, ".trace")
    command = ["strace", "-f", "-qq", "-o", trace, "-e",
               "trace=" + ",".join(names + ["rt_sigaction"] + list(THREAD_STARTS))] + scenario.strace_options
    status, _, err, _ = run_in(folder, scenario, command + batch_command(batch, scenario), 30)
    if status != 0:
        raise RuntimeError("the traced batch run failed: " + err.decode(errors="replace"))
    remove_output(folder, scenario)
    per_thread = {}
    with open(trace, encoding="utf-8", errors="replace") as lines:
        for thread, name, _, _, _ in traced_calls(lines):
            if name == scenario.refused:
                continue
            per_thread.setdefault(thread, {}).setdefault(name, 0)
            per_thread[thread][name] += 1
    os.unlink(trace)
    return {name: max((counts.get(name, 0) for counts in per_thread.values()), default=0) for name in names}


def batch_prepare(program, batch, gridgen, scenario):
    folder = tempfile.mkdtemp(prefix="grid2asc-sweep-")
    try:
        # 600 rows of 461 values: an input of two large reads and an output
        # of several blocks of rows.
        subprocess.run([gridgen, "--out", os.path.join(folder, BATCH_INPUT), "--cols", "461", "--rows", "600",
                        "--pattern", "random", "--low", "-1000", "--high", "1000"], check=True)
        input_bytes = read_file(os.path.join(folder, BATCH_INPUT))
        status, _, err, _ = run_in(folder, Scenario("", BATCH_INPUT, BATCH_OUTPUT, BATCH_OUTPUT, False),
                                   [program], 30)
        if status != 0:
            raise RuntimeError("the run of grid2asc without faults failed: " + err.decode(errors="replace"))
        expected = {"input": input_bytes, "output": read_file(os.path.join(folder, BATCH_OUTPUT))}
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        place_input(folder, scenario, input_bytes)
        status, _, err, _ = run_in(folder, scenario, batch_command(batch, scenario), 30)
        if status != 0 or read_file(os.path.join(folder, scenario.output_path)) != expected["output"]:
            raise RuntimeError("the batch run without faults failed: " + err.decode(errors="replace"))
        remove_output(folder, scenario)
        names = [name for name in CALLS if name != "fstat"] + FSTAT_FAMILY + BATCH_CALLS
        counts = batch_counts(batch, folder, scenario, names)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return input_bytes, expected, counts


def batch_lost_file(scenario, calls, errno_name):
    """The file a failed call of a conversion lost output or input of, or None."""
    again = errno_name in ("EINTR", "EAGAIN")  # retried
    for _, name, opened, injected, begun in calls:
        if not injected or not begun or opened is None:
            continue
        fd, path = opened
        base = os.path.basename(path)
        # The output, its named temporary, or its unnamed file ("#INODE").
        is_output = base == BATCH_OUTPUT or base.startswith(".grid2asc") or base.startswith("#")
        if (name == "write" and not again or name == "close" and fd >= FIRST_FILE_HANDLE or
                name == "fsync" and errno_name != "EINTR") and is_output:
            return scenario.output_path
        if name == "read" and not again and base == BATCH_INPUT:
            return scenario.input_path
    return None


NOT_LISTED = re.compile(rb"^grid2asc-batch: [^\n]*: the folder cannot be listed: [^\n]*\n", re.M)


def batch_check(scenario, status, err, folder, expected, seconds, time_limit, lost_file, error_lost, call):
    """`error_lost`: the fault fell on a write to standard error too (strace
    fails each thread's Nth call), so what is written there is not judged."""
    if status is None:
        return ["did not end within %.0f s" % time_limit]
    # An output folder whose listing failed (the sweep for temporaries of
    # runs that died) is named, and the run goes on: judged without it.
    err = NOT_LISTED.sub(b"", err)
    problems = []
    if seconds > time_limit:
        problems.append("took %.1f s" % seconds)
    if read_file(os.path.join(folder, scenario.input_path)) != expected["input"]:
        problems.append("the input file changed")
    output = read_file(os.path.join(folder, scenario.output_path))
    text = err.decode(errors="replace")
    named = [line.split(": ", 1)[0] for line in text.split("\n")[:-1]]  # the file each line names
    for name, data in scenario.passed_over.items():
        if read_file(os.path.join(folder, name)) != data:
            problems.append("%s, passed over, changed" % name)
    left = sorted(files_under(folder) - SWEEP_FILES - {scenario.input_path, scenario.output_path} -
                  set(scenario.passed_over))
    if left and "left behind" not in text and not error_lost:
        problems.append("left in the folder untold: %s" % ", ".join(left))
    if (status == 2 and (call.startswith("mkdir") or call in FSTAT_FAMILY) and output is None and
            re.search(r"^grid2asc-batch: out: the folder cannot be (made|looked at): ", text)):
        return problems  # the -o folder could not be made: nothing converted, and said so
    if lost_file is not None and (status != 1 or lost_file not in text and not error_lost):
        problems.append("a failure on %s passed over (exit %s, %r)" % (lost_file, status, text[:200]))
    if status == 0:
        if output != expected["output"]:
            problems.append("exit 0 with an output of %s bytes" % (None if output is None else len(output)))
        if err and not error_lost:
            problems.append("exit 0 with standard error %r" % text[:200])
        return problems
    if status != 1:
        problems.append("exit status %d: %r" % (status, text[:200]))
    # In a tree of several files a lasting fault may fail each of them: a
    # line each, none named twice.
    each_once = (scenario.passed_over and text.endswith("\n") and len(set(named)) == len(named) and
                 all(name.startswith(scenario.argument + "/") for name in named))
    if not error_lost and not (text.endswith("\n") and text.count("\n") == 1 and
                               text.startswith(scenario.argument) or each_once):
        problems.append("standard error not one line naming the input: %r" % text[:300])
    # Another file of the tree failed (it could not be looked at): the
    # input's own conversion stands.
    other_failed = bool(named) and scenario.input_path not in named and all(
        name in scenario.passed_over for name in named)
    if output is not None:
        whole = expected["output"]
        if not scenario.keep_partial:
            if output != whole or ("put in place" not in text and not error_lost and not other_failed):
                problems.append("an output of %d bytes after a failure, without --keep-partial" % len(output))
        elif not whole.startswith(output):
            problems.append("the output (%d bytes) is no prefix of the right one" % len(output))
        elif len(output) % BLOCK != 0 and not output.endswith(b"\r\n"):
            problems.append("the output ends inside a line at %d bytes" % len(output))
    return problems


def batch_one_run(batch, scenario, input_bytes, expected, call, errno_name, when, lasting, time_limit):
    """The label, the problems (None when the run is left out) and the seconds of one run."""
    folder = tempfile.mkdtemp(prefix="grid2asc-sweep-")
    try:
        place_input(folder, scenario, input_bytes)
        trace = os.path.join(folder, ".trace")
        command = ["strace", "-f", "-qq", "-y", "-o", trace, "-e",
                   "trace=%s,rt_sigaction,%s" % (call, ",".join(THREAD_STARTS)),
                   "-e", "inject=%s:error=%s:when=%d%s" % (call, errno_name, when, "+" if lasting else "")]
        command += scenario.strace_options
        status, _, err, seconds = run_in(folder, scenario, command + batch_command(batch, scenario),
                                         time_limit + 5)
        with open(trace, encoding="utf-8", errors="replace") as lines:
            calls = [traced for traced in traced_calls(lines) if traced[1] != scenario.refused]
        os.unlink(trace)
        label = "%s: %s %s #%d%s" % (scenario.title, call, errno_name, when, " on" if lasting else "")
        injected = [begun for _, _, _, was_injected, begun in calls if was_injected]
        if not injected or not all(injected):
            return label, None, seconds
        error_lost = any(was_injected and opened is not None and opened[0] == 2
                         for _, _, opened, was_injected, _ in calls)
        problems = batch_check(scenario, status, err, folder, expected, seconds, time_limit,
                               batch_lost_file(scenario, calls, errno_name), error_lost, call)
        return label, problems, seconds
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def batch_plan(scenario, counts):
    swept = [name for name in CALLS if name != "fstat"]
    swept += [name for name in FSTAT_FAMILY + BATCH_CALLS if counts.get(name, 0) > 0 and name != scenario.refused]
    plan = [(call, errno_name, k, False) for call in swept for k in range(1, counts[call] + 1)
            for errno_name in ERRNOS]
    plan += [(call, errno_name, k, True) for call in swept if call != "write"
             for k in range(1, counts[call] + 1) for errno_name in LASTING_ERRNOS]
    print("fault sweep, %s: the most calls of a thread: %s" %
          (scenario.title, ", ".join("%s %d" % (name, counts[name]) for name in swept)))
    return plan


def main():
    args = parse_arguments()
    program = os.path.abspath(args.grid2asc)
    if not strace_works():
        print("fault sweep: strace cannot trace a program here (not installed, or ptrace not allowed)")
        return 1 if args.require else 77

    started = time.monotonic()
    total = 0
    left_out = 0
    failures = []
    slowest = 0.0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = []
        for scenario in SCENARIOS:
            input_bytes, expected, before, own = prepare(program, os.path.abspath(args.gridgen), scenario)
            # The fstat of the list is whichever of its family the program makes.
            swept = [name for name in CALLS if name != "fstat"]
            swept += [name for name in FSTAT_FAMILY if own[name] > 0]
            plan = [(call, errno_name, before[call] + k, False)
                    for call in swept for k in range(1, own[call] + 1) for errno_name in ERRNOS]
            plan += [(call, errno_name, before[call] + k, True)
                     for call in swept if call != "write"
                     for k in range(1, own[call] + 1) for errno_name in LASTING_ERRNOS]
            print("fault sweep, %s: the program's own calls: %s" %
                  (scenario.title, ", ".join("%s %d" % (name, own[name]) for name in swept)))
            total += len(plan)
            runs += [pool.submit(one_run, program, scenario, input_bytes, expected, call, errno_name, when,
                                 lasting, args.time_limit)
                     for call, errno_name, when, lasting in plan]
        if args.batch:
            batch = os.path.abspath(args.batch)
            for setting, placement in [(setting, placement) for setting in BATCH_SCENARIOS
                                       for placement in PLACEMENT_PATHS]:
                scenario = BatchScenario(*setting, placement=placement)
                input_bytes, expected, counts = batch_prepare(program, batch, os.path.abspath(args.gridgen),
                                                              scenario)
                plan = batch_plan(scenario, counts)
                total += len(plan)
                runs += [pool.submit(batch_one_run, batch, scenario, input_bytes, expected, call, errno_name,
                                     when, lasting, args.time_limit)
                         for call, errno_name, when, lasting in plan]
        for run in runs:
            label, problems, seconds = run.result()
            slowest = max(slowest, seconds)
            if problems is None:
                left_out += 1
            elif problems:
                failures.append((label, problems))

    for label, problems in failures[:30]:
        print("  FAILED %s: %s" % (label, "; ".join(problems)))
    print("fault sweep: %d runs, %d left out (the fault before a conversion began), %d passed, "
          "slowest %.2f s, %.1f s in all on %d jobs" %
          (total, left_out, total - left_out - len(failures), slowest, time.monotonic() - started, args.jobs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
