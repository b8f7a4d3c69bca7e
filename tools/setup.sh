#!/usr/bin/env bash
# Installs the Debian packages that building grid2asc and running its tests
# need, those that are missing only (through sudo when not run as root), and
# says nothing when none is. README.md's two set-up commands start with it.
# Elsewhere than on Debian or Ubuntu it names what to install and leaves it
# to the build to find.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The compiler and build tools, GoogleTest, and numpy, venv and pip for the
# tests of the Python package (installed with pip into a virtual environment).
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev python3 python3-numpy python3-venv python3-pip
  python3-setuptools python3-wheel)

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup: no apt-get here: install CMake 3.25 or later, Ninja, a C++20 compiler, GoogleTest" \
    "with GoogleMock, and Python 3 with numpy, then build" >&2
  exit 0
fi
source "$root/.ci/packages.sh"
install_missing "${packages[@]}"

# The presets (CMakePresets.json) need CMake 3.25: Debian 12, Ubuntu 24.04.
version=$(cmake --version | sed -n 's/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
if [ "$(printf '%s\n' 3.25 "$version" | sort -V | head -n 1)" != 3.25 ]; then
  echo "setup: this system's CMake is $version; the build needs 3.25 or later (Debian 12, Ubuntu 24.04)" >&2
  exit 1
fi
