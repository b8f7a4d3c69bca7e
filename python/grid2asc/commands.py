"""The show, diff and report commands of python3 -m grid2asc."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile

from .texts import counted, file_name


class CommandError(Exception):
    """A failure the command reports in one line and ends with."""


def write_new_file(path, data: bytes, force: bool) -> None:
    """Writes data into path, a new file unless force; a file replaced is replaced whole, at once."""
    path = os.fspath(path)
    if not force:
        try:
            with open(path, "xb") as file:
                try:
                    file.write(data)
                except BaseException:
                    os.unlink(path)
                    raise
        except FileExistsError:
            raise CommandError(f"{file_name(path)} is there already (--force replaces it)") from None
        return
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".grid2asc-", suffix=".tmp")
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(data)
        os.chmod(temporary, 0o666 & ~_umask())
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def batch_program(given) -> str:
    program = given or shutil.which("grid2asc-batch")
    if not program:
        raise CommandError(
            "grid2asc-batch is not on the PATH (it makes our output of the grid): "
            "install grid2asc, or give --batch PROGRAM"
        )
    return program


def our_output(grid, batch, folder) -> str:
    """Our ASCII grid file of the binary grid, made by grid2asc-batch in folder; an ASCII grid as it is."""
    from .grid_files import ASCII, grid_kind

    if grid_kind(grid) == ASCII:
        return os.fspath(grid)
    run = subprocess.run(
        [batch, "-q", "-j", "1", "-o", folder, "--", os.fspath(grid)],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
    )
    made = [os.path.join(folder, name) for name in os.listdir(folder)]
    if run.returncode != 0 or len(made) != 1:
        said = run.stderr.decode("utf-8", "replace").strip().splitlines()
        raise CommandError(
            f"{file_name(batch)} could not convert {file_name(grid)}: " + (said[0] if said else f"status {run.returncode}")
        )
    return made[0]


def compare(grid, trusted, batch, listed: int):
    from .differences import compare_files

    with tempfile.TemporaryDirectory(prefix="grid2asc-diff.") as folder:
        ours = our_output(grid, batch, folder)
        return compare_files(ours, trusted, listed)


def _run(command, program: str, trouble: int) -> int:
    try:
        return command()
    except CommandError as error:
        print(f"{program}: {error}", file=sys.stderr)
    except (OSError, ValueError) as error:  # the readers' errors name the file and the line
        print(f"{program}: {error}", file=sys.stderr)
    return trouble


def show(arguments, program: str, trouble: int) -> int:
    from .grid_files import read_grid
    from .pictures import grid_picture

    def command():
        picture = grid_picture(read_grid(arguments.grid), arguments.grid)
        write_new_file(arguments.output, picture, arguments.force)
        return 0

    return _run(command, program, trouble)


def diff(arguments, program: str, trouble: int) -> int:
    from .pictures import difference_picture

    def command():
        batch = batch_program(arguments.batch) if _needs_batch(arguments.grid) else None
        found = compare(arguments.grid, arguments.trusted, batch, listed=0)
        write_new_file(arguments.output, difference_picture(found, arguments.grid, arguments.trusted),
                       arguments.force)
        print(summary_line(found))
        return 0 if found.same else 1

    return _run(command, program, trouble)


def _needs_batch(grid) -> bool:
    from .grid_files import ASCII, grid_kind

    return grid_kind(grid) != ASCII


def summary_line(found) -> str:
    differ = "differs" if found.differing_values == 1 else "differ"
    parts = [f"{counted(found.differing_values, 'value')} {differ}"]
    if found.rows_missing_from_trusted:
        parts.append(f"{counted(found.rows_missing_from_trusted, 'row')} missing from the trusted file")
    if found.rows_missing_from_ours:
        parts.append(f"{counted(found.rows_missing_from_ours, 'row')} missing from ours")
    if found.header_lines:
        parts.append("header line " + " and ".join(map(str, found.header_lines)) + " differing")
    if found.lf_only:
        parts.append("the trusted file's lines ending with LF alone")
    return ", ".join(parts)


def report(arguments, program: str, trouble: int) -> int:
    from . import pictures  # noqa: F401  (the maps need matplotlib: said before any work)
    from .report_page import report_page

    def command():
        page, warnings = report_page(arguments.report, base=arguments.base, batch_given=arguments.batch,
                                     listed=arguments.max_differences)
        write_new_file(arguments.output, page.encode("utf-8"), arguments.force)
        for warning in warnings:
            print(f"{program}: {warning}", file=sys.stderr)
        # The page is written, but not all of it could be shown.
        return 1 if warnings else 0

    return _run(command, program, trouble)
