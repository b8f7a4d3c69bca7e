"""The migration report page: one self-contained HTML file made of the JSON Lines report of a
grid2asc-batch --compare DIR --report REPORT.jsonl run (the shards' reports concatenated).

At the top the totals; then every file with its verdict in a table that a
reader sorts by clicking a column's heading (verdict first, the default);
then, for each file that differs, its first differing values and its
difference map. Nothing comes from outside the file: the maps are PNG
images inside it, the one script and the style are in it, and its
Content-Security-Policy lets the browser load nothing else. Every name and
text from the report or the files is escaped (its bytes shown as
grid2asc-batch shows them, then as HTML text), so that a file named
X<i>BAND.94 shows as that text.
"""

from __future__ import annotations

import base64
import hashlib
import html
import json
import os
import tempfile
from typing import List, Optional

from .commands import CommandError, batch_program, our_output
from .texts import file_name

# The verdicts, in the order the table shows them first.
VERDICTS = ("failed", "different", "missing", "extra", "same", "converted", "skipped")

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; }
.totals { display: flex; flex-wrap: wrap; gap: 0.8em; margin: 1em 0; }
.total { border: 1px solid #999; border-radius: 4px; padding: 0.4em 0.9em; min-width: 6em; }
.total .count { font-size: 1.8em; font-weight: bold; display: block; }
.total.same .count { color: #2a7d2a; } .total.different .count { color: #c62828; }
.total.missing .count, .total.failed .count { color: #b35c00; } .total.extra .count { color: #555; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th button { font: inherit; font-weight: bold; border: none; background: none; cursor: pointer; padding: 0; }
td.verdict { font-weight: bold; }
tr.different td.verdict { color: #c62828; } tr.same td.verdict { color: #2a7d2a; }
tr.missing td.verdict, tr.failed td.verdict { color: #b35c00; }
code, .name { font-family: monospace; white-space: pre-wrap; }
section.file { border-top: 1px solid #999; margin-top: 1.5em; }
img.map { max-width: 100%; border: 1px solid #ddd; }
.note { color: #555; }
"""

SCRIPT = """
(function () {
  var order = {failed: 0, different: 1, missing: 2, extra: 3, same: 4, converted: 5, skipped: 6};
  var table = document.getElementById("files");
  var body = table.tBodies[0];
  var buttons = table.querySelectorAll("th button");
  Array.prototype.forEach.call(buttons, function (button, column) {
    button.addEventListener("click", function () {
      var down = button.getAttribute("data-order") !== "down";
      button.setAttribute("data-order", down ? "down" : "up");
      var rows = Array.prototype.slice.call(body.rows);
      var key = function (row) {
        var text = row.cells[column].textContent;
        if (column === 0) {
          var rank = order.hasOwnProperty(text) ? order[text] : 9;
          return rank + " " + row.getAttribute("data-position").padStart(9, "0");
        }
        return text;
      };
      rows.sort(function (a, b) {
        var ka = key(a), kb = key(b);
        return (ka < kb ? -1 : ka > kb ? 1 : 0) * (down ? 1 : -1);
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
  document.documentElement.setAttribute("data-ready", "1");
})();
"""


def _text(value) -> str:
    """A text of the report (a name, a difference) for the page: its bytes shown, then escaped."""
    return html.escape(file_name(value if isinstance(value, str) else str(value)), quote=True)


def _read_report(path):
    """The report's objects: the files', the summaries and the others (folders not listed, say)."""
    files, summaries, others = [], [], []
    with open(path, "rb") as file:
        for number, raw in enumerate(file, start=1):
            if not raw.strip():
                continue
            try:
                item = json.loads(raw.decode("utf-8", "surrogateescape"))
            except ValueError as error:
                raise CommandError(f"{file_name(path)}: line {number} is no JSON object: {error}") from None
            if not isinstance(item, dict):
                raise CommandError(f"{file_name(path)}: line {number} is no JSON object")
            if item.get("type") == "summary":
                summaries.append(item)
            elif item.get("type") == "file":
                files.append(item)
            else:
                others.append(item)
    return files, summaries, others


def _totals(files, summaries):
    counts = {verdict: 0 for verdict in ("same", "different", "missing", "extra", "failed")}
    if summaries:
        for summary in summaries:
            for verdict in counts:
                counts[verdict] += int(summary.get(verdict) or 0)
    else:
        for item in files:
            if item.get("status") in counts:
                counts[item["status"]] += 1
    return counts


def _where(base, name) -> Optional[str]:
    if name is None:
        return None
    return name if os.path.isabs(name) else os.path.join(base, name)


class _Map:
    def __init__(self, item, number):
        self.item = item
        self.number = number
        self.png: Optional[bytes] = None
        self.differences = None
        self.failure: Optional[str] = None


def _make_maps(items: List[_Map], base, batch_given, listed: int, warn) -> None:
    from .differences import compare_files
    from .grid_files import ASCII, grid_kind
    from .pictures import difference_picture

    batch = None
    for entry in items:
        grid = _where(base, entry.item.get("input"))
        trusted = _where(base, entry.item.get("output"))
        try:
            if grid is None or trusted is None:
                raise CommandError("the report names no input or no trusted file")
            with tempfile.TemporaryDirectory(prefix="grid2asc-report.") as folder:
                if grid_kind(grid) != ASCII and batch is None:
                    batch = batch_program(batch_given)
                ours = our_output(grid, batch, folder)
                entry.differences = compare_files(ours, trusted, listed)
            entry.png = difference_picture(entry.differences, entry.item.get("input"), entry.item.get("output"))
        except (CommandError, OSError, ValueError) as error:
            entry.failure = str(error)
            warn(f"no map of {file_name(grid or '?')}: {error}")


def report_page(report_path, base=".", batch_given=None, listed=10):
    """The page's HTML text, made of the report, and a line for each map that could not be made."""
    from . import __version__

    warnings: List[str] = []
    warn = warnings.append
    files, summaries, others = _read_report(report_path)
    counts = _totals(files, summaries)
    maps = [_Map(item, number) for number, item in enumerate(files) if item.get("status") == "different"]
    _make_maps(maps, base, batch_given, listed, warn)

    parts = []
    add = parts.append
    title = f"Migration report: {_text(report_path)}"
    script_hash = base64.b64encode(hashlib.sha256(SCRIPT.encode()).digest()).decode()
    style_hash = base64.b64encode(hashlib.sha256(STYLE.encode()).digest()).decode()
    add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n")
    add(f"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        f"style-src 'sha256-{style_hash}'; script-src 'sha256-{script_hash}'\">\n")
    add(f"<title>{title}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n<h1>{title}</h1>\n")

    add("<div class=\"totals\" id=\"totals\">\n")
    add(f"<div class=\"total files\"><span class=\"count\">{len(files)}</span>files in the report</div>\n")
    for verdict, count in counts.items():
        add(f"<div class=\"total {verdict}\"><span class=\"count\">{count}</span>{verdict}</div>\n")
    add("</div>\n")
    if summaries:
        shards = [summary.get("shard") for summary in summaries if summary.get("shard")]
        said = f"{len(summaries)} run{'s' if len(summaries) != 1 else ''}"
        if shards:
            said += " (shards " + ", ".join(_text(shard) for shard in shards) + ")"
        interrupted = sum(1 for summary in summaries if summary.get("interrupted"))
        if interrupted:
            said += f"; {interrupted} interrupted"
        add(f"<p class=\"note\" id=\"runs\">{said}.</p>\n")
    else:
        add("<p class=\"note\" id=\"runs\">No summary in the report: the run did not finish; "
            "the totals are those of the files' lines.</p>\n")

    for item in others:
        # Such as an output folder that could not be listed: as the report says it.
        what = " ".join(f"{key} {_text(json.dumps(value, ensure_ascii=False) if not isinstance(value, str) else value)}"
                        for key, value in item.items())
        add(f"<p class=\"note\">In the report: <code>{what}</code></p>\n")
    add("<table id=\"files\">\n<thead><tr>")
    for heading in ("verdict", "input", "trusted file", "first difference or error"):
        add(f"<th><button type=\"button\">{heading}</button></th>")
    add("</tr></thead>\n<tbody>\n")
    by_number = {entry.number: entry for entry in maps}
    order = sorted(range(len(files)), key=lambda n: (_rank(files[n].get("status")), n))
    for number in order:
        item = files[number]
        status = str(item.get("status"))
        note = ""
        if item.get("first_difference"):
            note = _text(item["first_difference"].get("text", ""))
        elif item.get("error"):
            note = _text(item["error"].get("text", ""))
        name = _text(item["input"]) if item.get("input") is not None else "<span class=\"note\">(none)</span>"
        if number in by_number:
            name = f"<a href=\"#file-{number}\">{name}</a>"
        add(f"<tr class=\"{html.escape(status)}\" data-position=\"{number}\">"
            f"<td class=\"verdict\">{html.escape(status)}</td><td class=\"name\">{name}</td>"
            f"<td class=\"name\">{_text(item.get('output') or '')}</td><td><code>{note}</code></td></tr>\n")
    add("</tbody>\n</table>\n")

    for entry in maps:
        item = entry.item
        add(f"<section class=\"file\" id=\"file-{entry.number}\">\n")
        add(f"<h2 class=\"name\">{_text(item.get('input'))}</h2>\n")
        add(f"<p>against <span class=\"name\">{_text(item.get('output'))}</span></p>\n")
        if item.get("first_difference"):
            add(f"<p>grid2asc-batch: <code>{_text(item['first_difference'].get('text', ''))}</code></p>\n")
        if entry.failure:
            add(f"<p class=\"note\">No map: {_text(entry.failure)}</p>\n</section>\n")
            continue
        found = entry.differences
        from .commands import summary_line

        add(f"<p>{_text(summary_line(found))}.</p>\n")
        if found.first:
            add("<table class=\"differences\"><thead><tr><th>line</th><th>row</th><th>value</th>"
                "<th>trusted</th><th>ours</th></tr></thead><tbody>\n")
            for value in found.first:
                add(f"<tr><td>{value.line}</td><td>{value.row}</td><td>{value.value}</td>"
                    f"<td><code>{_bytes_text(value.trusted)}</code></td>"
                    f"<td><code>{_bytes_text(value.ours)}</code></td></tr>\n")
            add("</tbody></table>\n")
            if found.differing_values > len(found.first):
                add(f"<p class=\"note\">and {found.differing_values - len(found.first)} more differing values "
                    "(the map shows every one).</p>\n")
        picture = base64.b64encode(entry.png).decode("ascii")
        add(f"<img class=\"map\" alt=\"difference map of {_text(item.get('input'))}\" "
            f"src=\"data:image/png;base64,{picture}\">\n</section>\n")

    add(f"<p class=\"note\">Made by grid2asc {html.escape(__version__)}.</p>\n")
    add(f"<script>{SCRIPT}</script>\n</body>\n</html>\n")
    return "".join(parts), warnings


def _rank(status) -> int:
    return VERDICTS.index(status) if status in VERDICTS else len(VERDICTS)


def _bytes_text(data: bytes) -> str:
    """A field's bytes, shown as grid2asc-batch shows them: printable ASCII, \\xHH for the rest."""
    shown = "".join(
        "\\\\" if byte == 0x5C else chr(byte) if 0x20 <= byte <= 0x7E else f"\\x{byte:02X}" for byte in data
    )
    return html.escape(f"\"{shown}\"", quote=True)
