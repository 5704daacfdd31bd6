#!/usr/bin/env bash
# The Windows job: cross-builds movmeta.dll, halvet.dll, movmeta.exe and the
# tests for 64-bit Windows with MinGW-w64, checks the DLLs' export and import
# tables, runs the tests under wine, and compares `movmeta.exe --json` with the
# Linux build's `movmeta --json` on every corpus file.
# Installs the cross compiler and wine when they are missing. If wine cannot
# run here, it says so in one line and fails.
# Environment: BUILD_DIR (Linux build, default build), WIN_BUILD_DIR (default
# build-win), WINEPREFIX (default $WIN_BUILD_DIR/wine, created on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
step() { echo "--- windows: $* ($(( $(date +%s) - start ))s)"; }

linux_build=${BUILD_DIR:-build}
build=${WIN_BUILD_DIR:-build-win}

step "dependencies"
scripts/setup-deps.sh gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  googletest wine wine64

# ---- wine: a prefix of our own, no display, no Mono/Gecko installers ----
mkdir -p "$build"
export WINEPREFIX=${WINEPREFIX:-$root/$build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
step "wine session (prefix $WINEPREFIX)"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# wine's session outlives the programs that start it: its output goes to a
# file, never to a pipe that someone would wait on.
wine_log=$build/wine-start.log
mkdir -p "$WINEPREFIX"
# A session left by earlier runs on this prefix (cmake/wine-run.sh keeps one
# for a minute) ends first, so that ours is the persistent one.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wine_rc=0
{ wineserver -p300 && timeout 300 wine cmd /c echo movmeta-wine-ok; } </dev/null >"$wine_log" 2>&1 || wine_rc=$?
if [ $wine_rc -ne 0 ] || ! grep -q movmeta-wine-ok "$wine_log"; then
  why=$(grep -v '^[[:space:]]*$' "$wine_log" | tail -n 1 | tr -d '\r' || true)
  if [ $wine_rc -eq 124 ]; then why="no answer within 300 s"; fi
  echo "windows: FAILED: wine cannot run on this machine (exit $wine_rc: ${why:-no output})" >&2
  exit 1
fi
export MOVMETA_WINE_SESSION=1  # cmake/wine-run.sh need not start it again

step "Linux build (reference output)"
BUILD_DIR=$linux_build scripts/build.sh

step "Windows build ($build)"
PRESET=mingw BUILD_DIR=$build scripts/build.sh

step "export and import tables"
[ -f cli/CMakeLists.txt ] && export CHECK_PE_REQUIRE_EXE=1
ci/check-pe.sh "$build"
# The check itself must see a difference: the two DLLs swapped.
swapped=$build/check-pe-swapped
rm -rf "$swapped" && mkdir -p "$swapped"
cp "$build/halvet.dll" "$swapped/movmeta.dll" && cp "$build/movmeta.dll" "$swapped/halvet.dll"
if CHECK_PE_REQUIRE_EXE= ci/check-pe.sh "$swapped" >/dev/null 2>&1; then
  echo "windows: FAILED: ci/check-pe.sh passes swapped DLLs" >&2
  exit 1
fi

step "tests under wine"
# Under load a wine start now and then ends a test program before it prints
# anything (seen twice: no output, a failure status, and a pass on the next
# run; three tests of one run seen so). The tests that failed run again,
# alone, at most twice; a real fault fails every time.
if ! ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300; then
  step "tests that failed under wine, once more, one at a time"
  if ! ctest --test-dir "$build" --output-on-failure --rerun-failed --timeout 300; then
    step "tests that failed again under wine, a last time"
    ctest --test-dir "$build" --output-on-failure --rerun-failed --timeout 300
  fi
fi

# ---- movmeta.exe --json against the Linux movmeta --json ----
if [ -f cli/CMakeLists.txt ]; then
  step "movmeta.exe --json against the Linux build"
  linux_tool=$linux_build/movmeta
  win_tool=$build/movmeta.exe
  cmp_dir=$build/json-compare
  rm -rf "$cmp_dir" && mkdir -p "$cmp_dir"
  files=()
  for f in tests/corpus/* examples/*.mov; do
    [ -f "$f" ] || continue
    case $f in *.txt | *.json | *.md) continue ;; esac
    files+=("$f")
  done
  # A Unicode file name, and a file past 4 GiB (sparse) whose metadata lies
  # after a 64-bit mdat: the Windows host's wide-character and 64-bit paths.
  uni="$cmp_dir/Müller – 日本語 ½.mov"
  cp tests/corpus/exiftool_userdata.mov "$uni"
  files+=("$uni")
  big=$cmp_dir/past-4GiB.mp4
  "$linux_build/movmeta_make_past_4gib" "$big" tests/corpus/ffmpeg_ilst_faststart.mp4
  files+=("$big")
  differ=0
  for f in "${files[@]}"; do
    name=$(basename "$f")
    set +e
    "$linux_tool" --json --no-progress "$f" >"$cmp_dir/$name.linux.json" 2>"$cmp_dir/$name.linux.err"
    lrc=$?
    LC_ALL=C.UTF-8 wine "$win_tool" --json --no-progress "$f" >"$cmp_dir/$name.win.json" 2>"$cmp_dir/$name.win.err" </dev/null
    wrc=$?
    set -e
    if [ $lrc -ne $wrc ] || ! cmp -s "$cmp_dir/$name.linux.json" "$cmp_dir/$name.win.json"; then
      echo "windows: movmeta.exe differs on $f (exit $wrc, Linux $lrc):" >&2
      diff "$cmp_dir/$name.linux.json" "$cmp_dir/$name.win.json" | head -n 20 >&2 || true
      sed 's/^/  win stderr: /' "$cmp_dir/$name.win.err" | head -n 5 >&2
      differ=1
    fi
  done
  # The copies carry the metadata of their originals: same properties.
  props() { sed -n '/"properties"/,$p' "$1"; }
  for pair in "$uni:exiftool_userdata.mov" "$big:ffmpeg_ilst_faststart.mp4"; do
    copy=$(basename "${pair%%:*}") orig=${pair##*:}
    if ! cmp -s <(props "$cmp_dir/$orig.linux.json") <(props "$cmp_dir/$copy.win.json"); then
      echo "windows: movmeta.exe on $copy does not give the properties of $orig:" >&2
      diff <(props "$cmp_dir/$orig.linux.json") <(props "$cmp_dir/$copy.win.json") | head -n 20 >&2 || true
      differ=1
    fi
  done
  [ $differ -eq 0 ] || { echo "windows: FAILED: movmeta.exe --json differs from the Linux build" >&2; exit 1; }
  echo "movmeta.exe --json: same output as Linux on ${#files[@]} files"
  rm -f "$big"
fi
step "done"
