#!/usr/bin/env python3
"""Writes python/freqpreset/_fields.py from doc/field_table.def: the rows of
the library's field table as the Python package reads and writes them. Run it
after editing the table; the package's tests check that the two agree."""
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
ROW = re.compile(r'^FP_FIELD\((\w+), (\w+), (\w+), (\w+), "(\w+)", (\w+), ', re.M)


def rows(table_text):
    """(key, kind, current, at, children, set) for every row, in order."""
    return [(key, kind, cur, at, ch, st)
            for cur, at, ch, st, key, kind in ROW.findall(table_text)]


def main():
    table = (root / "doc" / "field_table.def").read_text()
    lines = [
        "# Written by tools/gen_python_fields.py from doc/field_table.def: do not edit.",
        "# (key, kind, current getter, child getter, selection getter, setter)",
        "FIELDS = (",
    ]
    lines += [f"    {row!r}," for row in rows(table)]
    lines.append(")")
    out = root / "python" / "freqpreset" / "_fields.py"
    out.write_text("\n".join(lines) + "\n")
    print(f"{len(lines) - 4} fields")


if __name__ == "__main__":
    main()
