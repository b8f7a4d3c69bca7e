"""Either kind of grid file, told apart by its first bytes, read as one shape."""

from __future__ import annotations

import os
from typing import NamedTuple, Optional

from .ascii_grid import LINE_1_LENGTH, read_ascii_grid, read_binary_grid, too_wide_in_rows

ASCII = "ascii"
BINARY = "binary"


class Grid(NamedTuple):
    """A grid of either kind: its kind, its header, its values (row 1 first) and where its fields are too wide.

    For a binary grid, too_wide marks the values its ASCII file would show
    as asterisks; values is then the float32 view mapped from the file.
    """

    kind: str
    header: object
    values: object
    too_wide: object


def grid_kind(path) -> str:
    """ASCII when line 1 of a text grid ends where it must (after 64 characters), else binary.

    Bytes 64 and 65 of a binary grid are the low bytes of its col count: CR
    LF there, or LF and anything but NUL, would be a count above 2500, more
    than a row record holds. A file too short to tell is ASCII unless it
    holds a NUL byte.
    """
    with open(os.fspath(path), "rb") as file:
        head = file.read(LINE_1_LENGTH + 2)
    if len(head) < LINE_1_LENGTH + 2:
        return BINARY if b"\0" in head else ASCII
    line_end = head[LINE_1_LENGTH:]
    return ASCII if line_end == b"\r\n" or (line_end[0] == 0x0A and line_end[1] != 0) else BINARY


def read_grid(path, kind: Optional[str] = None) -> Grid:
    """Reads a grid of the kind given, or of the kind its first bytes tell."""
    kind = kind or grid_kind(path)
    if kind == ASCII:
        grid = read_ascii_grid(path)
        return Grid(ASCII, grid.header, grid.values, grid.too_wide)
    if kind != BINARY:
        raise ValueError(f"kind must be {ASCII!r} or {BINARY!r}, not {kind!r}")
    grid = read_binary_grid(path)
    return Grid(BINARY, grid.header, grid.values, too_wide_in_rows(grid.values))
