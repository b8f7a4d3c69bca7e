"""Read an ASCII grid file, as grid2asc and grid2asc-batch write it, back into numbers.

    from grid2asc import read_ascii_grid

    grid = read_ascii_grid("KOLBASCE.94")
    grid.header.ident, grid.header.row_count, grid.header.reals
    grid.values                # numpy float64 array, row_count x col_count
    grid.too_wide              # True where the file shows twelve asterisks

or, from the shell, a summary of a file: python3 -m grid2asc info FILE...

This file is the readers of the grid2asc package, and it stands on its own
(numpy is all it needs): it is also installed as share/grid2asc/ascii_grid.py
for scripts that put that folder on sys.path and import ascii_grid, and
python3 ascii_grid.py FILE... gives the same summary.

The file is read by position, as it is written: line 1 is the ident (56
characters) and the label (8), line 2 the three counts in fields of 4 and
the five header reals in fields of 12 with 5 decimals, then each row's
values in fields of 12 with 6 decimals, six to a line, a row without values
being one empty line; every line ends with CR LF. Whatever the ident and
label hold (blanks, CR, LF, any byte) is theirs: line 1 is always 64
characters before its CR LF.

What the values become:

- A number field: the float64 nearest to the decimal the field shows. The
  field already rounded the grid's float32 value to 6 decimals and at most 7
  significant digits; float64 keeps that decimal as closely as a float can,
  where float32 would round it a second time.
- ``1#INF.......``: +inf. The file does not keep the sign of an infinity,
  so a -inf of the grid reads back as +inf.
- ``1#NAN.......``: NaN.  ``1#IND.......``: NaN with its sign bit set (the
  float64 widening of the one float32 NaN that gives ``1#IND``, 0xFFC00000);
  ``numpy.signbit`` tells the two apart.
- ``************``: NaN, and ``too_wide`` is True there. The field was too
  narrow for the value: it rounded to 100000 or more, or to -10000 or less
  (with 5 decimals in the header: to 1000000 or more, or to -100000 or less).
  Its sign is not in the file, so no number would be honest.

The counts: a count field of ``****`` (a count outside -999 to 9999) is
None, except that the row count is then taken from the file's lines, and a
col count likewise when the file holds rows: they can only be empty lines
(rows of more than 9999 values cannot exist), so each row holds 0 values.
``row_count_from_lines`` and ``col_count_from_lines`` say when that was done.
The array has max(row_count, 0) rows and max(col_count, 0) columns, the
rows and values the file holds.

Anything else (a line of another length, a field that is no number, a row
cut short, more rows than the header announces, LF line ends) raises
AsciiGridError, a ValueError whose message names the file and the line.

The binary grid file, the converter's input, is read as it stands:

    from grid2asc import read_binary_grid

    grid = read_binary_grid("KOLBANDE.94")
    grid.header.ident, grid.header.col_count, grid.header.reals
    grid.values                # numpy float32 array, row_count x col_count

Its values are mapped from the file, not copied: a read-only strided view
of the rows' values, the header record and each row's leading word passed
over (see read_binary_grid). A file that is not one (shorter than its
header record or its rows, rows of more than 461 values) raises
BinaryGridError, a ValueError whose message names the file and the record.
"""

from __future__ import annotations

import os
import sys
from dataclasses import dataclass, replace
from typing import NamedTuple, Optional, Tuple

NUMPY_MISSING = (
    "ascii_grid needs numpy, which this Python has not: on Debian or Ubuntu, "
    "sudo apt-get install python3-numpy; with another Python, in a virtual environment, "
    "python3 -m venv ENV && ENV/bin/pip install numpy"
)
try:
    import numpy as np
except ImportError as missing:
    if __name__ == "__main__":
        sys.exit(f"{sys.argv[0]}: {NUMPY_MISSING}")
    raise ImportError(NUMPY_MISSING) from missing

__all__ = [
    "AsciiGrid",
    "AsciiGridError",
    "AsciiGridHeader",
    "BinaryGrid",
    "BinaryGridError",
    "BinaryGridHeader",
    "read_ascii_grid",
    "read_binary_grid",
    "too_wide_in_rows",
]

