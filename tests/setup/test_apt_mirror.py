"""tests/setup/apt_mirror.sh on apt sources made here, under a root of
their own: the first URI of Debian's main archive, in either form of the
sources, and nothing (exit status 1) where there is none.

Run by CTest with SOURCE_DIR (the checkout) in the environment.
"""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.abspath(os.environ["SOURCE_DIR"]), "tests", "setup", "apt_mirror.sh")

SECURITY = """Types: deb
URIs: http://security.mirror.example/debian-security
Suites: bookworm-security
Components: main
"""

# (name, {file under etc/apt: text}, the mirror printed, or None for none)
CASES = [
    ("deb822_after_the_security_archive", {
        "sources.list.d/debian.sources": SECURITY + """
# the main archive
Types: deb deb-src
URIs: http://mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main contrib
""",
    }, "http://mirror.example/debian"),
    ("deb822_stanzas_disabled_for_sources_only_or_without_main_passed_over", {
        "sources.list.d/a.sources": """Types: deb
Enabled: no
URIs: http://disabled.example/debian
Suites: bookworm
Components: main

Types: deb-src
URIs: http://sources-only.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://vendor.example/linux/debian
Suites: bookworm
Components: stable
""",
        "sources.list.d/b.sources": """types: deb
uris: mirror+file:/etc/apt/mirrors.txt
 http://second-uri.example/pool/debian
suites: bookworm
components: main
""",
    }, "http://second-uri.example/pool/debian"),
    ("deb822_a_key_block_goes_on_its_field_and_each_file_ends_a_stanza", {
        "sources.list.d/a.sources": """Types: deb
Components: main
""",
        "sources.list.d/b.sources": """URIs: http://no-types.example/debian
Suites: bookworm

Types: deb
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 URIs: http://inside-the-key.example/debian
 .
 -----END PGP PUBLIC KEY BLOCK-----
URIs: https://keyed.example/debian
Suites: bookworm
Components: main""",
    }, "https://keyed.example/debian"),
    ("deb822_before_the_one_line_form", {
        "sources.list": "deb http://one-line.example/debian bookworm main\n",
        "sources.list.d/debian.sources": SECURITY + "\nTypes: deb\nURIs: http://deb822.example/debian\n"
                                         "Suites: bookworm\nComponents: main\n",
    }, "http://deb822.example/debian"),
    ("one_line_with_comments_options_and_other_archives", {
        "sources.list": """# deb http://commented.example/debian bookworm main
deb-src http://sources-only.example/debian bookworm main
deb http://security.mirror.example/debian-security bookworm-security main
deb http://vendor.example/linux/debian bookworm stable
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://options.example/debian/ bookworm main  # here
""",
    }, "http://options.example/debian"),
    ("one_line_spaced_options_and_a_file_mirror_in_a_list_file", {
        "sources.list": "deb cdrom:[Debian 12]/ bookworm main\n",
        "sources.list.d/local.list": "deb [ trusted=yes ] file:/srv/mirror/debian bookworm main contrib\n",
    }, "file:/srv/mirror/debian"),
    ("none_with_only_other_archives", {
        "sources.list.d/debian.sources": SECURITY,
        "sources.list": "deb http://archive.example/ubuntu jammy main\n",
    }, None),
    ("none_without_sources", {}, None),
]


class AptMirrorTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="apt-mirror-") as root:
                os.makedirs(os.path.join(root, "etc", "apt", "sources.list.d"))
                for path, text in files.items():
                    with open(os.path.join(root, "etc", "apt", path), "w", encoding="utf-8") as file:
                        file.write(text)
                run = subprocess.run(["bash", SCRIPT, root], capture_output=True, text=True)
                self.assertEqual(run.stderr, "")
                if expected is None:
                    self.assertEqual((run.returncode, run.stdout), (1, ""))
                else:
                    self.assertEqual((run.returncode, run.stdout), (0, expected + "\n"))


if __name__ == "__main__":
    unittest.main()
