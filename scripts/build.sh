#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json (default: "default",
# the Release build in build/). Extra arguments go to the configure step,
# e.g. scripts/build.sh -DMOVMETA_WERROR=ON.
# Environment: PRESET (default "default"); BUILD_DIR puts the build in
# another folder than the preset's; MOVMETA_WERROR=ON makes warnings errors
# (CI sets it); MOVMETA_JOBS=N builds on N cores (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
scripts/setup-deps.sh
preset=${PRESET:-default}
[ "${MOVMETA_WERROR:-}" = ON ] && set -- -DMOVMETA_WERROR=ON "$@"
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --preset "$preset" -B "$BUILD_DIR" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j "$cores"
else
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$cores"
fi
