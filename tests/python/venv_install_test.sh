#!/usr/bin/env bash
# The README's install of the Python package: a virtual environment of
# Debian's Python that sees its packages (cffi), and pip without build
# isolation and without the network, from the package the build laid out.
# Then the installed package reads a movie from anywhere, with the filter
# it carries.
# Usage: venv_install_test.sh PYTHON PACKAGE_DIR MOVIE
set -euo pipefail
python=$1 package=$2 movie=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$package" "$work/package"  # pip writes its build files beside the sources
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install -q --no-build-isolation --no-index "$work/package"
# The maker of the dicts in C goes along when the build made it.
parser=$(cd "$work/package/movmeta" && ls _nodes.*.so 2>/dev/null || true)
rm -rf "$work/package"
cd "$work"
"$work/venv/bin/python" - "$movie" "$parser" <<'PY'
import os, sys
from importlib import metadata
import movmeta
# The wheel's version is the package's, the read library's (CMakeLists.txt's).
assert metadata.version("movmeta") == movmeta.__version__, (metadata.version("movmeta"), movmeta.__version__)
doc = movmeta.read(sys.argv[1])
assert doc["status"] == "ok" and doc["tracks"] and "properties" not in doc, doc
assert movmeta.read(sys.argv[1], properties=True)["properties"]
here = os.path.dirname(movmeta.__file__)
assert "site-packages" in here and movmeta.Reader().filter_path == os.path.join(here, "libmovmeta.so")
if sys.argv[2]:
    assert os.path.exists(os.path.join(here, sys.argv[2])), sys.argv[2]
    assert movmeta._nodes_module is not None
print("installed package reads", sys.argv[1])
PY
