#!/usr/bin/python3
"""Rewrites each movie's .technical.json from the extended list of its
.expected.json: the properties of ids 1000-1099, in order. Run after
MOVMETA_RECORD_EXTENDED=1 has rewritten the extended lists, for a deliberate
change of the technical properties whose diff is then checked by hand.
    tests/corpus/tools/technical_from_expected.py [tests/corpus]
"""
import json
import os
import sys

corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
for name in sorted(os.listdir(corpus)):
    if not name.endswith(".expected.json"):
        continue
    movie = name[: -len(".expected.json")]
    with open(os.path.join(corpus, name), encoding="utf-8") as f:
        expected = json.load(f)
    rows = [p for p in expected.get("extended_properties", []) if 1000 <= p["id"] <= 1099]
    lines = ",\n".join("  " + json.dumps(p, ensure_ascii=False) for p in rows)
    with open(os.path.join(corpus, movie + ".technical.json"), "w", encoding="utf-8") as f:
        f.write('{\n "file": %s,\n "properties": [\n%s\n ]\n}\n' % (json.dumps(movie), lines))
