#!/usr/bin/env python3
"""Times how grid2asc-batch works out its outputs, for many tiny grids.

Every count of inputs is run in four cases, taking turns within each
repetition, each run into the output folder out-<count> with
`-o out-<count> --suffix .asc`, standard error to a file:

  none present     the output folder emptied first; every input converted
  all present      the outputs of the last run there, no --force: every
                   input fails at once (F6415), nothing is written
  --force          every output replaced
  --skip-existing  every output left as it is, every input skipped

What is timed: the whole run (wall seconds, from the start of the process
to its end), and the planning, the time before the first conversion: the
earliest modification time among the outputs the run wrote, less the
moment the run started. Where the run writes nothing (all present, and
--skip-existing), the whole run stands for the planning: it is the
planning and a failure or a skip per input. File times are taken from a
coarse clock, a few milliseconds behind, so the planning is shown to the
hundredth of a second.

A run that takes longer than the time limit is stopped, its case shown as
more than the limit, and that case is not run again for that count or a
larger one.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

CASES = [
    ("none", "none present", []),
    ("present", "all present", []),
    ("force", "all present, `--force`", ["--force"]),
    ("skip", "all present, `--skip-existing`", ["--skip-existing"]),
]
# The exit status each case must end with.
EXPECTED_STATUS = {"none": 0, "present": 1, "force": 0, "skip": 0}
# Enough stack for the arguments of 100 000 names (the kernel lets the
# arguments take a quarter of the stack limit, up to 6 MiB).
STACK_FOR_ARGUMENTS = 32 * 1024 * 1024
# How far behind the clock a file's time may be (one tick of a slow kernel
# clock): a file written just after the start may carry a time before it.
COARSE_CLOCK_LAG_NS = 10_000_000


def input_name(number):
    return f"in/g{number:07d}.grd"


def output_name(count, number):
    return f"out-{count}/g{number:07d}.grd.asc"


def make_inputs(scratch, template, largest):
    """Writes in/g0000001.grd ... as copies of the template grid, keeping
    those already there with the template's bytes."""
    with open(template, "rb") as file:
        grid = file.read()
    folder = os.path.join(scratch, "in")
    os.makedirs(folder, exist_ok=True)
    made = 0
    for number in range(1, largest + 1):
        path = os.path.join(scratch, input_name(number))
        try:
            if os.path.getsize(path) == len(grid):
                continue
        except FileNotFoundError:
            pass
        with open(path, "wb") as file:
            file.write(grid)
        made += 1
    if made:
        print(f"== wrote {made} grids of {len(grid)} bytes in {folder}", file=sys.stderr)


def raise_stack_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    wanted = STACK_FOR_ARGUMENTS if hard == resource.RLIM_INFINITY else min(STACK_FOR_ARGUMENTS, hard)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_STACK, (wanted, hard))


def earliest_write(folder, since_ns):
    """The earliest modification time (ns) of an output in the folder
    written at or after since_ns, or None when none was."""
    earliest = None
    with os.scandir(folder) as entries:
        for entry in entries:
            if not entry.name.endswith(".asc"):
                continue
            written = entry.stat().st_mtime_ns
            if written >= since_ns and (earliest is None or written < earliest):
                earliest = written
    return earliest


def remove_temporaries(folder):
    """What a run stopped at the time limit may have left: its hidden
    temporary files."""
    for name in os.listdir(folder):
        if name.startswith("."):
            os.remove(os.path.join(folder, name))


class Runner:
    def __init__(self, batch, scratch, jobs, limit, log):
        self.batch = batch
        self.scratch = scratch
        self.jobs = jobs
        self.limit = limit
        self.log = log

    def run(self, case, options, count):
        """One run; gives (planning seconds or None, whole-run seconds), or
        None when it passed the time limit."""
        out = os.path.join(self.scratch, f"out-{count}")
        if case == "none":
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
        command = [self.batch, "-q", "-j", str(self.jobs), "-o", f"out-{count}", "--suffix", ".asc", *options]
        command += [input_name(number) for number in range(1, count + 1)]
        started_ns = time.time_ns()
        started = time.monotonic()
        with open(self.log, "wb") as errors:
            try:
                finished = subprocess.run(command, cwd=self.scratch, stdin=subprocess.DEVNULL,
                                          stdout=errors, stderr=errors, timeout=self.limit,
                                          preexec_fn=raise_stack_limit)
            except subprocess.TimeoutExpired:
                remove_temporaries(out)
                return None
        whole = time.monotonic() - started
        if finished.returncode != EXPECTED_STATUS[case]:
            with open(self.log, "rb") as errors:
                tail = errors.read()[-2000:].decode(errors="replace")
            sys.exit(f"{count} inputs, {case}: exit status {finished.returncode}, "
                     f"not {EXPECTED_STATUS[case]}:\n{tail}")
        if case in ("none", "force"):
            written = earliest_write(out, started_ns - COARSE_CLOCK_LAG_NS)
            if written is None:
                sys.exit(f"{count} inputs, {case}: no output was written")
            return max(0.0, (written - started_ns) / 1e9), whole
        if earliest_write(out, started_ns) is not None:
            sys.exit(f"{count} inputs, {case}: an output was written")
        return None, whole


