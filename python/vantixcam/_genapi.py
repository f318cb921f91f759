"""What a GenApi error code in the library's message means.

The meanings come from genapi-codes.txt beside this file, the table the
tools compile in, so both say the same.
"""

import os
import re

_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "genapi-codes.txt")
_CODE = re.compile(r"GenApi error code (-?[0-9]+)")


def _read_meanings():
    meanings = {}
    with open(_TABLE, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                code, meaning = line.split("\t", 1)
                meanings[int(code)] = meaning
    return meanings


MEANINGS = _read_meanings()


def code_of(message):
    """The GenApi code a message carries, or None."""
    found = _CODE.search(message or "")
    return int(found.group(1)) if found else None


def explain(message):
    """The message with " (code N: meaning)" after its "GenApi error code N",
    as the tools print it; unchanged without a code of known meaning."""
    found = _CODE.search(message or "")
    if not found or int(found.group(1)) not in MEANINGS:
        return message
    code = int(found.group(1))
    return f"{message[:found.end()]} (code {code}: {MEANINGS[code]}){message[found.end():]}"
