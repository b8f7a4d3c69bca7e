"""numpy for the Python tests, or the test program reported as skipped.

CTest takes exit status 77 for a skip. A test program run directly says why
and exits so; a test module imported by another lets the ImportError through.
"""

import sys

SKIP_STATUS = 77


def import_numpy(run_as_program):
    try:
        import numpy
    except ImportError:  # pragma: no cover - reported as a skip by CTest
        if run_as_program:
            print(f"SKIPPED: numpy is missing for {sys.executable} (Debian package python3-numpy)")
            sys.exit(SKIP_STATUS)
        raise
    return numpy