def check_outputs(scratch, count, references):
    for number, reference in references.items():
        if number > count:
            continue
        with open(os.path.join(scratch, output_name(count, number)), "rb") as file:
            ours = file.read()
        if ours != reference:
            sys.exit(f"{output_name(count, number)} differs from grid2asc's conversion of {input_name(number)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--batch", required=True)
    parser.add_argument("--grid2asc", required=True)
    parser.add_argument("--template", required=True, help="the grid every input is a copy of")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--limit", type=float, default=60.0, help="seconds a run may take")
    parser.add_argument("counts", type=int, nargs="+")
    arguments = parser.parse_args()
    counts = sorted(arguments.counts)
    scratch = os.path.abspath(arguments.scratch)

    help_text = subprocess.run([arguments.batch, "--help"], capture_output=True, text=True).stdout
    cases = CASES
    if "--skip-existing" not in help_text:
        print("== --skip-existing: not an option of this grid2asc-batch; its case is left out", file=sys.stderr)
        cases = [case for case in CASES if case[0] != "skip"]

    make_inputs(scratch, arguments.template, counts[-1])
    # grid2asc's own outputs of the first and the last input, for the check
    # of every run that converts.
    references = {}
    for number in sorted({1, counts[-1]}):
        folder = os.path.join(scratch, "reference")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        name = f"g{number:07d}.grd"
        shutil.copyfile(os.path.join(scratch, input_name(number)), os.path.join(folder, name))
        # grid2asc derives its output's name from characters 5 to 7.
        subprocess.run([arguments.grid2asc], cwd=folder, input=f"{name}\n".encode(),
                       stdout=subprocess.DEVNULL, check=True)
        with open(os.path.join(folder, name[:4] + "ASC" + name[7:]), "rb") as file:
            references[number] = file.read()

    runner = Runner(arguments.batch, scratch, arguments.jobs, arguments.limit,
                    os.path.join(scratch, "errors.log"))
    planning = {}
    whole = {}
    over_limit = set()
    for count in counts:
        print(f"== {count} inputs: {arguments.repetitions} rounds of the cases in turn", file=sys.stderr)
        for _ in range(arguments.repetitions):
            for case, _, options in cases:
                if case in over_limit:
                    continue
                result = runner.run(case, options, count)
                if result is None:
                    over_limit.add(case)
                    print(f"   {case}: over {arguments.limit:g} s, stopped", file=sys.stderr)
                    continue
                planning.setdefault((case, count), []).append(result[0])
                whole.setdefault((case, count), []).append(result[1])
                if case in ("none", "force"):
                    check_outputs(scratch, count, references)
    shutil.rmtree(os.path.join(scratch, "reference"), ignore_errors=True)

    def cell(table, case, count, digits):
        times = table.get((case, count))
        if not times:
            return f"> {arguments.limit:g}"
        if times[0] is None:
            return cell(whole, case, count, 3) + " *"
        return f"{statistics.median(times):.{digits}f}"

    heading = "| " + " | ".join(f"{count:,}".replace(",", " ") for count in counts) + " |"
    rule = "|---|" + "---:|" * len(counts)
    print(f"Medians of {arguments.repetitions}, in seconds; -j {arguments.jobs}, {os.cpu_count()} cores\n")
    print("| planning |" + heading[1:])
    print(rule)
    for case, label, _ in cases:
        print(f"| {label} | " + " | ".join(cell(planning, case, count, 2) for count in counts) + " |")
    print("\n\\* nothing is converted: the whole run, which is the planning and a failure or a skip per input\n")
    print("| whole run |" + heading[1:])
    print(rule)
    for case, label, _ in cases:
        print(f"| {label} | " + " | ".join(cell(whole, case, count, 3) for count in counts) + " |")


if __name__ == "__main__":
    main()
