"""No file of the project names the host of a package registry or mirror:
the mirror a machine takes its packages from is that machine's own (its apt
sources, its proxy), never one written into the project. So every host
name in the checkout's files (those git tracks) must be one allowed here:
names reserved for examples, and a few exact texts that name a host for a
reason of their own. A new host name needs a place in that list, with its
reason.

Run by CTest with SOURCE_DIR (the checkout) in the environment; skipped
(exit status 77) where the checkout is not a git work tree.
"""

import os
import re
import subprocess
import sys
import unittest

SOURCE_DIR = os.path.abspath(os.environ["SOURCE_DIR"])

# A dotted name under a top-level domain that registries and mirrors use.
HOST = re.compile(r"(?<![\w.-])(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+"
                  r"(?:com|org|net|io|dev|edu|gov|info|app|cloud|eu|de|uk|fr|jp|cn|ru|br|au|ca|nl|se|ch|at|it"
                  r"|es|kr|tw|cz|dk|fi|be|pt|ie|nz|za|us)(?![\w(-])", re.I)

# Names kept for examples, which no one serves.
RESERVED = re.compile(r"(?:^|\.)example\.(?:com|org|net)$", re.I)

ALLOWED_TEXTS = [
    # The Format line Debian policy asks for in a package's copyright file.
    "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
    # The XML namespace of the Windows manifest's settings: a name, never fetched.
    "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
]


def tracked_files():
    listed = subprocess.run(["git", "-C", SOURCE_DIR, "ls-files", "-z"], capture_output=True)
    if listed.returncode != 0:
        return None
    return [name for name in listed.stdout.decode().split("\0") if name]


class NamedHostsTest(unittest.TestCase):
    def test_no_file_names_a_host_outside_the_allowed(self):
        named = []
        for name in FILES:
            path = os.path.join(SOURCE_DIR, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            with open(path, "rb") as file:
                data = file.read()
            if b"\0" in data:
                continue
            text = data.decode("utf-8", errors="replace")
            for allowed in ALLOWED_TEXTS:
                text = text.replace(allowed, "")
            for number, line in enumerate(text.splitlines(), 1):
                named += [f"{name}:{number}: {host}" for host in HOST.findall(line) if not RESERVED.search(host)]
        self.assertEqual(named, [], "host names in the project's files")

    def test_the_pattern_finds_hosts_of_the_shapes_mirrors_take(self):
        # The top-level domains are put in as the test runs, so that this
        # file names no host of its own.
        for line in ["mirror=\"${{MIRROR:-http://ftp.xx.mirror-site.{0}/debian}}\"",
                     "see files.host-of-packages.{1} or pkgs.vendor.co.{2}.",
                     "URIs: https://Mirror.Example-Site.{3}/debian"]:
            line = line.format("org", "io", "uk", "NET")
            with self.subTest(line):
                self.assertTrue(HOST.search(line), line)
        for line in ["rows.at(i)", "os.path.join", "windows_manifest.xml.in", "registry.example.org/grid2asc"]:
            with self.subTest(line):
                self.assertEqual([host for host in HOST.findall(line) if not RESERVED.search(host)], [], line)

if __name__ == "__main__":
    FILES = tracked_files()
    if FILES is None:
        print("skipped: not a git work tree, so no list of the project's files", file=sys.stderr)
        sys.exit(77)
    unittest.main()
