"""Names and header texts as a reader can see them, every byte told as grid2asc-batch tells it."""

import os


def header_text(text: str) -> str:
    """A header text (one character per byte, as the readers give it): printable ASCII as it is,
    a backslash doubled, every other byte as \\xHH."""
    return "".join(_shown(c, printable_only=True) for c in text)


def file_name(name) -> str:
    """A file name (str, bytes or path): UTF-8 as it is, a byte that is no UTF-8 and a control
    character as \\xHH."""
    text = os.fsencode(name).decode("utf-8", "surrogateescape")
    return "".join(_shown(c, printable_only=False) for c in text)


def _shown(c: str, printable_only: bool) -> str:
    code = ord(c)
    if 0xDC80 <= code <= 0xDCFF:  # a byte that belongs to no UTF-8 sequence
        return f"\\x{code - 0xDC00:02X}"
    if code < 0x20 or code == 0x7F or (printable_only and code > 0x7E):
        return f"\\x{code:02X}"
    if c == "\\" and printable_only:
        return "\\\\"
    return c


def counted(count: int, thing: str, things: str = "") -> str:
    """"1 value", "2 values": a count with its noun."""
    return f"{count} {thing if count == 1 else things or thing + 's'}"
