#!/usr/bin/env bash
# Builds the test suite with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer (-fno-sanitize-recover: the first report ends
# the process) and runs it. Any sanitizer report, leak or failing test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_clang
build=${BUILD_DIR:-build-sanitizers}
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

ci_step "configure $build"
# The filter library links with --no-undefined, so everything takes the
# shared sanitizer runtime (-shared-libasan), found through an rpath.
rtdir=$(dirname "$("$cc" -print-file-name=libclang_rt.asan-x86_64.so)")
CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOVMETA_FUZZ=OFF \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san -shared-libasan -Wl,-rpath,$rtdir" \
    -DCMAKE_SHARED_LINKER_FLAGS="$san -shared-libasan -Wl,-rpath,$rtdir" >/dev/null
ci_step "build"
cmake --build "$build"

ci_step "run the tests under ASan + UBSan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# host_install builds an uninstrumented consumer of the installed library,
# which cannot load the instrumented one; the packaging it checks is the
# plain build's, tested by scripts/test.sh.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E '^host_install$'
ci_step "sanitizers passed"
