"""Kept for scripts that put this folder on sys.path and import ascii_grid:
the readers are the grid2asc package's (python3 -m pip install ./python
installs it; then import grid2asc, no path needed).

    python3 ascii_grid.py FILE...    the summary of python3 -m grid2asc info
"""

import sys

try:
    from grid2asc.ascii_grid import *  # noqa: F401,F403
    from grid2asc.ascii_grid import main
except ImportError as missing:
    if __name__ == "__main__":
        sys.exit(f"{sys.argv[0]}: {missing}")
    raise

if __name__ == "__main__":
    sys.exit(main(sys.argv))
