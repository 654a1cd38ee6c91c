#!/usr/bin/env python3
"""Writes the field accessor declarations of include/freqpreset.h from
doc/field_table.def, between the FIELD-ACCESSORS markers. Run it after editing
the table; the test suite checks that header and table agree."""
import pathlib, re

root = pathlib.Path(__file__).resolve().parent.parent
table = (root / "doc" / "field_table.def").read_text()
types = {"INT": "int", "BOOL": "int", "REAL": "double", "TEXT": "const char *"}
decls = []
for m in re.finditer(r'^FP_FIELD\((\w+), (\w+), (\w+), (\w+), "(\w+)", (\w+), ', table, re.M):
    cur, at, ch, st, key, kind = m.groups()
    t = types[kind]
    sp = t if t.endswith("*") else t + " "
    decls.append(f"/* {key} */")
    decls.append(f"FP_API {sp}{cur}(Document *doc);")
    decls.append(f"FP_API {sp}{at}(Document *doc, int index);")
    decls.append(f"FP_API {sp}{ch}(Document *doc, const int *indices, int count);")
    decls.append(f"FP_API int {st}(Document *doc, {sp}value, const int *indices, int count);")
header = root / "include" / "freqpreset.h"
text = header.read_text()
begin, end = "/* FIELD-ACCESSORS-BEGIN */", "/* FIELD-ACCESSORS-END */"
head, rest = text.split(begin)
_, tail = rest.split(end)
header.write_text(head + begin + "\n" + "\n".join(decls) + "\n" + end + tail)
print(f"{len(decls) // 5} fields")
