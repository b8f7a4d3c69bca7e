"""Every option of grid2asc-batch is documented: each row of the option table
in the sources is listed by `--help` (with its short name beside its long
one), has an item of its own in the manual page docs/grid2asc-batch.1, and
is named in the user's guide docs/guide.md (by either name). An option added
to the table and not to the three fails here.

The table is read from the sources: the initialiser of the array named
OPTION_TABLE, wherever under src/ it is, each of its rows a brace group whose
string literals are the option's names. What is read is checked against the
program itself, so that a reading gone wrong fails rather than passes: the
program takes every name read as an option of its own, and every option
`--help` lists is among those read.

Run by CTest with BATCH_EXE (the built grid2asc-batch) and SOURCE_DIR (the
checkout) in the environment.
"""

import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

BATCH = os.path.abspath(os.environ["BATCH_EXE"])
SOURCE_DIR = Path(os.environ["SOURCE_DIR"]).resolve()
MANUAL = SOURCE_DIR / "docs" / "grid2asc-batch.1"
GUIDE = SOURCE_DIR / "docs" / "guide.md"

TABLE_START = re.compile(r"\bOPTION_TABLE\s*\[\s*\]\s*=\s*\{")
STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
LONG_NAME = re.compile(r"--[a-z0-9][a-z0-9-]*")
SHORT_NAME = re.compile(r"-[A-Za-z0-9]")
# A line of --help's option list: "  -o, --output-dir DIR  ..." or "      --suffix EXT ...".
HELP_ITEM = re.compile(r"^  (?:(-[A-Za-z0-9]), |    )(--[a-z0-9][a-z0-9-]*)\b")


def word(name):
    """`name` standing as a word of its own: not part of a longer option."""
    return re.compile(r"(?<![\w-])" + re.escape(name) + r"(?![\w-])")


def strip_comments(source):
    source = re.sub(r"/\*.*?\*/", " ", source, flags=re.S)
    return re.sub(r"//[^\n]*", " ", source)


def brace_groups(text, start):
    """The top-level brace groups of the initialiser whose `{` is at
    text[start], and where it ends; braces inside string literals are
    passed over."""
    groups, depth, group_start, at = [], 0, None, start
    while at < len(text):
        char = text[at]
        if char == '"':
            at = STRING.match(text, at).end()
            continue
        if char == "{":
            depth += 1
            if depth == 2:
                group_start = at
        elif char == "}":
            depth -= 1
            if depth == 1:
                groups.append(text[group_start : at + 1])
            elif depth == 0:
                return groups
        at += 1
    raise AssertionError("the option table's initialiser does not end")


def option_table():
    """The option table's rows as (short name or None, long name), and the
    file it was read from."""
    found = []
    for path in sorted((SOURCE_DIR / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        source = strip_comments(path.read_text(encoding="utf-8"))
        found += [(path, source, match) for match in TABLE_START.finditer(source)]
    if len(found) != 1:
        raise AssertionError(f"not one OPTION_TABLE initialiser under src/: {[str(path) for path, _, _ in found]}")
    path, source, match = found[0]
    rows = []
    for group in brace_groups(source, match.end() - 1):
        names = [text for text in STRING.findall(group) if text]
        longs = [name for name in names if LONG_NAME.fullmatch(name)]
        shorts = [name for name in names if SHORT_NAME.fullmatch(name)]
        if len(longs) != 1 or len(shorts) > 1:
            raise AssertionError(f"{path}: a row of the option table whose names cannot be told: {group}")
        rows.append((shorts[0] if shorts else None, longs[0]))
    return rows, path


def manual_item_tags():
    """The tag lines of the manual's indented items (the line after each
    .TP), with roff's escapes and fonts taken out."""
    lines = MANUAL.read_text(encoding="utf-8").splitlines()
    tags = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.strip() == ".TP"]
    return [re.sub(r"\\f(?:\(..|\[[^]]*\]|.)", "", tag.replace("\\-", "-")) for tag in tags]


class OptionsDocumentedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rows, cls.table_file = option_table()
        run = subprocess.run([BATCH, "--help"], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        cls.help = run.stdout

    def batch(self, *words):
        with tempfile.TemporaryDirectory(prefix="options-documented-") as folder:
            return subprocess.run([BATCH, *words], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True)

    def test_the_table_read_is_the_programs_own(self):
        self.assertGreater(len(self.rows), 1, self.table_file)
        unknown = self.batch("--no-such-option-anywhere")
        self.assertEqual(unknown.returncode, 2, unknown.stderr)
        self.assertIn("--no-such-option-anywhere", unknown.stderr)
        refused = unknown.stderr.replace("--no-such-option-anywhere", "{}")
        for short, long in self.rows:
            for name in (name for name in (short, long) if name):
                with self.subTest(name):
                    self.assertNotEqual(self.batch(name).stderr, refused.replace("{}", name),
                                        f"{self.table_file} has {name}, which grid2asc-batch does not take")
        listed = [match.group(2) for match in map(HELP_ITEM.match, self.help.splitlines()) if match]
        self.assertTrue(listed, self.help)
        self.assertEqual(sorted(set(listed) - {long for _, long in self.rows}), [],
                         f"--help lists options not read from {self.table_file}")

    def test_help_lists_every_option(self):
        items = {match.group(2): match.group(1) for match in map(HELP_ITEM.match, self.help.splitlines()) if match}
        for short, long in self.rows:
            with self.subTest(long):
                self.assertIn(long, items, f"--help does not list {long}")
                self.assertEqual(items[long], short, f"--help does not show {long} with its short name {short}")

    def test_the_manual_has_an_item_for_every_option(self):
        tags = manual_item_tags()
        for short, long in self.rows:
            with self.subTest(long):
                holding = [tag for tag in tags if word(long).search(tag)]
                self.assertTrue(holding, f"{MANUAL.name} has no .TP item for {long}")
                if short:
                    self.assertTrue(any(word(short).search(tag) for tag in holding),
                                    f"{MANUAL.name}: the item of {long} does not name {short}")

    def test_the_guide_names_every_option(self):
        guide = GUIDE.read_text(encoding="utf-8")
        for short, long in self.rows:
            with self.subTest(long):
                names = [name for name in (short, long) if name]
                self.assertTrue(any(word(name).search(guide) for name in names),
                                f"{GUIDE.name} does not name {' or '.join(names)}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
