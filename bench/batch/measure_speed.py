#!/usr/bin/env python3
"""Times one large grid converted by grid2asc and by grid2asc-batch with 1, 2
and 4 threads, beside the two I/O floors, and prints the tables.

The floors are io_floor as it is (grid2asc's own system calls, 1024-byte
writes, formatting nothing) and io_floor --large (the same bytes read and
written in 1 MiB transfers, formatting nothing). Every run starts in the
grid's folder by timed_run, which reports the wall and CPU times and the peak
memory; the outputs are removed and the page cache flushed to disk (sync)
before each run, the programs take turns, and every output of
grid2asc-batch is compared with grid2asc's byte for byte. For each grid the
table gives the medians, and the median over the turns of each program's
time over the large-transfer floor's and of grid2asc's time over its own,
both taken within one turn: the ratios that hold when the machine's speed
drifts from turn to turn.

Then the peak memory of grid2asc-batch with 4 threads on grids of other row
counts, the figure that must stay flat, and the goals, met or not: on the
first grid, one thread within GOAL_ONE_THREAD times the large-transfer floor
and four within GOAL_FOUR_THREADS, four at least GOAL_SPEED_UP times faster
than grid2asc; a peak below GOAL_PEAK_MIB MiB with four threads at every row
count.
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys

INPUT = "KOLBANDE.94"
OUTPUT = "KOLBASCE.94"
BATCH_OUTPUT = "batch.asc"
REFERENCE = "reference.asc"
ANSWER = "answer.txt"
LARGE_TRANSFER = 1 << 20
THREADS = [1, 2, 4]
GOAL_ONE_THREAD = 2.0
GOAL_FOUR_THREADS = 1.3
GOAL_SPEED_UP = 4.0
GOAL_PEAK_MIB = 16.0


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grid2asc", required=True)
    parser.add_argument("--batch", required=True)
    parser.add_argument("--io-floor", required=True)
    parser.add_argument("--timed-run", required=True)
    parser.add_argument("--grid", action="append", required=True, metavar="TITLE=FOLDER",
                        help="a folder holding KOLBANDE.94, timed in turns")
    parser.add_argument("--memory-grid", action="append", default=[], metavar="ROWS=FOLDER",
                        help="a folder whose grid's peak memory with 4 threads is shown")
    parser.add_argument("--turns", type=int, default=7)
    parser.add_argument("--revision", default="unknown")
    return parser.parse_args()


def contestants(args):
    """(name, argument list, output file) of each program timed."""
    runs = [("grid2asc", [args.grid2asc], OUTPUT)]
    for threads in THREADS:
        runs.append(("grid2asc-batch, %d thread%s" % (threads, "" if threads == 1 else "s"),
                     [args.batch, "-q", "-j", str(threads), "--output", BATCH_OUTPUT, INPUT], BATCH_OUTPUT))
    runs.append(("io_floor, 1024-byte writes", [args.io_floor], OUTPUT))
    runs.append(("io_floor, 1 MiB transfers", [args.io_floor, "--large", str(LARGE_TRANSFER)], OUTPUT))
    return runs


def clear(folder):
    for name in (OUTPUT, BATCH_OUTPUT):
        try:
            os.unlink(os.path.join(folder, name))
        except FileNotFoundError:
            pass


def timed(args, folder, command):
    """Wall, user and system seconds and the peak memory in KiB of one run."""
    clear(folder)
    os.sync()
    done = subprocess.run([args.timed_run, folder, ANSWER] + command, capture_output=True, text=True, check=True)
    wall, user, system, peak, status = done.stdout.split()
    if int(status) != 0:
        sys.exit("%s ended with status %s: %s" % (command[0], status, done.stderr))
    return float(wall), float(user), float(system), int(peak)


def prepare(args, folder):
    with open(os.path.join(folder, ANSWER), "w") as answer:
        answer.write(INPUT + "\n")
    clear(folder)
    timed(args, folder, [args.grid2asc])
    os.replace(os.path.join(folder, OUTPUT), os.path.join(folder, REFERENCE))


def check(folder, name, output):
    if output == BATCH_OUTPUT and not filecmp.cmp(os.path.join(folder, output), os.path.join(folder, REFERENCE),
                                                   shallow=False):
        sys.exit("%s: the output differs from grid2asc's" % name)


def time_grid(args, title, folder):
    runs = contestants(args)
    prepare(args, folder)
    for name, command, output in runs:  # one of each not counted
        timed(args, folder, command)
        check(folder, name, output)
    times = {name: [] for name, _, _ in runs}
    for turn in range(args.turns):
        # Each turn in another order, so that no program always follows the
        # same one.
        order = runs[turn % len(runs):] + runs[:turn % len(runs)]
        for name, command, output in order:
            times[name].append(timed(args, folder, command))
            check(folder, name, output)
    clear(folder)
    os.unlink(os.path.join(folder, REFERENCE))

    floor = [wall for wall, _, _, _ in times[runs[-1][0]]]
    grid2asc = [wall for wall, _, _, _ in times[runs[0][0]]]
    size = os.path.getsize(os.path.join(folder, INPUT))
    print()
    print("%s: %d rows, %d turns" % (title, size // 1848 - 1, args.turns))
    print()
    print("| | wall s, median | best | user s | system s | peak MiB | over the large-transfer floor "
          "| grid2asc's time over this |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    ratios = {}
    for name, _, _ in runs:
        walls = [t[0] for t in times[name]]
        over_floor = statistics.median(w / f for w, f in zip(walls, floor))
        speed_up = statistics.median(g / w for g, w in zip(grid2asc, walls))
        ratios[name] = (over_floor, speed_up)
        print("| %s | %.3f | %.3f | %.3f | %.3f | %.1f | %.2f | %.2f |" % (
            name, statistics.median(walls), min(walls), statistics.median(t[1] for t in times[name]),
            statistics.median(t[2] for t in times[name]), max(t[3] for t in times[name]) / 1024, over_floor,
            speed_up))
    return ratios


def show_memory(args):
    peaks = []
    if not args.memory_grid:
        return peaks
    print()
    print("| rows | peak MiB, grid2asc-batch with 4 threads |")
    print("|---:|---:|")
    grids = [word.split("=", 1) for word in args.memory_grid]
    for rows, folder in sorted(grids, key=lambda grid: int(grid[0])):
        prepare(args, folder)
        peak = max(timed(args, folder, [args.batch, "-q", "-j", "4", "--output", BATCH_OUTPUT, INPUT])[3]
                   for _ in range(3))
        check(folder, "grid2asc-batch", BATCH_OUTPUT)
        clear(folder)
        os.unlink(os.path.join(folder, REFERENCE))
        print("| %s | %.1f |" % (rows, peak / 1024))
        peaks.append(peak / 1024)
    return peaks


def show_goals(ratios, peaks):
    one = ratios["grid2asc-batch, 1 thread"]
    four = ratios["grid2asc-batch, 4 threads"]
    goals = [
        ("one thread within %.1f times the large-transfer floor" % GOAL_ONE_THREAD, "%.2f" % one[0],
         one[0] <= GOAL_ONE_THREAD),
        ("four threads within %.1f times the large-transfer floor" % GOAL_FOUR_THREADS, "%.2f" % four[0],
         four[0] <= GOAL_FOUR_THREADS),
        ("four threads at least %.0f times faster than grid2asc" % GOAL_SPEED_UP, "%.2f" % four[1],
         four[1] >= GOAL_SPEED_UP),
    ]
    if peaks:
        goals.append(("peak below %.0f MiB with four threads at every row count" % GOAL_PEAK_MIB,
                      "%.1f MiB" % max(peaks), max(peaks) < GOAL_PEAK_MIB))
    print()
    print("| goal (first grid) | measured | |")
    print("|---|---:|---|")
    for goal, measured, met in goals:
        print("| %s | %s | %s |" % (goal, measured, "met" if met else "missed"))


def main():
    args = parse_arguments()
    print("revision %s, %d processors" % (args.revision, os.cpu_count()))
    first = None
    for word in args.grid:
        title, folder = word.split("=", 1)
        ratios = time_grid(args, title, folder)
        first = first or ratios
    show_goals(first, show_memory(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
