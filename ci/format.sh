#!/usr/bin/env bash
# Checks that every C and C++ source the project keeps is laid out as
# .clang-format says (clang-format 14). With --fix it rewrites them instead.
# The committed test inputs (tests/corpus, fuzz/corpus) are data, not sources.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_need clang-format-14
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v -e '^tests/corpus/' -e '^fuzz/corpus/')
if [ "${1:-}" = --fix ]; then
    "$format" -i "${sources[@]}"
    ci_step "formatted ${#sources[@]} files"
    exit 0
fi
ci_step "check the layout of ${#sources[@]} files ($format)"
if ! "$format" --dry-run --Werror "${sources[@]}"; then
    ci_step "layout check FAILED: run ci/format.sh --fix"
    exit 1
fi
ci_step "layout check passed"
