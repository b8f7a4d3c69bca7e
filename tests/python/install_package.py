"""Installs the grid2asc package as a user does, into a fresh virtual environment.

    install_package.py VENV PACKAGE_DIR

VENV is made anew with --system-site-packages, so that it sees the
machine's numpy, xarray and matplotlib (Debian's python3-numpy and the
others), and the package is installed into it from a copy of PACKAGE_DIR
(the checkout's python/ folder, which pip's build would litter) with
pip install --no-build-isolation --no-index: offline, with the machine's
setuptools. The tests that run_installed.py starts then import it from
there. Reported as skipped (exit status 77) where this Python cannot make a
virtual environment with pip (Debian packages python3-venv and python3-pip).

Run by CTest as the set-up of the Python tests.
"""

import os
import shutil
import subprocess
import sys

SKIP_STATUS = 77
READY = "grid2asc-installed"


def main(venv, package_dir):
    venv = os.path.abspath(venv)
    if os.path.isdir(venv):
        shutil.rmtree(venv)
    probe = subprocess.run([sys.executable, "-c", "import ensurepip, venv"], capture_output=True)
    if probe.returncode != 0:
        print(f"SKIPPED: {sys.executable} cannot make a virtual environment with pip "
              "(Debian packages python3-venv and python3-pip)")
        return SKIP_STATUS
    environment = {name: value for name, value in os.environ.items() if not name.startswith(("PYTHON", "PIP_"))}
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    source = venv + ".source"
    if os.path.isdir(source):
        shutil.rmtree(source)
    shutil.copytree(package_dir, source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True, env=environment)
    python = os.path.join(venv, "bin", "python3")
    subprocess.run(
        [python, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index", "--no-cache-dir", source],
        check=True, env=environment, cwd=venv,
    )
    shutil.rmtree(source)
    # Imported from the environment, not from a folder on the path.
    where = subprocess.run(
        [python, "-c", "import grid2asc.ascii_grid; print(grid2asc.__file__)"],
        check=True, env=environment, cwd="/", capture_output=True, text=True,
    ).stdout.strip()
    if not where.startswith(venv + os.sep):
        print(f"grid2asc was imported from {where}, not from {venv}", file=sys.stderr)
        return 1
    with open(os.path.join(venv, READY), "w") as file:
        file.write(where + "\n")
    print(f"grid2asc installed in {venv}: {where}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} VENV PACKAGE_DIR")
    sys.exit(main(sys.argv[1], sys.argv[2]))
