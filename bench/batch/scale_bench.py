#!/usr/bin/env python3
"""Times grid2asc-batch at archive scale and prints the tables.

Three parts, each run in turns (the programs of a part taking turns, so that
a busy moment of the machine hits them all alike), every run started by
timed_run (bench/whole_run), which reports its wall and CPU times and its
peak memory, after its outputs were removed and the page cache flushed to
disk (sync), so that no run pays for the writing-back of another:

  tiny     trees of tiny grids (one row of six values each) in folders of a
           thousand, `grid2asc-batch -q -r -o OUT TREE` beside `cp -r TREE
           OUT`, for each count of inputs given: the whole run, the
           planning (the time before the first output was written: the
           earliest modification time among the first folder's outputs,
           less the moment the run started) and the peak memory, then the
           median over the turns of the batch's time over cp's in the same
           turn, and the peak memory per input
  folder   one folder of many tiny grids, grid2asc-batch with its default
           threads beside -j 4 and -j 1: the default's time over the
           others' in the same turn
  big      one large grid by grid2asc-batch with its default threads and
           with two, beside the large-transfer floor (io_floor --large: the
           same bytes read and written in 1 MiB transfers, formatting
           nothing) and the floor's own time at transfers of 256 KiB to
           4 MiB, the size the page cache takes best

Every output of the batch is compared with grid2asc's conversion of the
same grid: in the trees, the first and the last of each; the large grid's
whole. The machine's load (the one-minute load average) is shown before
and after each part, since other work on the machine moves every figure.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

FOLDER_SIZE = 1000
RECORD_LENGTH = 1848
# How far behind the clock a file's time may be (one tick of a slow kernel
# clock): a file written just after the start may carry a time before it.
COARSE_CLOCK_LAG_NS = 10_000_000
TRANSFERS = [256 << 10, 512 << 10, 1 << 20, 2 << 20, 4 << 20]
FLOOR_TRANSFER = 1 << 20


def tree_input(number):
    """The path below the tree of input `number`: characters 5 to 7 of the
    name are those grid2asc replaces by ASC, so the outputs' names differ."""
    return os.path.join(f"d{number // FOLDER_SIZE:04d}", f"t{number % FOLDER_SIZE:03d}band.grd")


def tree_output(number):
    return os.path.join(f"d{number // FOLDER_SIZE:04d}", f"t{number % FOLDER_SIZE:03d}ASCd.grd")


def folder_input(number):
    return f"f{number // FOLDER_SIZE:03d}band{number % FOLDER_SIZE:03d}.grd"


def spaced(number):
    """1 000 000: thousands set apart by blanks."""
    return f"{number:,}".replace(",", " ")


def load():
    return f"{os.getloadavg()[0]:.1f}"


def make_tree(scratch, template, count):
    """tree-<count>, kept when complete (its mark file there)."""
    tree = os.path.join(scratch, f"tree-{count}")
    mark = os.path.join(scratch, f"tree-{count}.complete")
    if os.path.exists(mark):
        return tree
    with open(template, "rb") as file:
        grid = file.read()
    print(f"== writing {count} grids of {len(grid)} bytes in {tree}", file=sys.stderr)
    for number in range(count):
        path = os.path.join(tree, tree_input(number))
        if number % FOLDER_SIZE == 0:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(grid)
    open(mark, "w").close()
    return tree


def make_folder(scratch, tree, count):
    """folder-<count>: the tree's first `count` grids in one folder, as hard
    links (the same files, other names)."""
    folder = os.path.join(scratch, f"folder-{count}")
    mark = os.path.join(scratch, f"folder-{count}.complete")
    if os.path.exists(mark):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for number in range(count):
        os.link(os.path.join(tree, tree_input(number)), os.path.join(folder, folder_input(number)))
    open(mark, "w").close()
    return folder


