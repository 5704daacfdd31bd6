#!/usr/bin/env bash
# scripts/install.sh as a user runs it, into scratch prefixes only: a build
# of the tool alone (GoogleTest and Python barred from its configure), then
# the installed movmeta, run from PATH with the build folder gone, prints the
# sample movie as examples/sample.expected.txt shows. The default prefix is
# ~/.local of a scratch HOME; PREFIX, relative to the caller's folder,
# overrides it; a bad MOVMETA_JOBS stops the script before it builds.
# Arguments: SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/home" "$work/caller"
fail() {
  echo "tool install: $*" >&2
  exit 1
}
install_tool() {
  "$src/scripts/install.sh" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON \
    >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "scripts/install.sh failed"; }
}

rc=0
(cd "$work/caller" && HOME=$work/home PREFIX=never MOVMETA_JOBS=0 BUILD_DIR=$work/build \
  "$src/scripts/install.sh") >"$work/log" 2>&1 || rc=$?
[ $rc -eq 2 ] && grep -q "MOVMETA_JOBS=0" "$work/log" || fail "MOVMETA_JOBS=0: exit $rc, $(cat "$work/log")"
[ ! -e "$work/build" ] && [ ! -e "$work/caller/never" ] || fail "MOVMETA_JOBS=0 built or installed"

export MOVMETA_JOBS=${MOVMETA_JOBS:-4}
(cd "$work/caller" && HOME=$work/home PREFIX=opt BUILD_DIR=$work/build install_tool)
(cd "$work/caller" && HOME=$work/home BUILD_DIR=$work/build install_tool)
rm -rf "$work/build"

for prefix in "$work/caller/opt" "$work/home/.local"; do
  for f in bin/movmeta lib/libmovmeta.so lib/libhalvet.so share/man/man1/movmeta.1 \
    share/bash-completion/completions/movmeta; do
    [ -e "$prefix/$f" ] || fail "$prefix/$f is missing"
  done
  out=$(cd / && PATH=$prefix/bin:/usr/bin:/bin movmeta "$src/examples/sample.mov" 2>&1) ||
    fail "$prefix/bin/movmeta: $out"
  [ "$out" = "$(cat "$src/examples/sample.expected.txt")" ] || fail "$prefix/bin/movmeta printed: $out"
done
rm -rf "$work"
echo "tool install ok"
