#!/usr/bin/env python3
"""Times whole conversions by grid2asc beside io_floor and prints the table.

Each run starts in a folder holding the binary grid file KOLBANDE.94, with
standard input from a file holding "KOLBANDE.94\\n" and standard output to
/dev/null, started by timed_run, which reports the wall time and the child's
maximum resident set size (a small starter, since a child's peak counts what
its process held before the exec). The output file is removed before and
after every run, and the page cache is flushed to disk (sync) before each,
so no run pays for the writing-back of another. The programs take turns,
so a busy moment of the machine hits them all alike. Other builds of
grid2asc (--also NAME=PATH, as many as wanted) are timed in the same turns
and shown beside it.

Each turn also gives each build's time over the floor's in that turn; the
median of these ratios is the figure that holds when the machine's speed
drifts from turn to turn, and the one the goals (--goal NAME=RATIO) are
judged by.
"""
import argparse
import datetime
import os
import platform
import statistics
import subprocess
import sys

INPUT = "KOLBANDE.94"
OUTPUT = "KOLBASCE.94"
ANSWER = "answer.txt"
RECORD_LENGTH = 1848


def output_size(rows, cols):
    """Bytes of the ASCII grid file: 140 for the header lines, then per row
    12 n + 2 ceil(n / 6), or 2 for a row without values."""
    per_row = 2 if cols <= 0 else 12 * cols + 2 * ((cols + 5) // 6)
    return 140 + max(rows, 0) * per_row


def run_once(launcher, program, folder, expected_size):
    output = os.path.join(folder, OUTPUT)
    if os.path.exists(output):
        os.remove(output)
    os.sync()
    result = subprocess.run([launcher, folder, ANSWER, program], check=True, capture_output=True,
                            text=True)
    elapsed, user, system, peak, status = result.stdout.split()
    if int(status) != 0 or result.stderr:
        sys.exit(f"{program} in {folder}: exit status {status}, stderr {result.stderr!r}")
    size = os.path.getsize(output)
    os.remove(output)
    if size != expected_size:
        sys.exit(f"{program} in {folder}: wrote {size} bytes, expected {expected_size}")
    return float(elapsed), float(user), float(system), int(peak)


def measure(launcher, programs, folder, expected_size, repetitions):
    runs = {name: [] for name in programs}  # (wall, user, system) per run
    peaks = {name: 0 for name in programs}
    for _ in range(repetitions):
        for name, program in programs.items():
            elapsed, user, system, peak = run_once(launcher, program, folder, expected_size)
            runs[name].append((elapsed, user, system))
            peaks[name] = max(peaks[name], peak)
    return runs, peaks


def file_system_type(folder):
    try:
        return subprocess.run(["df", "--output=fstype", folder], check=True, capture_output=True,
                              text=True).stdout.split()[-1]
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--grid2asc", required=True)
    parser.add_argument("--io-floor", required=True)
    parser.add_argument("--timed-run", required=True, help="the starter that measures one run")
    parser.add_argument("--large", required=True, help="folder holding the large grid")
    parser.add_argument("--small", required=True, help="folder holding the 10-row grid")
    parser.add_argument("--rows", type=int, required=True, help="rows of the large grid")
    parser.add_argument("--cols", type=int, default=461)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--revision", default="unknown", help="the sources' revision, for the record")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another build of grid2asc, timed in the same turns")
    parser.add_argument("--goal", action="append", default=[], metavar="NAME=RATIO",
                        help="the most time over the floor's that build NAME may take (default 1.3)")
    args = parser.parse_args()

    programs = {"grid2asc": os.path.abspath(args.grid2asc)}
    for also in args.also:
        name, separator, path = also.partition("=")
        if not separator or not name or name in programs or name == "io_floor":
            sys.exit(f"--also {also!r}: expected NAME=PATH with a new name")
        programs[name] = os.path.abspath(path)
    programs["io_floor"] = os.path.abspath(args.io_floor)
    names = list(programs)
    converters = names[:-1]
    goals_by_name = {name: 1.3 for name in converters}
    for goal in args.goal:
        name, separator, ratio = goal.partition("=")
        if not separator or name not in goals_by_name:
            sys.exit(f"--goal {goal!r}: expected NAME=RATIO for one of {', '.join(converters)}")
        goals_by_name[name] = float(ratio)
    large_size = output_size(args.rows, args.cols)
    small_size = output_size(10, args.cols)

    # One untimed run each, so all start with the input in the page cache.
    launcher = os.path.abspath(args.timed_run)
    measure(launcher, programs, args.large, large_size, 1)
    runs, large_peaks = measure(launcher, programs, args.large, large_size, args.repetitions)
    _, small_peaks = measure(launcher, programs, args.small, small_size, args.repetitions)

    best_run = {name: min(values) for name, values in runs.items()}  # the run of least wall time
    best = {name: run[0] for name, run in best_run.items()}
    median = {name: statistics.median(run[0] for run in values) for name, values in runs.items()}
    speed = {name: large_size / 1e6 / best[name] for name in programs}
    ratio = {name: best[name] / best["io_floor"] for name in programs}
    median_ratio = {name: median[name] / median["io_floor"] for name in programs}
    turn_ratio = {name: statistics.median(run[0] / floor[0] for run, floor in zip(runs[name], runs["io_floor"]))
                  for name in programs}

    def row(label, cell):
        return "| " + label + " | " + " | ".join(cell(name) for name in names) + " |"

    today = datetime.date.today().isoformat()
    print(f"Whole run, {today}, revision {args.revision}: {os.cpu_count()} cores ({cpu_model()}), "
          f"release build, scratch folder "
          f"{os.path.dirname(os.path.abspath(args.large))} on {file_system_type(args.large)}; "
          f"grid of {args.rows} rows x {args.cols} values ({args.rows * RECORD_LENGTH + RECORD_LENGTH} "
          f"bytes in, {large_size} bytes out), best and median of {args.repetitions} runs each.")
    print()
    print("| | " + " | ".join(names) + " |")
    print("|---|" + "---:|" * len(names))
    print(row(f"output MB/s (best of {args.repetitions})", lambda name: f"{speed[name]:.0f}"))
    print(row("wall time, best / median (s)", lambda name: f"{best[name]:.3f} / {median[name]:.3f}"))
    print(row("CPU time of the best run, user / system (s)",
              lambda name: f"{best_run[name][1]:.3f} / {best_run[name][2]:.3f}"))
    print(row("time ratio to io_floor, best (median)",
              lambda name: f"{ratio[name]:.2f} ({median_ratio[name]:.2f})" if name != "io_floor" else "1"))
    print(row("time ratio to io_floor in the same turn, median",
              lambda name: f"{turn_ratio[name]:.2f}" if name != "io_floor" else "1"))
    print(row("peak memory at 10 rows (max RSS, KiB)", lambda name: f"{small_peaks[name]}"))
    print(row(f"peak memory at {args.rows} rows (max RSS, KiB)", lambda name: f"{large_peaks[name]}"))
    print()

    goals = []
    for name in converters:
        peak = max(small_peaks[name], large_peaks[name])
        growth = large_peaks[name] - small_peaks[name]
        goals += [
            (f"{name}: whole run within {goals_by_name[name]} x the I/O floor (median of the "
             f"{args.repetitions} turns' ratios): {turn_ratio[name]:.2f}", turn_ratio[name] <= goals_by_name[name]),
            (f"{name}: peak memory under 4 MiB: {peak} KiB", peak < 4096),
            (f"{name}: peak memory the same at 10 and {args.rows} rows: {growth:+d} KiB", abs(growth) <= 64),
        ]
    for text, met in goals:
        print(f"- {'met' if met else 'MISSED'}: {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
