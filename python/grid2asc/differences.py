"""Where our ASCII grid file and a trusted one differ, value by value.

Both files are taken as lines (a trusted file's lines may end with LF
alone: they are compared without their line ends, as grid2asc-batch
--compare does). Our file gives the layout: its col count, and so how many
lines each row takes and how many fields each line holds. Each trusted line
is cut into fields of 12 at the same places; a field it lacks differs, and so
does the last field of a line that runs on past it. The trusted file's rows
past our last row are rows missing from ours; our rows past its end, rows
missing from it.
"""

from __future__ import annotations

from typing import List, NamedTuple

import numpy as np

from .ascii_grid import FIELD_WIDTH, FIELDS_PER_LINE, read_ascii_grid

# What each cell of the map is.
SAME = 0
DIFFERS = 1
MISSING_FROM_TRUSTED = 2
MISSING_FROM_OURS = 3

LINE_BYTES = FIELD_WIDTH * FIELDS_PER_LINE
# A byte no field of ours holds: where the trusted line has no byte at all.
ABSENT = 0xFF


class ValueDifference(NamedTuple):
    line: int  # from 1
    row: int  # from 1
    value: int  # from 1
    trusted: bytes  # the trusted field as it stands (shorter where the line ends early)
    ours: bytes


class Differences(NamedTuple):
    """The map and its counts.

    cells has one row for each row of either file (the longer one's count)
    and one column for each value of a row (at least one, so that rows
    without values still show), each cell SAME, DIFFERS,
    MISSING_FROM_TRUSTED or MISSING_FROM_OURS.
    """

    cells: np.ndarray
    values_per_row: int
    our_rows: int
    trusted_rows: int
    differing_values: int
    header_lines: List[int]  # header lines (1, 2) that differ
    lf_only: bool  # the trusted file's lines end with LF alone
    first: List[ValueDifference]  # the first differing values, in the order of the file

    @property
    def rows_missing_from_trusted(self) -> int:
        return max(self.our_rows - self.trusted_rows, 0)

    @property
    def rows_missing_from_ours(self) -> int:
        return max(self.trusted_rows - self.our_rows, 0)

    @property
    def same(self) -> bool:
        return (
            not self.differing_values
            and not self.header_lines
            and self.our_rows == self.trusted_rows
            and not self.lf_only
        )


def _lines(data: bytes):
    """The file's lines without their line ends, and whether any ended with LF alone."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()  # the piece after the last line end
    lf_only = False
    for index, line in enumerate(lines):
        if line.endswith(b"\r"):
            lines[index] = line[:-1]
        elif index < len(lines) - 1 or data.endswith(b"\n"):
            lf_only = True
    return lines, lf_only


def _line_bytes(lines, count: int) -> np.ndarray:
    """`count` lines as rows of LINE_BYTES + 1 bytes, ABSENT where a line (or the file) has none."""
    width = LINE_BYTES + 1
    padded = b"".join(line[:width].ljust(width, bytes([ABSENT])) for line in lines[:count])
    padded += bytes([ABSENT]) * width * (count - min(len(lines), count))
    return np.frombuffer(padded, dtype=np.uint8).reshape(count, width)


def compare_files(ours_path, trusted_path, listed: int = 10) -> Differences:
    """Compares our ASCII grid file (one grid2asc wrote, so a sound one) with the trusted file."""
    ours_grid = read_ascii_grid(ours_path)
    with open(ours_path, "rb") as file:
        ours_lines, _ = _lines(file.read())
    with open(trusted_path, "rb") as file:
        trusted_lines, lf_only = _lines(file.read())
    return compare_lines(ours_grid, ours_lines, trusted_lines, lf_only, listed)


def compare_lines(ours_grid, ours_lines, trusted_lines, lf_only: bool, listed: int) -> Differences:
    our_rows, values_per_row = ours_grid.values.shape
    lines_per_row = max(1, -(-values_per_row // FIELDS_PER_LINE))
    header_lines = [
        number
        for number in (1, 2)
        if number > len(trusted_lines) or trusted_lines[number - 1] != ours_lines[number - 1]
    ]
    trusted_body = trusted_lines[2:]
    trusted_rows = -(-len(trusted_body) // lines_per_row)
    rows = max(our_rows, trusted_rows)
    columns = max(values_per_row, 1)
    cells = np.full((rows, columns), SAME, dtype=np.uint8)
    cells[trusted_rows:our_rows] = MISSING_FROM_TRUSTED
    cells[our_rows:trusted_rows] = MISSING_FROM_OURS

    common = min(our_rows, trusted_rows)
    first: List[ValueDifference] = []
    differing = 0
    if common:
        line_count = common * lines_per_row
        ours = _line_bytes(ours_lines[2:], line_count)
        trusted = _line_bytes(trusted_body, line_count)
        # Which value of its row each field of each line is, and how long each line must be.
        line_in_row = np.arange(line_count) % lines_per_row
        value_index = line_in_row[:, np.newaxis] * FIELDS_PER_LINE + np.arange(FIELDS_PER_LINE)
        present = value_index < values_per_row
        fields_differ = (
            ours[:, :LINE_BYTES].reshape(line_count, FIELDS_PER_LINE, FIELD_WIDTH)
            != trusted[:, :LINE_BYTES].reshape(line_count, FIELDS_PER_LINE, FIELD_WIDTH)
        ).any(axis=2) & present
        if values_per_row == 0:
            # A row without values is one empty line: anything on it differs.
            row_differs = trusted[:, 0] != ABSENT
            cells[:common, 0][row_differs] = DIFFERS
            differing = int(row_differs.sum())
        else:
            field_count = present.sum(axis=1)
            runs_on = trusted[np.arange(line_count), field_count * FIELD_WIDTH] != ABSENT
            fields_differ[np.arange(line_count), field_count - 1] |= runs_on
            line_rows, line_fields = np.nonzero(fields_differ)
            row_of = line_rows // lines_per_row
            value_of = value_index[line_rows, line_fields]
            cells[row_of, value_of] = DIFFERS
            differing = len(line_rows)
            for line, field, row, value in zip(line_rows[:listed], line_fields[:listed], row_of, value_of):
                start = field * FIELD_WIDTH
                trusted_field = trusted[line, start : start + FIELD_WIDTH].tobytes().rstrip(bytes([ABSENT]))
                if field == FIELDS_PER_LINE - 1 or value == values_per_row - 1:
                    # The last field of a line shows what runs on past it.
                    whole = trusted_body[line] if line < len(trusted_body) else b""
                    trusted_field = whole[start:]
                first.append(
                    ValueDifference(
                        line=3 + int(line),
                        row=int(row) + 1,
                        value=int(value) + 1,
                        trusted=trusted_field,
                        ours=ours[line, start : start + FIELD_WIDTH].tobytes(),
                    )
                )
    return Differences(
        cells=cells,
        values_per_row=values_per_row,
        our_rows=our_rows,
        trusted_rows=trusted_rows,
        differing_values=differing,
        header_lines=header_lines,
        lf_only=lf_only,
        first=first,
    )
