#!/usr/bin/env bash
# Valgrind memcheck of the movmeta tool over every movie of the corpus:
# zero errors and zero leaks (definite, indirect, possible), or the job fails.
# Uses the build of scripts/test.sh (build/, or $BUILD_DIR) and builds it
# when the tool is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_need valgrind
build=${BUILD_DIR:-build}
tool="$build/movmeta"
[ -x "$tool" ] || BUILD_DIR="$build" scripts/build.sh
# ci/valgrind.supp: the dynamic loader's own reports, none of movmeta's.
vg=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
    --track-origins=yes --quiet --suppressions=ci/valgrind.supp)
fail=0
runs=0
# One memcheck run of the tool; its own exit status (1 for a file with an
# error) is only shown, valgrind's 99 or any report fails.
memrun() {
    local label=$1
    shift
    runs=$((runs + 1))
    set +e
    "${vg[@]}" "$tool" "$@" >/dev/null 2>"$build/memcheck.log"
    local rc=$?
    set -e
    if [ "$rc" -eq 99 ] || grep -q '^==[0-9]*== ' "$build/memcheck.log"; then
        echo "memcheck FAILED: $label (exit $rc)"
        grep -m 60 '^==[0-9]*== ' "$build/memcheck.log" || true
        fail=1
    else
        echo "memcheck clean: $label (tool exit $rc)"
    fi
}
movies=()
for f in tests/corpus/*; do
    case "$f" in *.json|*.txt|*.md) continue ;; esac
    movies+=("$f")
    memrun "$f" "$f"
done
# All files in one process, with the tool's other paths: JSON, slicing
# with save and restore, a 1 KB buffer, the call trace, and error paths
# (a file that is missing, one that is no movie).
memrun "all ${#movies[@]} files --json --slice" --json --slice "${movies[@]}"
memrun "all ${#movies[@]} files --jsonl --buffer-kb 1 --trace" --jsonl --buffer-kb 1 --trace --no-progress "${movies[@]}"
memrun "all files as MPEG-7, a file that is no movie, a missing file" --file-id 1725 "${movies[@]}" \
    tests/corpus/README.md /nonexistent/movie.mov
[ "$fail" -eq 0 ] && ci_step "memcheck passed: $runs runs, 0 errors, 0 leaks" || { ci_step "memcheck FAILED"; exit 1; }