class Timer:
    def __init__(self, timed_run, scratch):
        self.timed_run = timed_run
        self.scratch = scratch

    def run(self, command, clear=(), folder=None):
        """Wall, user and system seconds, peak KiB, and the start (ns since
        the epoch) of one run; the folders in `clear` removed first."""
        for path in clear:
            shutil.rmtree(path, ignore_errors=True)
        os.sync()
        started_ns = time.time_ns()
        done = subprocess.run([self.timed_run, folder or self.scratch, "/dev/null"] + command,
                              capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{command[0]}: timed_run failed: {done.stderr[-2000:]}")
        wall, user, system, peak, status = done.stdout.split()
        if int(status) != 0:
            sys.exit(f"{' '.join(command[:6])} ...: exit status {status}: {done.stderr[-2000:]}")
        return float(wall), float(user), float(system), int(peak), started_ns


def earliest_write(folder, since_ns):
    earliest = None
    with os.scandir(folder) as entries:
        for entry in entries:
            written = entry.stat().st_mtime_ns
            if written >= since_ns and (earliest is None or written < earliest):
                earliest = written
    return earliest


def reference_of(scratch, grid2asc, path, name):
    """grid2asc's own output of the grid at `path` under the name `name`
    (the output's header carries its name)."""
    folder = os.path.join(scratch, "reference")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(path, os.path.join(folder, name))
    subprocess.run([grid2asc], cwd=folder, input=f"{name}\n".encode(), stdout=subprocess.DEVNULL, check=True)
    with open(os.path.join(folder, name[:4] + "ASC" + name[7:]), "rb") as file:
        reference = file.read()
    shutil.rmtree(folder)
    return reference


def check_file(path, reference):
    with open(path, "rb") as file:
        if file.read() != reference:
            sys.exit(f"{path} differs from grid2asc's conversion")


def median(values):
    return statistics.median(values)


def tiny_part(args, timer, template):
    rows = []
    for count in sorted(args.counts):
        tree = make_tree(args.scratch, template, count)
        references = [reference_of(args.scratch, args.grid2asc, template, os.path.basename(tree_input(number)))
                      for number in (0, count - 1)]
        before = load()
        out_batch = os.path.join(args.scratch, "out-batch")
        out_copy = os.path.join(args.scratch, "out-copy")
        batch = [args.batch, "-q", "-r", "-o", out_batch, *args.extra, tree]
        copy = ["/bin/cp", "-r", tree, out_copy]
        runs = {"batch": [], "copy": [], "planning": []}
        print(f"== {count} tiny grids: {args.turns} turns of grid2asc-batch and cp -r", file=sys.stderr)
        for turn in range(args.turns):
            order = [("batch", batch, out_batch), ("copy", copy, out_copy)]
            if turn % 2:
                order.reverse()
            for name, command, out in order:
                result = timer.run(command, clear=[out_batch, out_copy])
                runs[name].append(result)
                if name == "batch":
                    first = earliest_write(os.path.join(out, "d0000"), result[4] - COARSE_CLOCK_LAG_NS)
                    runs["planning"].append(max(0.0, (first - result[4]) / 1e9))
                    check_file(os.path.join(out, tree_output(0)), references[0])
                    check_file(os.path.join(out, tree_output(count - 1)), references[1])
        for out in (out_batch, out_copy):
            shutil.rmtree(out, ignore_errors=True)
        ratio = median(b[0] / c[0] for b, c in zip(runs["batch"], runs["copy"]))
        peak = max(run[3] for run in runs["batch"])
        rows.append((count, runs, ratio, peak, before, load()))

    print()
    print(f"Tiny grids (one row of six values, {os.path.getsize(template)} bytes), in folders of "
          f"{FOLDER_SIZE}; medians of {args.turns} turns; `-r -o` with the default threads "
          f"({os.cpu_count()} processors)")
    print()
    print("| inputs | load before / after | grid2asc-batch wall s (user / system) | planning s | "
          "`cp -r` wall s (user / system) | batch ÷ `cp -r`, same turn | batch peak MiB | "
          "peak per input, bytes |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|")
    for count, runs, ratio, peak, before, after in rows:
        def times(name):
            values = runs[name]
            return (f"{median(v[0] for v in values):.2f} ({median(v[1] for v in values):.2f} / "
                    f"{median(v[2] for v in values):.2f})")
        print(f"| {spaced(count)} | {before} / {after} | {times('batch')} | {median(runs['planning']):.2f} | "
              f"{times('copy')} | {ratio:.2f} | {peak / 1024:.1f} | {peak * 1024 / count:.0f} |")
    if len(rows) > 1:
        (small, _, _, small_peak, _, _), (large, _, _, large_peak, _, _) = rows[0], rows[-1]
        print()
        print(f"Peak memory per input between {spaced(small)} and {spaced(large)} inputs: "
              f"{(large_peak - small_peak) * 1024 / (large - small):.0f} bytes")


def folder_part(args, timer, template):
    if args.folder_count > max(args.counts):
        sys.exit("the folder part's count must not pass the largest tree's")
    tree = make_tree(args.scratch, template, max(args.counts))
    folder = make_folder(args.scratch, tree, args.folder_count)
    out = os.path.join(args.scratch, "out-folder")
    contestants = [("default threads", []), ("-j 4", ["-j", "4"]), ("-j 1", ["-j", "1"])]
    runs = {name: [] for name, _ in contestants}
    before = load()
    print(f"== {args.folder_count} tiny grids in one folder: {args.turns} turns", file=sys.stderr)
    for turn in range(args.turns):
        order = contestants[turn % len(contestants):] + contestants[:turn % len(contestants)]
        for name, jobs in order:
            runs[name].append(timer.run([args.batch, "-q", "-r", *jobs, "-o", out, *args.extra, folder], clear=[out]))
    shutil.rmtree(out, ignore_errors=True)
    print()
    print(f"{spaced(args.folder_count)} tiny grids in one folder, `-r -o OUT FOLDER`; medians of {args.turns} "
          f"turns; load {before} before, {load()} after")
    print()
    print("| threads | wall s | user s | system s | default's time over this, same turn |")
    print("|---|---:|---:|---:|---:|")
    default = [run[0] for run in runs["default threads"]]
    for name, _ in contestants:
        walls = [run[0] for run in runs[name]]
        print(f"| {name} | {median(walls):.2f} | {median(r[1] for r in runs[name]):.2f} | "
              f"{median(r[2] for r in runs[name]):.2f} | {median(d / w for d, w in zip(default, walls)):.2f} |")


def make_big_grid(args):
    folder = os.path.join(args.scratch, f"big-{args.big_rows}")
    path = os.path.join(folder, "KOLBANDE.94")
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(path) or os.path.getsize(path) != (args.big_rows + 1) * RECORD_LENGTH:
        print(f"== generating {args.big_rows} rows x 461 values in {path}", file=sys.stderr)
        subprocess.run([args.gridgen, "--out", path, "--ident", "KOLBANDE.94 scale benchmark grid", "--label",
                        "BENCH003", "--cols", "461", "--rows", str(args.big_rows), "--third", "1",
                        "--header_reals", "3450.25", "6180.75", "2.5", "2.5", "-9999", "--pattern", "random",
                        "--seed", "1", "--low", "-1000", "--high", "1000"], check=True, stdout=subprocess.DEVNULL)
    return folder


def big_part(args, timer):
    folder = make_big_grid(args)
    reference = os.path.join(folder, "reference.asc")
    if not os.path.exists(reference):
        subprocess.run([args.grid2asc], cwd=folder, input=b"KOLBANDE.94\n", stdout=subprocess.DEVNULL, check=True)
        os.replace(os.path.join(folder, "KOLBASCE.94"), reference)
    with open(os.path.join(folder, "answer.txt"), "w") as answer:
        answer.write("KOLBANDE.94\n")
    batch_out = os.path.join(folder, "batch.asc")
    floor_out = os.path.join(folder, "KOLBASCE.94")

    def batch(jobs):
        return [args.batch, "-q", *jobs, "--output", "batch.asc", "KOLBANDE.94"]

    contestants = [("grid2asc-batch, default threads", batch([])), ("grid2asc-batch, -j 2", batch(["-j", "2"]))]
    contestants += [(f"io_floor --large {size >> 10} KiB", [args.io_floor, "--large", str(size)])
                    for size in TRANSFERS]
    floor_name = f"io_floor --large {FLOOR_TRANSFER >> 10} KiB"
    runs = {name: [] for name, _ in contestants}
    before = load()
    print(f"== one grid of {args.big_rows} rows: {args.turns} turns", file=sys.stderr)
    for turn in range(args.turns + 1):
        order = contestants[turn % len(contestants):] + contestants[:turn % len(contestants)]
        for name, command in order:
            for path in (batch_out, floor_out):
                if os.path.exists(path):
                    os.unlink(path)
            os.sync()
            done = subprocess.run([args.timed_run, folder, "answer.txt"] + command, capture_output=True,
                                  text=True, check=True)
            wall, user, system, peak, status = done.stdout.split()
            if int(status) != 0:
                sys.exit(f"{name}: exit status {status}: {done.stderr[-2000:]}")
            if command[0] == args.batch and not filecmp.cmp(batch_out, reference, shallow=False):
                sys.exit(f"{name}: the output differs from grid2asc's")
            if turn > 0:  # the first turn, not counted, warms the page cache
                runs[name].append((float(wall), float(user), float(system), int(peak)))
    for path in (batch_out, floor_out):
        if os.path.exists(path):
            os.unlink(path)
    floor = [run[0] for run in runs[floor_name]]
    size = os.path.getsize(reference)
    print()
    print(f"One grid of {spaced(args.big_rows)} rows x 461 values ({size / 1e6:.0f} MB out); medians of "
          f"{args.turns} turns; load {before} before, {load()} after")
    print()
    print("| | wall s | MB/s | user s | system s | peak MiB | over the 1 MiB floor, same turn |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, _ in contestants:
        walls = [run[0] for run in runs[name]]
        print(f"| {name} | {median(walls):.3f} | {size / 1e6 / median(walls):.0f} | "
              f"{median(r[1] for r in runs[name]):.3f} | {median(r[2] for r in runs[name]):.3f} | "
              f"{max(r[3] for r in runs[name]) / 1024:.1f} | {median(w / f for w, f in zip(walls, floor)):.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--batch", required=True)
    parser.add_argument("--grid2asc", required=True)
    parser.add_argument("--gridgen", required=True)
    parser.add_argument("--io-floor", required=True)
    parser.add_argument("--timed-run", required=True)
    parser.add_argument("--template", required=True, help="the tiny grid every input of the trees is a copy of")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--turns", type=int, default=3)
    parser.add_argument("--parts", default="tiny,folder,big")
    parser.add_argument("--folder-count", type=int, default=100_000)
    parser.add_argument("--big-rows", type=int, default=100_000)
    parser.add_argument("--extra", action="append", default=[], help="another option for every batch run")
    parser.add_argument("--revision", default="unknown")
    parser.add_argument("counts", type=int, nargs="+")
    args = parser.parse_args()
    args.scratch = os.path.abspath(args.scratch)
    for name in ("batch", "grid2asc", "gridgen", "io_floor", "timed_run", "template"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    parts = args.parts.split(",")
    timer = Timer(args.timed_run, args.scratch)
    print(f"revision {args.revision}, {os.cpu_count()} processors, {time.strftime('%Y-%m-%d')}, "
          f"load average at the start {' '.join(f'{value:.1f}' for value in os.getloadavg())}")
    if "tiny" in parts:
        tiny_part(args, timer, args.template)
    if "folder" in parts:
        folder_part(args, timer, args.template)
    if "big" in parts:
        big_part(args, timer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
