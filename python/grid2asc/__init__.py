"""grid2asc for Python: the readers of binary and ASCII grid files, an xarray
backend, pictures of a grid and of its differences, and a migration report page.

    from grid2asc import read_ascii_grid, read_binary_grid

    grid = read_binary_grid("KOLBANDE.94")     # float32 values mapped from the file
    grid = read_ascii_grid("KOLBASCE.94")      # float64 values, too_wide where asterisks

    import xarray as xr
    ds = xr.open_dataset("KOLBANDE.94", engine="grid2asc")

From the shell: python3 -m grid2asc info|show|diff|report ... (--help for each).

The readers need numpy alone. They are imported when first asked for, so
that python3 -m grid2asc can say in one line what is missing; xarray and
matplotlib are imported only by the backend and by the pictures.
"""

# The project's version, as in CMakeLists.txt (the CMake build checks that they agree).
__version__ = "0.1.0"

_READERS = (
    "AsciiGrid",
    "AsciiGridError",
    "AsciiGridHeader",
    "BinaryGrid",
    "BinaryGridError",
    "BinaryGridHeader",
    "read_ascii_grid",
    "read_binary_grid",
    "too_wide_in_rows",
)

__all__ = list(_READERS)


def __getattr__(name):
    if name in _READERS:
        from . import ascii_grid

        return getattr(ascii_grid, name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(list(globals()) + list(_READERS))