LINE_END = b"\r\n"
IDENT_WIDTH = 56
LABEL_WIDTH = 8
COUNT_WIDTH = 4
FIELD_WIDTH = 12
HEADER_DECIMALS = 5
ROW_DECIMALS = 6
FIELDS_PER_LINE = 6
HEADER_REAL_COUNT = 5
LINE_1_LENGTH = IDENT_WIDTH + LABEL_WIDTH
LINE_2_LENGTH = 3 * COUNT_WIDTH + HEADER_REAL_COUNT * FIELD_WIDTH
HEADER_BYTES = LINE_1_LENGTH + LINE_2_LENGTH + 2 * len(LINE_END)

ASTERISKS = b"*" * FIELD_WIDTH
INF_TEXT = b"1#INF".ljust(FIELD_WIDTH, b".")
NAN_TEXT = b"1#NAN".ljust(FIELD_WIDTH, b".")
IND_TEXT = b"1#IND".ljust(FIELD_WIDTH, b".")
COUNT_ASTERISKS = b"*" * COUNT_WIDTH

# The float64 widening of the float32 NaN 0xFFC00000, the one that shows as 1#IND.
IND_VALUE = np.array([0xFFF8000000000000], dtype=np.uint64).view(np.float64)[0]

# Row text is handled this many bytes at a time, so that the scratch arrays
# stay small whatever the size of the file.
CHUNK_BYTES = 1 << 20


class AsciiGridError(ValueError):
    """The file is not an ASCII grid file: ``path``, ``line`` (from 1, or None) and what is wrong."""

    def __init__(self, path: str, line: Optional[int], what: str):
        self.path = path
        self.line = line
        self.what = what
        where = f"{path}: line {line}" if line is not None else path
        super().__init__(f"{where}: {what}")


@dataclass(frozen=True)
class AsciiGridHeader:
    """Lines 1 and 2 of the file.

    ident and label are the characters of line 1, one per byte (Latin-1:
    ``ident.encode("latin-1")`` gives the bytes back), trailing blanks kept;
    the ident's first 11 characters are the name of the output file as the
    converter derived it. The counts are ints, None where the field shows
    ``****`` and the file's lines do not tell. reals are the five header reals
    (5 decimals in the file), read as the row values are.
    """

    ident: str
    label: str
    col_count: Optional[int]
    row_count: Optional[int]
    third_count: Optional[int]
    reals: Tuple[float, float, float, float, float]
    col_count_from_lines: bool = False
    row_count_from_lines: bool = False


class AsciiGrid(NamedTuple):
    """What read_ascii_grid gives: the header, the values and where they were too wide."""

    header: AsciiGridHeader
    values: np.ndarray
    too_wide: np.ndarray


def read_ascii_grid(path) -> AsciiGrid:
    """Reads the ASCII grid file at path (a str or os.PathLike); raises AsciiGridError if it is none."""
    name = os.fspath(path)
    with open(name, "rb") as file:
        size = os.fstat(file.fileno()).st_size
        head = file.read(HEADER_BYTES)
        header = _read_header(name, head)
        reader = _RowReader(name, file, size - HEADER_BYTES)
        return reader.read(header)


# ---------------------------------------------------------------- the header


