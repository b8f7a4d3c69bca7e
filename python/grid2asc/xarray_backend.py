"""The xarray backend: xarray.open_dataset(path, engine="grid2asc") for binary and ASCII grid files.

The dataset has a variable "values" over the dimensions "row" and "col",
whose coordinates count from 1 as the file does (row 1 first). A binary
grid's values are its float32 values mapped from the file and read only as
they are indexed: opening a grid of any size reads its header record alone.
An ASCII grid file is read whole (it is text) into float64 values, with the
variable "too_wide", True where the file shows asterisks.

The header is in the attributes: ident and label (one character per byte,
as the readers give them), col_count, row_count and third_count (a count of
**** is left out; row_count_from_lines and col_count_from_lines are 1
where the ASCII file's lines gave it), header_reals (the five reals) and
grid_kind ("binary" or "ascii"). The kind is told from the file's first
bytes; open_dataset(..., kind="binary") or kind="ascii" says it.
"""

from __future__ import annotations

import os

import numpy as np

from .requirements import require

require("xarray")

import xarray as xr  # noqa: E402
from xarray.backends import BackendArray, BackendEntrypoint  # noqa: E402
from xarray.core import indexing  # noqa: E402

from .ascii_grid import LINE_1_LENGTH, LINE_2_LENGTH, LINE_END, MAX_ROW_VALUES, RECORD_LENGTH  # noqa: E402
from .ascii_grid import read_ascii_grid, read_binary_grid  # noqa: E402
from .grid_files import ASCII, BINARY, grid_kind  # noqa: E402


class MappedValues(BackendArray):
    """A binary grid's values, indexed in the file's mapping: only what is asked for is read."""

    def __init__(self, mapped):
        self.mapped = mapped
        self.shape = mapped.shape
        self.dtype = mapped.dtype

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(key, self.shape, indexing.IndexingSupport.BASIC, self._read)

    def _read(self, key):
        return np.array(self.mapped[key])


def grid_dataset(path, kind=None, drop_variables=None) -> "xr.Dataset":
    kind = kind or grid_kind(path)
    if kind not in (ASCII, BINARY):
        raise ValueError(f"kind must be {ASCII!r} or {BINARY!r}, not {kind!r}")
    grid = read_binary_grid(path) if kind == BINARY else read_ascii_grid(path)
    header = grid.header
    rows, cols = grid.values.shape
    dimensions = ("row", "col")
    if kind == BINARY:
        variables = {"values": xr.Variable(dimensions, indexing.LazilyIndexedArray(MappedValues(grid.values)))}
    else:
        variables = {
            "values": xr.Variable(dimensions, grid.values),
            "too_wide": xr.Variable(dimensions, grid.too_wide),
        }
    for name in drop_variables or ():
        variables.pop(name, None)
    attributes = {"grid_kind": kind, "ident": header.ident, "label": header.label}
    for count in ("col_count", "row_count", "third_count"):
        value = getattr(header, count)
        if value is not None:
            attributes[count] = int(value)
    if kind == ASCII:
        attributes["col_count_from_lines"] = int(header.col_count_from_lines)
        attributes["row_count_from_lines"] = int(header.row_count_from_lines)
    attributes["header_reals"] = np.array(header.reals, dtype=np.float64)
    coordinates = {"row": np.arange(1, rows + 1), "col": np.arange(1, cols + 1)}
    return xr.Dataset(variables, coords=coordinates, attrs=attributes)


def looks_like_a_grid(path) -> bool:
    """Whether the file is plainly a grid: an ASCII grid's first two lines, or a binary grid's
    header record with rows of 1 to 461 values and every row record there, and no byte more."""
    try:
        with open(os.fspath(path), "rb") as file:
            head = file.read(RECORD_LENGTH)
            size = os.fstat(file.fileno()).st_size
    except (OSError, TypeError, ValueError):
        return False
    end_1 = LINE_1_LENGTH
    end_2 = end_1 + len(LINE_END) + LINE_2_LENGTH
    if head[end_1 : end_1 + 2] == LINE_END and head[end_2 : end_2 + 2] == LINE_END:
        return True
    if len(head) < RECORD_LENGTH:
        return False
    cols, rows = (int(count) for count in np.frombuffer(head, "<i4", 2, 64))
    return 1 <= cols <= MAX_ROW_VALUES and rows >= 1 and size == (rows + 1) * RECORD_LENGTH


class GridBackend(BackendEntrypoint):
    """xarray.open_dataset(path, engine="grid2asc"[, kind="binary" or "ascii"])."""

    description = "grid2asc's binary grid files (mapped, read as indexed) and ASCII grid files"
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "kind")

    def open_dataset(self, filename_or_obj, *, drop_variables=None, kind=None):
        return grid_dataset(filename_or_obj, kind=kind, drop_variables=drop_variables)

    def guess_can_open(self, filename_or_obj) -> bool:
        return isinstance(filename_or_obj, (str, os.PathLike)) and looks_like_a_grid(filename_or_obj)
