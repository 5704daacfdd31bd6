#!/usr/bin/python3
"""Writes MOVIE.technical.json from the extended list of MOVIE.expected.json:
its technical properties (ids 1000-1099) in order, one a line. Run it after
MOVMETA_RECORD_EXTENDED=1 has rewritten the extended lists, and check the diff.
Usage: write_technical.py MOVIE.expected.json ..."""
import json
import sys

for path in sys.argv[1:]:
    with open(path, encoding='utf-8') as f:
        expected = json.load(f)
    entries = [e for e in expected['extended_properties'] if 1000 <= e['id'] <= 1099]
    lines = []
    for e in entries:
        kind = next(k for k in ('number', 'real', 'days', 'text') if k in e)
        lines.append('  {"id": %d, "%s": %s}' % (e['id'], kind, json.dumps(e[kind], ensure_ascii=False)))
    name = expected['file']
    with open(path.replace('.expected.json', '.technical.json'), 'w', encoding='utf-8') as f:
        f.write('{\n "file": %s,\n "properties": [\n%s\n ]\n}\n' % (json.dumps(name, ensure_ascii=False), ',\n'.join(lines)))