def _read_header(name: str, head: bytes) -> AsciiGridHeader:
    if not head:
        raise AsciiGridError(name, 1, "the file is empty")
    if head[LINE_1_LENGTH : LINE_1_LENGTH + 2] != LINE_END:
        raise AsciiGridError(name, 1, _line_shape(head, 0, LINE_1_LENGTH, "the ident and the label"))
    line_2 = head[LINE_1_LENGTH + 2 :]
    if line_2[LINE_2_LENGTH : LINE_2_LENGTH + 2] != LINE_END:
        what = _line_shape(line_2, 0, LINE_2_LENGTH, "the counts and the header reals")
        raise AsciiGridError(name, 2, what)

    counts = []
    for index, what in enumerate(("col count", "row count", "third count")):
        start = index * COUNT_WIDTH
        counts.append(_read_count(name, line_2[start : start + COUNT_WIDTH], start + 1, what))

    start = 3 * COUNT_WIDTH
    fields = np.frombuffer(line_2, dtype=np.uint8, count=HEADER_REAL_COUNT * FIELD_WIDTH, offset=start)
    fields = fields.reshape(HEADER_REAL_COUNT, FIELD_WIDTH)
    values, too_wide, bad = _read_fields(fields, HEADER_DECIMALS)
    if bad.any():
        index = int(np.argmax(bad))
        column = start + index * FIELD_WIDTH + 1
        raise AsciiGridError(name, 2, _bad_field(fields[index], column, HEADER_DECIMALS))

    return AsciiGridHeader(
        ident=head[:IDENT_WIDTH].decode("latin-1"),
        label=head[IDENT_WIDTH:LINE_1_LENGTH].decode("latin-1"),
        col_count=counts[0],
        row_count=counts[1],
        third_count=counts[2],
        reals=tuple(float(value) for value in values),
    )


def _read_count(name: str, field: bytes, column: int, what: str) -> Optional[int]:
    """An integer field of 4: blanks, an optional minus sign and digits, right-justified; or ****."""
    if field == COUNT_ASTERISKS:
        return None
    text = field.lstrip(b" ")
    digits = text[1:] if text.startswith(b"-") else text
    if not digits or not digits.isdigit() or not digits.isascii():
        columns = f"columns {column}-{column + COUNT_WIDTH - 1}"
        raise AsciiGridError(name, 2, f"{columns}: {field!r} is not a {what} (an integer field of 4)")
    return int(text)


def _line_shape(data: bytes, start: int, length: int, what: str) -> str:
    """Says why a line is not `length` characters followed by CR LF."""
    end = data.find(LINE_END, start)
    if b"\0" in data[start:]:
        return f"expected {length} characters ({what}) and CR LF; this is no text (it holds NUL bytes)"
    if end < 0:
        if b"\n" in data[start:]:
            return f"expected {length} characters ({what}) and CR LF; the lines end with LF alone"
        if len(data) - start < length:
            return f"expected {length} characters ({what}) and CR LF; the file ends after {len(data) - start}"
        return f"expected {length} characters ({what}) and CR LF; there is no CR LF"
    return f"expected {length} characters ({what}) and CR LF; found a line of {end - start}"


# ----------------------------------------------------------------- the fields


def _read_fields(fields: np.ndarray, decimals: int):
    """Reads fixed-point fields of 12 characters (the last axis of `fields`, uint8).

    Gives (values, too_wide, bad), each of the fields' shape but the last
    axis. A number field is blanks, an optional minus sign, digits, the
    point and exactly `decimals` digits, right-justified; its value is the
    float64 nearest to that decimal, worked out as an integer count of units
    of the last decimal divided once by 10**decimals (both exact, so the
    one division rounds once, as Python's float() of the text does).
    """
    point = FIELD_WIDTH - 1 - decimals
    is_digit = (fields >= ord("0")) & (fields <= ord("9"))
    # Before the point: 0 for a blank, 1 for the minus sign, 2 for a digit,
    # 3 for anything else, and the classes must never go down.
    lead = fields[..., :point]
    lead_class = np.full(lead.shape, 3, dtype=np.int8)
    lead_class[lead == ord(" ")] = 0
    lead_class[lead == ord("-")] = 1
    lead_class[is_digit[..., :point]] = 2
    number = (
        (fields[..., point] == ord("."))
        & is_digit[..., point + 1 :].all(axis=-1)
        & (lead_class < 3).all(axis=-1)
        & (np.diff(lead_class, axis=-1) >= 0).all(axis=-1)
        & ((lead_class == 1).sum(axis=-1) <= 1)
    )

    weights = np.zeros(FIELD_WIDTH, dtype=np.int64)
    weights[:point] = 10 ** np.arange(decimals + point - 1, decimals - 1, -1, dtype=np.int64)
    weights[point + 1 :] = 10 ** np.arange(decimals - 1, -1, -1, dtype=np.int64)
    units = np.where(is_digit, fields - ord("0"), 0).astype(np.int64) @ weights
    values = units / float(10**decimals)
    negative = (lead_class == 1).any(axis=-1)
    np.negative(values, out=values, where=negative)

    too_wide = _is_text(fields, ASTERISKS)
    infinite = _is_text(fields, INF_TEXT)
    nan = _is_text(fields, NAN_TEXT)
    ind = _is_text(fields, IND_TEXT)
    values[too_wide | nan] = np.nan
    values[infinite] = np.inf
    values[ind] = IND_VALUE
    bad = ~(number | too_wide | infinite | nan | ind)
    return values, too_wide, bad


