#!/usr/bin/env python3
"""Measures the memory grid2asc-batch holds for each input of a run.

A run keeps, for the whole of its length, each input's names, its job and
its record; the rest of its memory (a few MiB a thread) does not grow with
the inputs. So the peak resident memory of two runs that differ only in
their count of inputs, tiny grids (a row of six values) named on the
command line as in/g0000001.grd and converted with
`-q -j 1 -o out --suffix .asc`, gives the memory per input: the difference
of the peaks over the difference of the counts. Each count is run
`repetitions` times, the median peak taken.

  bench/batch/memory_per_input.py BATCH GRIDGEN SCRATCH [--repetitions N] [--counts A B]

The inputs are hard links to a few copies of one grid, so that 100 000 of
them take little room and little time to make.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys

# Enough stack for the arguments of 100 000 names (the kernel lets the
# arguments take a quarter of the stack limit, up to 6 MiB).
STACK_FOR_ARGUMENTS = 32 * 1024 * 1024
# Hard links a file system allows to one file, with room to spare (ext4
# takes 65 000).
LINKS_PER_COPY = 50_000


def input_name(number):
    return f"in/g{number:07d}.grd"


def make_inputs(scratch, gridgen, largest):
    template = os.path.join(scratch, "template.grd")
    if not os.path.exists(template):
        subprocess.run([gridgen, "--out", template, "--cols", "6", "--rows", "1"], check=True,
                       stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(scratch, "in"), exist_ok=True)
    for number in range(1, largest + 1):
        path = os.path.join(scratch, input_name(number))
        if os.path.exists(path):
            continue
        copy = f"{template}.{number // LINKS_PER_COPY}"
        if not os.path.exists(copy):
            shutil.copyfile(template, copy)
        os.link(copy, path)


def raise_stack_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    wanted = STACK_FOR_ARGUMENTS if hard == resource.RLIM_INFINITY else min(STACK_FOR_ARGUMENTS, hard)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_STACK, (wanted, hard))


def peak_kib(batch, scratch, count):
    """One run over the first `count` inputs; its peak resident memory."""
    out = os.path.join(scratch, "out")
    shutil.rmtree(out, ignore_errors=True)
    command = [batch, "-q", "-j", "1", "-o", "out", "--suffix", ".asc"]
    command += [input_name(number) for number in range(1, count + 1)]
    process = subprocess.Popen(command, cwd=scratch, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=raise_stack_limit)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"the run over {count} inputs ended with status {status >> 8}")
    return usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("batch")
    parser.add_argument("gridgen")
    parser.add_argument("scratch")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--counts", type=int, nargs=2, default=[10_000, 100_000])
    arguments = parser.parse_args()
    arguments.batch = os.path.abspath(arguments.batch)
    arguments.gridgen = os.path.abspath(arguments.gridgen)
    fewer, more = sorted(arguments.counts)
    os.makedirs(arguments.scratch, exist_ok=True)
    make_inputs(arguments.scratch, arguments.gridgen, more)
    peaks = {}
    for count in (fewer, more):
        peaks[count] = statistics.median(
            peak_kib(arguments.batch, arguments.scratch, count) for _ in range(arguments.repetitions))
        print(f"{count} inputs: peak {peaks[count]} KiB")
    per_input = (peaks[more] - peaks[fewer]) * 1024 / (more - fewer)
    print(f"memory per input: {per_input:.0f} bytes")


if __name__ == "__main__":
    main()
