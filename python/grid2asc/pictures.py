"""Pictures of a grid and of its differences, drawn with matplotlib (imported here, and only here).

Each picture is a PNG: the grid's cells as an image, row 1 at the top as in
the file and column 1 at the left, a title, a legend whose entries carry
their counts, and (for a grid) a colour bar. Each cell's colour is set here,
pixel for pixel, and matplotlib only scales the image up or down without
blending; the PNG's text item "grid2asc:cells" gives where the cells lie in
it, "left top right bottom" in pixels, so that a program can find a cell.
"""

from __future__ import annotations

import io

import numpy as np

from .requirements import require

require("matplotlib")

from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.cm import ScalarMappable  # noqa: E402
from matplotlib.colors import Normalize, to_rgb  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

from . import differences as diff  # noqa: E402
from .texts import counted, file_name, header_text  # noqa: E402

DPI = 100
CELLS_KEY = "grid2asc:cells"

# The colours of the cells that are no number on the scale.
NAN_COLOUR = "#808080"
POSITIVE_INFINITY_COLOUR = "#e41a1c"
NEGATIVE_INFINITY_COLOUR = "#ff7f00"
TOO_WIDE_COLOUR = "#ff00ff"
COLOUR_MAP = "viridis"

# The colours of the difference map, cell by cell.
DIFFERENCE_COLOURS = {
    diff.SAME: "#e0e0e0",
    diff.DIFFERS: "#d62728",
    diff.MISSING_FROM_TRUSTED: "#ff7f0e",
    diff.MISSING_FROM_OURS: "#1f77b4",
}

# The figure, in inches: the cells' area is DATA_WIDTH wide and as high as
# the grid's shape asks, within limits.
DATA_WIDTH = 5.6
DATA_HEIGHT_LIMITS = (1.2, 8.0)
LEFT, RIGHT_WITH_BAR, RIGHT = 0.8, 1.6, 0.5
TOP, BOTTOM, LEGEND = 1.0, 0.5, 1.1


def _rgb(colour) -> np.ndarray:
    return np.array([round(255 * c) for c in to_rgb(colour)], dtype=np.uint8)


def _figure(rows: int, cols: int, colour_bar: bool):
    data_height = min(max(DATA_WIDTH * rows / max(cols, 1), DATA_HEIGHT_LIMITS[0]), DATA_HEIGHT_LIMITS[1])
    right = RIGHT_WITH_BAR if colour_bar else RIGHT
    width = LEFT + DATA_WIDTH + right
    height = TOP + data_height + BOTTOM + LEGEND
    figure = Figure(figsize=(width, height), dpi=DPI)
    FigureCanvasAgg(figure)
    cells = figure.add_axes(
        [LEFT / width, (BOTTOM + LEGEND) / height, DATA_WIDTH / width, data_height / height]
    )
    bar = None
    if colour_bar:
        bar = figure.add_axes(
            [(LEFT + DATA_WIDTH + 0.25) / width, (BOTTOM + LEGEND) / height, 0.2 / width, data_height / height]
        )
    legend = figure.add_axes([LEFT / width, 0.05 / height, DATA_WIDTH / width, (LEGEND - 0.1) / height])
    legend.axis("off")
    return figure, cells, bar, legend


def _draw_cells(axes, image: np.ndarray, rows: int, cols: int) -> None:
    # Cell (r, c), counted from 1, covers r - 0.5 to r + 0.5: the ticks are row and column numbers.
    # The image may stand for blocks of cells, when the grid has more than the picture has pixels.
    axes.imshow(
        image, interpolation="nearest", aspect="auto", extent=(0.5, cols + 0.5, rows + 0.5, 0.5),
        resample=False,
    )
    axes.set_xlim(0.5, cols + 0.5)
    axes.set_ylim(rows + 0.5, 0.5)
    axes.set_xlabel("value (column)")
    axes.set_ylabel("row")
    axes.tick_params(labelsize=8)
    for ticks in (axes.xaxis, axes.yaxis):
        ticks.get_major_locator().set_params(integer=True)


def _png(figure, cells_axes, title: str, legend: str) -> bytes:
    figure.canvas.draw()
    box = cells_axes.get_window_extent()
    height = figure.bbox.height
    where = f"{box.x0:.2f} {height - box.y1:.2f} {box.x1:.2f} {height - box.y0:.2f}"
    out = io.BytesIO()
    metadata = {CELLS_KEY: where, "Software": "grid2asc", "Title": title, "Description": legend}
    figure.savefig(out, format="png", dpi=DPI, metadata=metadata)
    return out.getvalue()