def _is_text(fields: np.ndarray, text: bytes) -> np.ndarray:
    return (fields == np.frombuffer(text, dtype=np.uint8)).all(axis=-1)


def _bad_field(field: np.ndarray, column: int, decimals: int) -> str:
    return (
        f"columns {column}-{column + FIELD_WIDTH - 1}: {field.tobytes()!r} is not a value "
        f"(a field of {FIELD_WIDTH} with {decimals} decimals, asterisks, 1#INF, 1#NAN or 1#IND)"
    )


# ------------------------------------------------------------------- the rows


class _RowReader:
    """The lines after the header: each row's values six to a line, or one empty line."""

    def __init__(self, name: str, file, body_size: int):
        self.name = name
        self.file = file
        self.body_size = body_size

    def read(self, header: AsciiGridHeader) -> AsciiGrid:
        # A col count of **** leaves no values in a row: it is below -999, or
        # above 9999 and then no row can have been written at all.
        values_per_row = 0 if header.col_count is None else max(header.col_count, 0)
        lines_per_row = max(1, -(-values_per_row // FIELDS_PER_LINE))
        row_bytes = FIELD_WIDTH * values_per_row + len(LINE_END) * lines_per_row
        rows_present, rest = divmod(self.body_size, row_bytes)
        if header.row_count is None:
            rows = rows_present
            of_rows = "(the header's row count is ****)"
            header = replace(header, row_count=rows, row_count_from_lines=True)
        else:
            rows = max(header.row_count, 0)
            of_rows = f"of {rows}"
        if header.col_count is None and rows > 0:
            header = replace(header, col_count=0, col_count_from_lines=True)

        # The rows the file holds in full are read first, so that the first
        # fault in the file is the one reported.
        readable = min(rows, rows_present)
        values = np.empty((readable, values_per_row), dtype=np.float64)
        too_wide = np.zeros((readable, values_per_row), dtype=bool)
        if values_per_row == 0:
            self._check_empty_lines(readable)
        else:
            self._read_value_rows(values, too_wide, row_bytes, lines_per_row)
        if rows_present < rows or (header.row_count_from_lines and rest):
            self._fail_inside_row(rows_present, lines_per_row, rest, of_rows)
        if self.body_size > rows * row_bytes:
            raise AsciiGridError(
                self.name, 3 + rows * lines_per_row, f"more lines than the {rows} rows the header announces"
            )
        return AsciiGrid(header, values, too_wide)

    def _check_empty_lines(self, rows: int) -> None:
        done = 0
        while done < rows:
            count = min(rows - done, CHUNK_BYTES // 2)
            lines = np.fromfile(self.file, dtype=np.uint8, count=2 * count).reshape(count, 2)
            wrong = ~((lines[:, 0] == LINE_END[0]) & (lines[:, 1] == LINE_END[1]))
            if wrong.any():
                line = 3 + done + int(np.argmax(wrong))
                raise AsciiGridError(self.name, line, "expected an empty line: this row holds no values")
            done += count

    def _read_value_rows(
        self, values: np.ndarray, too_wide: np.ndarray, row_bytes: int, lines_per_row: int
    ) -> None:
        rows, values_per_row = values.shape
        value_index = np.arange(values_per_row)
        field_starts = FIELD_WIDTH * value_index + len(LINE_END) * (value_index // FIELDS_PER_LINE)
        field_bytes = field_starts[:, np.newaxis] + np.arange(FIELD_WIDTH)
        # Where each line's CR stands: after its last field.
        last_fields = np.minimum(np.arange(1, lines_per_row + 1) * FIELDS_PER_LINE, values_per_row) - 1
        line_ends = field_starts[last_fields] + FIELD_WIDTH

        chunk_rows = max(1, CHUNK_BYTES // row_bytes)
        for first in range(0, rows, chunk_rows):
            count = min(chunk_rows, rows - first)
            block = np.fromfile(self.file, dtype=np.uint8, count=count * row_bytes).reshape(count, row_bytes)
            ends_right = (block[:, line_ends] == LINE_END[0]) & (block[:, line_ends + 1] == LINE_END[1])
            if not ends_right.all():
                row, line = np.argwhere(~ends_right)[0]
                start = 0 if line == 0 else int(line_ends[line - 1]) + len(LINE_END)
                raise AsciiGridError(
                    self.name,
                    3 + (first + row) * lines_per_row + line,
                    _line_shape(block[row].tobytes(), start, int(line_ends[line]) - start, "values of a row"),
                )
            row_values, row_too_wide, bad = _read_fields(block[:, field_bytes], ROW_DECIMALS)
            if bad.any():
                row, index = np.argwhere(bad)[0]
                line = 3 + (first + row) * lines_per_row + index // FIELDS_PER_LINE
                column = FIELD_WIDTH * (index % FIELDS_PER_LINE) + 1
                field = block[row, field_bytes[index]]
                raise AsciiGridError(self.name, line, _bad_field(field, column, ROW_DECIMALS))
            values[first : first + count] = row_values
            too_wide[first : first + count] = row_too_wide

    def _fail_inside_row(self, row: int, lines_per_row: int, rest: int, of_what: str):
        """The file ends before all of row `row` (from 0): names the line where it ends."""
        line = 3 + row * lines_per_row
        if rest:
            # Full lines of six values come first: 74 bytes each.
            line += min(rest // (FIELD_WIDTH * FIELDS_PER_LINE + len(LINE_END)), lines_per_row - 1)
            raise AsciiGridError(self.name, line, f"the file ends inside row {row + 1} {of_what}")
        raise AsciiGridError(self.name, line, f"the file ends before row {row + 1} {of_what}")


# ------------------------------------------------------- the binary grid file

RECORD_LENGTH = 1848
MAX_ROW_VALUES = 461
ROW_LEAD_BYTES = 4
VALUE_BYTES = 4


class BinaryGridError(ValueError):
    """The file is not a binary grid file: ``path``, ``record`` (from 1, or None) and what is wrong."""

    def __init__(self, path: str, record: Optional[int], what: str):
        self.path = path
        self.record = record
        self.what = what
        where = f"{path}: record {record}" if record is not None else path
        super().__init__(f"{where}: {what}")


@dataclass(frozen=True)
class BinaryGridHeader:
    """The header record (record 1) of a binary grid file.

    ident (56 characters) and label (8) are its texts, one character per
    byte (Latin-1: ``ident.encode("latin-1")`` gives the bytes back), as
    stored: the converter writes them to line 1 of the ASCII file, the
    ident's first 11 characters replaced by the output's name. The three
    counts are the int32 fields as stored, negative ones too; reals are the
    five float32 header reals, each widened exactly to a float.
    """

    ident: str
    label: str
    col_count: int
    row_count: int
    third_count: int
    reals: Tuple[float, float, float, float, float]


class BinaryGrid(NamedTuple):
    """What read_binary_grid gives: the header and the row values."""

    header: BinaryGridHeader
    values: np.ndarray


def read_binary_grid(path) -> BinaryGrid:
    """Reads the binary grid file at path (a str or os.PathLike); raises BinaryGridError if it is none.

    values has max(row_count, 0) rows of max(col_count, 0) float32 values
    (little-endian, whatever the machine), row i being record i + 1. It is
    a read-only view of the file mapped into memory: row i's values start at
    byte 1848 * i + 4, rows lie 1848 bytes apart, nothing is copied and a
    value is read from the file only when it is used. The array keeps the
    mapping open; copy it (``values.copy()``) to keep the values apart from
    the file.

    The file must hold what the converter reads: the whole header record,
    at most 461 values in a row, and every row record the row count
    announces; bytes after them are never read.
    """
    name = os.fspath(path)
    with open(name, "rb") as file:
        size = os.fstat(file.fileno()).st_size
        head = file.read(RECORD_LENGTH)
    if len(head) < RECORD_LENGTH:
        what = "the file is empty" if not head else f"the file ends after {len(head)} bytes"
        raise BinaryGridError(name, 1, f"{what}, inside the header record of {RECORD_LENGTH} bytes")

    col_count, row_count, third_count = (int(count) for count in np.frombuffer(head, "<i4", 3, 64))
    header = BinaryGridHeader(
        ident=head[:IDENT_WIDTH].decode("latin-1"),
        label=head[IDENT_WIDTH:LINE_1_LENGTH].decode("latin-1"),
        col_count=col_count,
        row_count=row_count,
        third_count=third_count,
        reals=tuple(float(real) for real in np.frombuffer(head, "<f4", HEADER_REAL_COUNT, 76)),
    )
    rows = max(row_count, 0)
    cols = max(col_count, 0)
    if cols > MAX_ROW_VALUES and rows > 0:
        raise BinaryGridError(
            name, 2, f"the col count {col_count} is more than the {MAX_ROW_VALUES} values a row record holds"
        )
    needed = (rows + 1) * RECORD_LENGTH
    if size < needed:
        row = size // RECORD_LENGTH  # the first row not wholly in the file, from 1
        raise BinaryGridError(
            name,
            row + 1,
            f"the file ends {'inside' if size % RECORD_LENGTH else 'before'} row {row} of {rows} "
            f"({size} bytes; the rows need {needed})",
        )
    if rows == 0 or cols == 0:
        return BinaryGrid(header, np.empty((rows, cols), dtype="<f4"))
    mapped = np.memmap(name, dtype=np.uint8, mode="r", shape=(needed,))
    values = np.ndarray(
        (rows, cols),
        dtype="<f4",
        buffer=mapped,
        offset=RECORD_LENGTH + ROW_LEAD_BYTES,
        strides=(RECORD_LENGTH, VALUE_BYTES),
    )
    return BinaryGrid(header, values)


def too_wide_in_rows(values) -> np.ndarray:
    """True where a row value shows as twelve asterisks in the ASCII file.

    A row field (12 characters, 6 decimals) is too narrow for a value that
    rounds to 100000 or more, or to -10000 or less. No float32 lies between
    99999.9921875 (shown as 99999.990000) and 100000, nor between
    -9999.9990234375 (shown as -9999.999000) and -10000, so for the grid's
    float32 values the rule is a plain comparison.
    """
    values = np.asarray(values, dtype=np.float32)
    with np.errstate(invalid="ignore"):
        return np.isfinite(values) & ((values >= 100000) | (values <= -10000))


# ------------------------------------------------------------ from the shell


def summarise(names, out=None, err=None) -> int:
    """Shows each ASCII grid file's header and size, or what is wrong with it; 1 if any was wrong."""
    out = out or sys.stdout
    err = err or sys.stderr
    status = 0
    for name in names:
        try:
            grid = read_ascii_grid(name)
        except (AsciiGridError, OSError) as error:
            print(error, file=err)
            status = 1
            continue
        header = grid.header
        print(f"{name}: {grid.values.shape[0]} rows of {grid.values.shape[1]} values", file=out)
        print(f"  ident {header.ident!r} label {header.label!r}", file=out)
        counts = f"{header.col_count} {header.row_count} {header.third_count}"
        print(f"  counts {counts}, reals {list(header.reals)}", file=out)
        too_wide = int(grid.too_wide.sum())
        print(f"  too wide (asterisks): {too_wide}, NaN: {int(np.isnan(grid.values).sum())}", file=out)
    return status


def main(argv) -> int:
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(f"usage: {os.path.basename(argv[0])} FILE...")
        print("Reads each ASCII grid file and shows its header and size, or what is wrong with it.")
        return 0 if len(argv) >= 2 else 2
    return summarise(argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
