#!/usr/bin/env bash
# The README's install of the Python package, as on a fresh clone: a copy of
# the source tree (no build folder), a virtual environment that sees no
# system package (setuptools and pip only: no wheel package, no cffi), and
# pip without build isolation and without the network. The wheel it builds
# must be tagged for the interpreter and platform, carry the libraries and
# py.typed, and, installed, read a movie from another folder with the
# filter it carries.
# Usage: venv_install_test.sh PYTHON SOURCE_DIR MOVIE
set -euo pipefail
python=$1 source=$2 movie=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dist" "$work/elsewhere"
for entry in "$source"/* "$source"/.[!.]*; do
  case ${entry##*/} in
    build* | dist | .git | *.egg-info) ;;  # build output and history: not in a fresh clone's files
    *) cp -r "$entry" "$work/src/" ;;
  esac
done
"$python" -m venv "$work/venv"
venv=$work/venv/bin
# The tag of this interpreter and platform, in the file's name and in WHEEL.
tag=$("$venv/python" -c 'import sys; print("cp%d%d-cp%d%d" % (sys.version_info[:2] * 2))')-linux_$(uname -m)
# One wheel in folder $1, tagged $tag, holding the package's files.
check_wheel() {
  local wheels=("$1"/*.whl)
  [ ${#wheels[@]} -eq 1 ] || { echo "expected one wheel: ${wheels[*]}"; exit 1; }
  wheel=${wheels[0]}
  case ${wheel##*/} in
    movmeta-*-"$tag".whl) ;;
    *) echo "wheel ${wheel##*/} is not tagged $tag"; exit 1 ;;
  esac
  "$venv/python" - "$wheel" "$tag" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    wheel = next(n for n in names if n.endswith(".dist-info/WHEEL"))
    fields = [line.split(": ", 1) for line in z.read(wheel).decode().splitlines() if ": " in line]
    assert ["Tag", sys.argv[2]] in fields and ["Root-Is-Purelib", "false"] in fields, fields
    assert [f for f in fields if f[0] == "Tag"] == [["Tag", sys.argv[2]]], fields
    libraries = {}
    exec(z.read("movmeta/_libraries.py").decode(), libraries)
    for name in ("movmeta/py.typed", "movmeta/__init__.py", "movmeta/dask.py",
                 *("movmeta/" + libraries[k] for k in ("read_library", "halvet", "filter"))):
        assert name in names, (name, names)
PY
}
# The wheel of the build front end (Debian's python3-build, with Debian's
# wheel package), where it is installed; each build from a tree without
# build output.
if "$python" -m build --version >/dev/null 2>&1; then
  (cd "$work/src" && "$python" -m build --wheel --no-isolation -o "$work/build-dist" . >/dev/null)
  check_wheel "$work/build-dist"
  rm -rf "$work/src/build" "$work/src/python/movmeta.egg-info"
else
  echo "no python3-build: the wheel of 'python3 -m build' is not checked"
fi
# pip in the fresh environment, which has no wheel package: the wheel the
# README's `pip install --no-build-isolation .` builds and installs.
(cd "$work/src" && "$venv/pip" wheel -q --no-build-isolation --no-index --no-deps -w "$work/dist" .)
check_wheel "$work/dist"
"$venv/pip" install -q --no-index "$wheel"
# No library of the wheel looks for others in the folder it was built in.
if grep -rlF "$work/src/build" "$work/venv/lib"/python*/site-packages/movmeta/; then
  echo "the installed libraries above hold the build folder's path"; exit 1
fi
rm -rf "$work/src"
cd "$work/elsewhere"
"$venv/python" - "$movie" <<'PY'
import importlib.util, os, sys
from importlib import metadata
import movmeta
# Nothing outside the standard library: the environment has no cffi.
assert importlib.util.find_spec("cffi") is None
# The wheel's version is the package's, the read library's (CMakeLists.txt's).
assert metadata.version("movmeta") == movmeta.__version__, (metadata.version("movmeta"), movmeta.__version__)
doc = movmeta.read(sys.argv[1])
assert doc["status"] == "ok" and doc["tracks"] and "properties" not in doc, doc
assert movmeta.read(sys.argv[1], properties=True)["properties"]
with open(sys.argv[1], "rb") as f:
    assert movmeta.read(f) == doc
assert list(movmeta.read_many([sys.argv[1]] * 200, jobs=2)) == [doc] * 200
here = os.path.dirname(movmeta.__file__)
assert "site-packages" in here and movmeta.Reader().filter_path == os.path.join(here, "libmovmeta.so")
assert os.path.exists(os.path.join(here, "py.typed"))
# The maker of the dicts in C, built for this interpreter where its headers are.
import sysconfig
if os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    assert movmeta._nodes_module is not None and os.path.dirname(movmeta._nodes_module.__file__) == here
print("installed package reads", sys.argv[1])
PY
