"""A tree of grids for the shard tests, and the checks that N shards add up to one run.

Used by test_parallel_shards.py (GNU parallel, in CI) and by
run_slurm_shards.sh (a Slurm job array, opt-in), and from the shell:

    python3 shard_tree.py make GRIDGEN TREE
    python3 shard_tree.py check SINGLE_OUT SINGLE_REPORT SHARDED_OUT SHARD_REPORT...

`make` writes the tree; `check` compares the sharded outputs with the
single run's, byte for byte, and the shards' reports, concatenated, with
the single run's report; it prints what it found and exits 1 on a
difference.
"""

import json
import os
import subprocess
import sys
from pathlib import Path

RECORD_LENGTH = 1848

# (folder, name, cols, rows, further gridgen settings). Sizes from one row
# to a thousand, in three levels of folders; one grid cut short, whose
# conversion fails wherever it runs; names with blanks.
GRIDS = [
    ("", "TOPGRID1.94", 461, 40, ()),
    ("", "TOPGRID2.94", 7, 3, ()),
    ("north", "NORTHA01.94", 461, 1000, ()),
    ("north", "NORTHA02.94", 461, 250, ()),
    ("north", "NORTH B3.94", 100, 120, ()),
    ("north/coast", "COASTA01.94", 461, 300, ()),
    ("north/coast", "COASTA02.94", 1, 500, ()),
    ("north/coast", "COASTCUT.94", 461, 80, ("--cut_short", "1000")),
    ("north/coast/isle", "ISLEGR01.94", 461, 600, ()),
    ("north/coast/isle", "ISLEGR02.94", 33, 10, ()),
    ("south", "SOUTHA01.94", 461, 450, ()),
    ("south", "SOUTHA02.94", 461, 350, ()),
    ("south", "SOUTHA03.94", 200, 90, ()),
    ("south/hills", "HILLSA01.94", 461, 200, ()),
    ("south/hills", "HILLSA02.94", 461, 150, ()),
    ("south/hills", "HILLSA03.94", 461, 100, ()),
    ("south/hills", "HILLSA04.94", 0, 5, ()),
    ("south/hills", "HILLSA05.94", 12, -1, ()),
]


def make_tree(gridgen, root):
    """Writes the grids of GRIDS under root; gives their paths."""
    paths = []
    for seed, (folder, name, cols, rows, settings) in enumerate(GRIDS, start=1):
        path = Path(root, folder, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(
            [gridgen, "--out", str(path), "--cols", str(cols), "--rows", str(rows), "--pattern", "random",
             "--seed", str(seed), "--ident", f"SHARDS {name}", *settings],
            check=True, stdout=subprocess.DEVNULL,
        )
        paths.append(path)
    return paths


def tree_files(root):
    """Every file under root: relative name -> bytes."""
    root = Path(root)
    return {str(path.relative_to(root)): path.read_bytes() for path in sorted(root.rglob("*")) if path.is_file()}


def read_report(path):
    """The objects of a JSON Lines report, in order."""
    with open(path, "rb") as file:
        return [json.loads(line) for line in file]


def check(single_out, single_report, sharded_out, shard_reports, runs_folder="."):
    """Differences between the sharded run and the single one, as lines; none when they add up.

    runs_folder is the folder the runs ran in: the names in their reports are relative to it.
    """
    problems = []
    single_files = tree_files(single_out)
    sharded_files = tree_files(sharded_out)
    if not single_files:
        problems.append(f"{single_out}: the single run wrote nothing")
    for name in sorted(set(single_files) | set(sharded_files)):
        if name not in sharded_files:
            problems.append(f"{name}: written by the single run, by no shard")
        elif name not in single_files:
            problems.append(f"{name}: written by a shard, not by the single run")
        elif single_files[name] != sharded_files[name]:
            problems.append(f"{name}: the shards' file differs from the single run's")

    single = read_report(single_report)
    single_entries = [entry for entry in single if entry["type"] == "file"]
    single_summary = single[-1]
    entries = []
    summaries = []
    for report in shard_reports:
        objects = read_report(report)
        if not objects or objects[-1]["type"] != "summary":
            problems.append(f"{report}: no summary at its end")
            continue
        entries += [entry for entry in objects if entry["type"] == "file"]
        summaries.append(objects[-1])

    def by_input(found):
        table = {}
        for entry in found:
            if entry["input"] in table:
                problems.append(f"{entry['input']}: reported twice")
            table[entry["input"]] = entry
        return table

    single_table = by_input(single_entries)
    shard_table = by_input(entries)
    if set(single_table) != set(shard_table):
        problems.append(f"inputs reported: single run {sorted(single_table)}, shards {sorted(shard_table)}")
    for name, entry in single_table.items():
        other = shard_table.get(name)
        if other is None:
            continue
        # The outputs in the runs' own folders.
        outputs = (os.path.relpath(os.path.join(runs_folder, entry["output"]), single_out),
                   os.path.relpath(os.path.join(runs_folder, other["output"]), sharded_out))
        if outputs[0] != outputs[1]:
            problems.append(f"{name}: the output is {outputs[1]!r} in its shard, {outputs[0]!r} in the single run")
        for key in ("status", "bytes_read", "bytes_written", "rows", "error"):
            if entry[key] != other[key]:
                problems.append(f"{name}: {key} is {other[key]!r} in its shard, {entry[key]!r} in the single run")

    totals = {}
    for key in ("inputs", "converted", "failed", "skipped", "bytes_read", "bytes_written"):
        totals[key] = sum(summary[key] for summary in summaries)
        if totals[key] != single_summary[key]:
            problems.append(f"summaries: {key} adds up to {totals[key]}, the single run's is {single_summary[key]}")
    for summary in summaries:
        if summary["all_inputs"] != single_summary["inputs"]:
            problems.append(f"shard {summary['shard']}: all_inputs {summary['all_inputs']}")
    shards = sorted(summary["shard"] for summary in summaries)
    count = len(shard_reports)
    if shards != sorted(f"{k}/{count}" for k in range(count)):
        problems.append(f"the shards reported are {shards}")
    return problems


def shard_bytes(shard_reports):
    """Bytes read by each shard's run, from its summary."""
    return [read_report(report)[-1]["bytes_read"] for report in shard_reports]


def main(argv):
    if len(argv) >= 4 and argv[1] == "make":
        make_tree(argv[2], argv[3])
        return 0
    if len(argv) >= 7 and argv[1] == "check":
        problems = check(argv[2], argv[3], argv[4], argv[5:])
        for problem in problems:
            print(problem)
        counts = ", ".join(str(size) for size in shard_bytes(argv[5:]))
        print(f"{len(tree_files(argv[2]))} files written by the single run, {len(tree_files(argv[4]))} by the shards")
        print(f"{len(argv) - 5} shards, bytes read by each: {counts}")
        print("the shards add up to the single run" if not problems else f"{len(problems)} differences")
        return 1 if problems else 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
