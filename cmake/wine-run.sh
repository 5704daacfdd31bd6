#!/bin/sh
# Runs a program of the Windows build under wine. The toolchain file makes it
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest and GoogleTest's test discovery
# start the Windows programs through it.
#
# wine's session (wineserver, services.exe, winedevice.exe...) outlives the
# program that starts it and keeps that program's output pipes open, so ninja
# or ctest would wait for it to end. It is therefore started here first,
# detached from our output, and kept for a minute after its last program.
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
wine=${MOVMETA_WINE:-wine}
wineserver=${MOVMETA_WINESERVER:-wineserver}
# MOVMETA_WINE_SESSION=1: the caller (ci/windows.sh) has started it already.
if [ "${MOVMETA_WINE_SESSION:-}" != 1 ]; then
  "$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
