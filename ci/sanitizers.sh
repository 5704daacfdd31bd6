#!/usr/bin/env bash
# Builds the test suite with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan-ubsan: -fno-sanitize-recover, the
# first report ends the process) and runs it. Any sanitizer report, leak or
# failing test fails. The test preset leaves out host_install, which builds an
# uninstrumented consumer of the installed library; the packaging it checks is
# the plain build's, tested by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_clang
ci_step "configure and build (preset asan-ubsan)"
PRESET=asan-ubsan scripts/build.sh
ci_step "run the tests under ASan + UBSan"
ctest --preset asan-ubsan -j"$(nproc)"
ci_step "sanitizers passed"
