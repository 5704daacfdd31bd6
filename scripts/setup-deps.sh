#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing.
# Usage: scripts/setup-deps.sh [--tool] [extra-package...]
#   (default)  the whole suite: the tool's packages and those of the tests,
#              the read library and the Python package
#   --tool     only what building the movmeta tool needs (scripts/install.sh)
# A word "a|b" is one need that either package meets (the first is installed
# when neither is).
set -euo pipefail

# The tool, the filter and halvet: the compiler and build tools, the JSON
# writer and the option parser, libcurl's header (the tool loads libcurl
# itself at its first URL; any flavour's header will do).
tool=(
  cmake
  ninja-build
  g++
  nlohmann-json3-dev
  libcli11-dev
  "libcurl4-openssl-dev|libcurl4-gnutls-dev"
)
# The test suite, the read library and the Python package: GoogleTest, the
# HTTP test server (nginx), Debian's python3 (not another on PATH; its
# headers for the package's document parser) with pytest, Dask and pandas,
# the maker of the package's wheel, and the validator of the document's schema.
suite=(
  libgtest-dev
  nginx-light
  python3
  python3-dev
  python3-pytest
  python3-venv
  python3-pip
  python3-build
  python3-dask
  python3-distributed
  python3-pandas
  python3-jsonschema
)

need=("${tool[@]}")
if [ "${1:-}" = --tool ]; then
  shift
else
  need+=("${suite[@]}")
fi
need+=("$@")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for want in "${need[@]}"; do
  IFS='|' read -r -a choices <<<"$want"
  met=0
  for p in "${choices[@]}"; do
    if installed "$p"; then met=1; break; fi
  done
  [ $met -eq 1 ] || missing+=("${choices[0]}")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
stamp=/tmp/.movmeta-apt-updated
if [ ! -e "$stamp" ]; then
  "${sudo_cmd[@]}" apt-get update -q
  touch "$stamp"
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
