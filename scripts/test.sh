#!/usr/bin/env bash
# Builds the project and runs its test suite: the "default" preset
# (cmake --preset default, cmake --build --preset default,
# ctest --preset default). Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"
preset=${PRESET:-default}
if [ -n "${BUILD_DIR:-}" ]; then
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
else
  ctest --preset "$preset" -j"$(nproc)"
fi
