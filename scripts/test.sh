#!/usr/bin/env bash
# Builds the project and runs its test suite: the "default" preset
# (cmake --preset default, cmake --build --preset default,
# ctest --preset default). Extra arguments go to the configure step.
# MOVMETA_JOBS=N takes N cores for the build and for ctest (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
scripts/build.sh "$@"
preset=${PRESET:-default}
if [ -n "${BUILD_DIR:-}" ]; then
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$cores"
else
  ctest --preset "$preset" -j"$cores"
fi
