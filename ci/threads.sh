#!/usr/bin/env bash
# Builds the test suite with gcc 12 and ThreadSanitizer (preset tsan; the
# first report ends the process) and runs it: the tool's -j batches, the read
# library's threads and the test hosts that read from several threads are
# all checked for data races. The test preset leaves out the packaging test,
# the 4 GiB file and the one single-threaded test that cuts every corpus movie
# at every length, which takes minutes under the sanitizer and shares nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_need libtsan2
ci_step "configure and build (preset tsan)"
PRESET=tsan scripts/build.sh
ci_step "run the tests under ThreadSanitizer"
ctest --preset tsan -j"$(nproc)"
ci_step "thread sanitizer passed"
