#!/usr/bin/env bash
# Installs the movmeta tool into a prefix, one command from a fresh clone:
# sets up only the packages the tool's build needs (setup-deps.sh --tool),
# builds the tool with the filter, halvet, the manual page and the bash
# completion (no tests, no read library, no Python) and installs them:
# bin/movmeta, which finds the filter in ../lib, share/man/man1/movmeta.1,
# share/bash-completion/completions/movmeta, and the headers, CMake package
# and pkg-config file that a host of the filter builds against.
# Usage: scripts/install.sh [extra configure arguments]
# Environment: PREFIX (default ~/.local; its bin should be on PATH),
# BUILD_DIR (default build-install, the "tool" preset's), MOVMETA_JOBS=N builds on N cores
# (default: all).
set -euo pipefail
prefix=$(realpath -m "${PREFIX:-$HOME/.local}")  # before the cd: relative to the caller
cd "$(dirname "$0")/.."
. scripts/jobs.sh
build=${BUILD_DIR:-build-install}
scripts/setup-deps.sh --tool
cmake --preset tool -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
cmake --build "$build" -j "$cores"
# A prefix the user cannot write (/usr/local) is installed into with sudo.
sudo_cmd=()
existing=$prefix
while [ ! -e "$existing" ]; do existing=$(dirname "$existing"); done
[ -w "$existing" ] || [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" cmake --install "$build" >/dev/null
echo "installed $("$prefix/bin/movmeta" --version) into $prefix"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "$prefix/bin is not on PATH; add it, e.g. in ~/.profile: export PATH=\"$prefix/bin:\$PATH\"" ;;
esac
