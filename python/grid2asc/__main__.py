"""python3 -m grid2asc COMMAND ...: the package's commands.

    info FILE...                      each ASCII grid file's header and size
    show GRID -o grid.png             a picture of a binary or ASCII grid
    diff GRID TRUSTED -o diff.png     where our output of GRID and TRUSTED differ
    report REPORT.jsonl -o page.html  the page of a grid2asc-batch --compare run

Exit status: 0 when done (diff: when the files are the same), 1 when a file
could not be read or written (diff: when they differ), 2 for a usage error
(diff: when the comparison could not be made).
"""

import argparse
import sys

from .requirements import MissingPackage

PROGRAM = "python3 -m grid2asc"


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="The grid files of grid2asc from Python: summaries, pictures and the migration report page.",
    )
    parser.add_argument("--version", action="version", version=_version())
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)

    info = commands.add_parser("info", help="show each ASCII grid file's header and size, or what is wrong with it")
    info.add_argument("files", nargs="+", metavar="FILE")

    show = commands.add_parser("show", help="draw a binary or ASCII grid into a PNG file")
    show.add_argument("grid", metavar="GRID", help="a binary grid or an ASCII grid file")
    show.add_argument("-o", "--output", required=True, metavar="PNG", help="the picture to write (a new file)")
    _add_common(show)

    diff = commands.add_parser(
        "diff", help="draw where our output of GRID and the trusted ASCII file differ, value by value"
    )
    diff.add_argument("grid", metavar="GRID", help="the binary grid (or our ASCII grid file made of it)")
    diff.add_argument("trusted", metavar="TRUSTED", help="the trusted ASCII grid file")
    diff.add_argument("-o", "--output", required=True, metavar="PNG", help="the picture to write (a new file)")
    _add_batch(diff)
    _add_common(diff)

    report = commands.add_parser(
        "report", help="write the HTML page of a grid2asc-batch --compare DIR --report REPORT.jsonl run"
    )
    report.add_argument("report", metavar="REPORT.jsonl", help="the JSON Lines report (shards' reports concatenated)")
    report.add_argument("-o", "--output", required=True, metavar="HTML", help="the page to write (a new file)")
    report.add_argument(
        "--base", metavar="DIR", default=".",
        help="the folder the batch ran in, from which the report's names are read (default: this one)",
    )
    report.add_argument(
        "--max-differences", type=int, default=10, metavar="N",
        help="list up to N differing values of each file (default 10)",
    )
    _add_batch(report)
    _add_common(report)
    return parser


def _add_batch(parser):
    parser.add_argument(
        "--batch", metavar="PROGRAM", default=None,
        help="the grid2asc-batch that makes our output (default: grid2asc-batch on the PATH)",
    )


def _add_common(parser):
    parser.add_argument("--force", action="store_true", help="replace the output file if it is there")


def _version() -> str:
    from . import __version__

    return f"grid2asc {__version__}"


def main(argv=None) -> int:
    arguments = _parser().parse_args(argv)
    # diff, like cmp, keeps 1 for "they differ" and says 2 for trouble.
    trouble = 2 if arguments.command == "diff" else 1
    try:
        if arguments.command == "info":
            from .ascii_grid import summarise

            return summarise(arguments.files)
        from . import commands

        return getattr(commands, arguments.command)(arguments, f"{PROGRAM} {arguments.command}", trouble)
    except ImportError as missing:
        # A package imported only when asked for, or numpy, whose absence the
        # readers tell themselves, with the same advice.
        if not isinstance(missing, MissingPackage) and "numpy" not in str(missing):
            raise
        print(f"{PROGRAM} {arguments.command}: {missing}", file=sys.stderr)
        return trouble


if __name__ == "__main__":
    sys.exit(main())
