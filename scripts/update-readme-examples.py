#!/usr/bin/python3
"""Makes README.md's example outputs again with the tool: every block that
opens with a `$ movmeta ARGS` line and shows the whole output (no "..."
line) gets what `movmeta ARGS` prints now, run from the repository's root,
standard error after standard output. Blocks cut short by hand are left.
    scripts/update-readme-examples.py [build/movmeta]
"""
import os
import shlex
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
tool = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "movmeta"))
path = os.path.join(root, "README.md")
lines = open(path, encoding="utf-8").read().split("\n")
out, i = [], 0
while i < len(lines):
    out.append(lines[i])
    if lines[i] == "```" and i + 1 < len(lines) and lines[i + 1].startswith("$ movmeta "):
        end = lines.index("```", i + 1)
        block = lines[i + 1:end]
        if "  ..." not in block and "..." not in block:
            args = shlex.split(block[0][len("$ movmeta "):])
            run = subprocess.run([tool] + args, cwd=root, capture_output=True, text=True)
            text = (run.stdout + run.stderr).rstrip("\n")
            out.append(block[0])
            out.extend(text.split("\n"))
            out.append("```")
            i = end + 1
            continue
    i += 1
open(path, "w", encoding="utf-8").write("\n".join(out))
