#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing.
# Usage: scripts/setup-deps.sh [extra-package...]
set -euo pipefail
# The read library's HTTP (libcurl), its test server (nginx), the Python
# package with its tests and Dask, and the validator of the document's
# schema (Debian's python3, not another on PATH; its headers for the
# package's document parser).
need=(cmake g++ ninja-build libgtest-dev nlohmann-json3-dev libcli11-dev
  libcurl4-openssl-dev nginx-light python3 python3-dev python3-cffi python3-pytest python3-venv python3-pip python3-build
  python3-dask python3-distributed python3-pandas python3-jsonschema "$@")
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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
