"""Runs a Python test with the grid2asc package as install_package.py installed it.

    run_installed.py VENV [--or-checkout PACKAGE_DIR] TEST.py [ARGUMENT...]

The test runs with the environment's python3, the package imported from
there and nothing of the checkout on PYTHONPATH. Where the environment was
not made (install_package.py skipped for want of python3-venv), a test
given --or-checkout runs with this Python and the checkout's package, and
says so; any other is reported as skipped (exit status 77).
"""

import os
import sys

from install_package import READY, SKIP_STATUS


def main(arguments):
    venv = arguments.pop(0)
    checkout = None
    if arguments[0] == "--or-checkout":
        checkout = arguments[1]
        arguments = arguments[2:]
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    python = os.path.join(venv, "bin", "python3")
    if os.path.isfile(os.path.join(venv, READY)):
        os.execve(python, [python, *arguments], environment)
    if checkout is None:
        print(f"SKIPPED: the grid2asc package is not installed in {venv} "
              "(install_package.py needs python3-venv and python3-pip)")
        return SKIP_STATUS
    print(f"NOTE: the grid2asc package is not installed in {venv} (python3-venv missing): "
          f"testing the checkout's {checkout}", flush=True)
    environment["PYTHONPATH"] = os.path.abspath(checkout)
    os.execve(sys.executable, [sys.executable, *arguments], environment)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
