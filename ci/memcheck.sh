#!/usr/bin/env bash
# Valgrind memcheck of the movmeta tool over every movie of the corpus:
# zero errors and zero leaks (definite, indirect, possible), or the job fails.
# Uses the build of scripts/test.sh (build/, or $BUILD_DIR) and builds it
# when the tool is missing. Until the tool exists (target movmeta_cli, host/),
# the test host's corpus and reliability tests run under memcheck instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
scripts/setup-deps.sh
ci_need valgrind
build=${BUILD_DIR:-build}
tool="$build/movmeta"
[ -x "$tool" ] || BUILD_DIR="$build" scripts/build.sh
vg=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes --quiet)
fail=0
if [ -x "$tool" ]; then
    count=0
    for f in tests/corpus/*; do
        case "$f" in *.json|*.txt|*.md) continue ;; esac
        count=$((count + 1))
        set +e
        "${vg[@]}" "$tool" "$f" >/dev/null 2>"$build/memcheck.log"
        rc=$?
        set -e
        if [ "$rc" -eq 99 ] || grep -q '^==[0-9]*== ' "$build/memcheck.log"; then
            echo "memcheck FAILED on $f (exit $rc)"
            cat "$build/memcheck.log"
            fail=1
        else
            echo "memcheck clean: $f (tool exit $rc)"
        fi
    done
    # All files in one run: the tool's state across files.
    set +e
    "${vg[@]}" "$tool" $(ls tests/corpus/* | grep -vE '\.(json|txt|md)$') >/dev/null 2>"$build/memcheck.log"
    rc=$?
    set -e
    if [ "$rc" -eq 99 ] || grep -q '^==[0-9]*== ' "$build/memcheck.log"; then
        echo "memcheck FAILED on all $count files in one run (exit $rc)"
        cat "$build/memcheck.log"
        fail=1
    else
        echo "memcheck clean: all $count files in one run (tool exit $rc)"
    fi
else
    ci_step "no $tool: memcheck of the test host's corpus and reliability tests"
    set +e
    "${vg[@]}" "$build/tests/movmeta_tests" --gtest_filter='*Corpus*:*Reliability*:*Smoke*' --gtest_brief=1 \
        2>"$build/memcheck.log"
    rc=$?
    set -e
    if [ "$rc" -ne 0 ] || grep -q '^==[0-9]*== ' "$build/memcheck.log"; then
        echo "memcheck FAILED (exit $rc)"
        cat "$build/memcheck.log"
        fail=1
    fi
fi
[ "$fail" -eq 0 ] && ci_step "memcheck passed: 0 errors, 0 leaks" || { ci_step "memcheck FAILED"; exit 1; }