def _pooled(codes: np.ndarray, rows: int, cols: int) -> np.ndarray:
    """codes shrunk to at most rows x cols cells, each the highest code of the cells it stands for,
    so that no differing cell is lost in a grid larger than the picture."""
    row_step = -(-codes.shape[0] // rows)
    col_step = -(-codes.shape[1] // cols)
    if row_step == 1 and col_step == 1:
        return codes
    padded_rows = -(-codes.shape[0] // row_step) * row_step
    padded_cols = -(-codes.shape[1] // col_step) * col_step
    padded = np.zeros((padded_rows, padded_cols), dtype=codes.dtype)
    padded[: codes.shape[0], : codes.shape[1]] = codes
    blocks = padded.reshape(padded_rows // row_step, row_step, padded_cols // col_step, col_step)
    return blocks.max(axis=(1, 3))


def grid_picture(grid, name) -> bytes:
    """The PNG of a grid (grid_files.Grid): finite values on a colour scale, NaN, the infinities and
    the fields too wide for the ASCII file in colours of their own, each counted in the legend."""
    values = np.asarray(grid.values, dtype=np.float64)
    rows, cols = values.shape
    too_wide = np.asarray(grid.too_wide, dtype=bool)
    nan = np.isnan(values) & ~too_wide
    positive = np.isposinf(values)
    negative = np.isneginf(values)
    finite = np.isfinite(values) & ~too_wide
    scale = Normalize()
    if finite.any():
        low, high = float(values[finite].min()), float(values[finite].max())
        if low == high:
            low, high = low - 0.5, high + 0.5
        scale = Normalize(vmin=low, vmax=high)
    colours = require("matplotlib").colormaps[COLOUR_MAP]
    image = np.zeros((rows, cols, 3), dtype=np.uint8)
    if finite.any():
        image[finite] = (colours(scale(values[finite]))[:, :3] * 255).round().astype(np.uint8)
    for mask, colour in (
        (nan, NAN_COLOUR), (positive, POSITIVE_INFINITY_COLOUR), (negative, NEGATIVE_INFINITY_COLOUR),
        (too_wide, TOO_WIDE_COLOUR),
    ):
        image[mask] = _rgb(colour)

    figure, cells, bar, legend = _figure(rows, cols, colour_bar=True)
    header = grid.header
    counts = f"counts {header.col_count} {header.row_count} {header.third_count}"
    title = (
        f"{file_name(name)} ({grid.kind} grid): {rows} rows of {cols} values, {counts}\n"
        f"ident \"{header_text(header.ident).rstrip()}\"  label \"{header_text(header.label).rstrip()}\""
    )
    figure.suptitle(title, fontsize=9, parse_math=False, y=1 - 0.15 / figure.get_figheight(), va="top")
    if rows and cols:
        _draw_cells(cells, image, rows, cols)
    else:
        cells.axis("off")
        cells.text(0.5, 0.5, "no values", ha="center", va="center", transform=cells.transAxes)
    if finite.any():
        figure.colorbar(ScalarMappable(norm=scale, cmap=colours), cax=bar)
    else:
        bar.axis("off")
    entries = [
        (NAN_COLOUR, f"NaN: {int(nan.sum())}"),
        (POSITIVE_INFINITY_COLOUR, f"+inf: {int(positive.sum())}"),
        (NEGATIVE_INFINITY_COLOUR, f"-inf: {int(negative.sum())}"),
        (TOO_WIDE_COLOUR, f"too wide (asterisks): {int(too_wide.sum())}"),
    ]
    legend.legend(
        handles=[Patch(facecolor=colour, edgecolor="black", label=label) for colour, label in entries],
        loc="upper left", ncol=2, fontsize=8, frameon=False,
    )
    return _png(figure, cells, title, ", ".join(label for _, label in entries))


def difference_picture(found: "diff.Differences", grid_name, trusted_name) -> bytes:
    """The PNG of a difference map: each value that differs, the rows missing from either file."""
    codes = found.cells
    rows, cols = codes.shape
    figure, cells, _, legend = _figure(rows, cols, colour_bar=False)
    total = found.values_per_row * min(found.our_rows, found.trusted_rows)
    notes = []
    if found.header_lines:
        notes.append("header line " + " and ".join(str(n) for n in found.header_lines) + " differ" +
                     ("s" if len(found.header_lines) == 1 else ""))
    if found.lf_only:
        notes.append("the trusted file's lines end with LF alone")
    title = (
        f"ours: {file_name(grid_name)}\ntrusted: {file_name(trusted_name)}\n"
        f"{found.differing_values} of {counted(total, 'value')} differ" + ("; " + "; ".join(notes) if notes else "")
    )
    figure.suptitle(title, fontsize=9, parse_math=False, y=1 - 0.1 / figure.get_figheight(), va="top")
    if rows:
        pixel_rows = max(int(cells.get_window_extent().height), 1)
        pixel_cols = max(int(cells.get_window_extent().width), 1)
        shown = _pooled(codes, pixel_rows, pixel_cols)
        palette = np.array([_rgb(DIFFERENCE_COLOURS[code]) for code in sorted(DIFFERENCE_COLOURS)])
        image = palette[shown]
        _draw_cells(cells, image, rows, cols)
    else:
        cells.axis("off")
        cells.text(0.5, 0.5, "no rows", ha="center", va="center", transform=cells.transAxes)
    entries = [
        (DIFFERENCE_COLOURS[diff.DIFFERS], f"differs: {counted(found.differing_values, 'value')}"),
        (DIFFERENCE_COLOURS[diff.SAME], f"the same: {counted(total - found.differing_values, 'value')}"),
        (DIFFERENCE_COLOURS[diff.MISSING_FROM_TRUSTED],
         f"rows missing from the trusted file: {found.rows_missing_from_trusted}"),
        (DIFFERENCE_COLOURS[diff.MISSING_FROM_OURS], f"rows missing from ours: {found.rows_missing_from_ours}"),
    ]
    legend.legend(
        handles=[Patch(facecolor=colour, edgecolor="black", label=label) for colour, label in entries],
        loc="upper left", ncol=2, fontsize=8, frameon=False,
    )
    return _png(figure, cells, title, ", ".join(label for _, label in entries))
