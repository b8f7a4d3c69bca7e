"""The packages beyond numpy that a part of grid2asc needs, imported when that part is asked for.

Each is named with the Debian package and the pip package that bring it, so
that a missing one is told in one line.
"""

import importlib

# module: (what needs it, Debian package, pip package)
OPTIONAL = {
    "numpy": ("the grid readers", "python3-numpy", "numpy"),
    "matplotlib": ("the pictures (show, diff, report)", "python3-matplotlib", "matplotlib"),
    "xarray": ("the xarray backend", "python3-xarray", "xarray"),
}


class MissingPackage(ImportError):
    """A package that grid2asc imports only when asked for is not there; the message says how to get it."""


def missing_text(module: str) -> str:
    what, debian, pip = OPTIONAL[module]
    return (
        f"{what} need {module}, which this Python ({_python()}) has not: "
        f"on Debian or Ubuntu, sudo apt-get install {debian}; with pip, pip install {pip}"
    )


def require(module: str):
    """Imports the module named, or raises MissingPackage saying which package brings it."""
    try:
        return importlib.import_module(module)
    except ImportError as missing:
        raise MissingPackage(missing_text(module)) from missing


def _python() -> str:
    import sys

    return sys.executable or "python3"
