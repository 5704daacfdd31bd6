#!/usr/bin/env bash
# Sets up the build's packages, builds, and prints the metadata of the sample
# movie, as text and then as JSON.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}
echo "\$ movmeta examples/sample.mov"
"$build/movmeta" examples/sample.mov
echo
echo "\$ movmeta --json examples/sample.mov"
"$build/movmeta" --json examples/sample.mov
