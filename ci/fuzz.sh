#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan + UBSan: the filter, the host's
# property assembly, the read library's C interface) and runs each for
# FUZZ_SECONDS (60) from the seeds the build writes and the committed inputs
# of long runs. Any crash, sanitizer report, leak, protocol violation (the
# fuzz host aborts) or time-out fails.
# New inputs go to a scratch corpus, so the seed folders stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_clang
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d /tmp/movmeta-fuzz.XXXXXX)

ci_step "configure and build the fuzz targets (preset fuzz, $build)"
werror=()
[ "${MOVMETA_WERROR:-}" = ON ] && werror=(-DMOVMETA_WERROR=ON)
cmake --preset fuzz "${werror[@]}" >/dev/null
cmake --build --preset fuzz
# The read library's target, built beside the preset's.
cmake --build "$build" --target movmeta_read_api_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in filter assembly read_api; do
    exe="$build/fuzz/movmeta_${target}_fuzz"
    # The seeds: those the build wrote (movmeta_fuzz_seeds, fuzz/make_seeds.cpp),
    # and what long runs found (minimized, committed).
    seeds=("$build/fuzz/seeds/$target")
    [ -d "fuzz/corpus/${target}_found" ] && seeds+=(fuzz/corpus/"${target}_found")
    mkdir -p "$work/$target" "$work/$target-artifacts"
    dict=()
    [ "$target" != assembly ] && dict=(-dict=fuzz/movmeta.dict)
    ci_step "fuzz $target for ${seconds}s from ${seeds[*]}"
    # -timeout: one input that runs for 10 s is a hang; -rss_limit_mb: memory.
    if "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 -detect_leaks=1 \
        -artifact_prefix="$work/$target-artifacts/" "$work/$target" "${seeds[@]}" >"$work/$target.log" 2>&1; then
        :
    else
        status=1
        echo "FAILED: movmeta_${target}_fuzz"
    fi
    # The figures: executions, coverage and features reached.
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$work/$target.log" | tail -2 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$work/$target.log" || true
    if [ -n "$(ls -A "$work/$target-artifacts")" ]; then
        status=1
        grep -E 'ERROR|violation|SUMMARY|Test unit written' "$work/$target.log" | head -20 || true
        for f in "$work/$target-artifacts"/*; do
            echo "artifact $(basename "$f"), base64: $(head -c 4096 "$f" | base64 -w0)"
        done
    fi
    if [ "$status" -ne 0 ]; then tail -60 "$work/$target.log"; fi
done
rm -rf "$work"
[ "$status" -eq 0 ] && ci_step "fuzzing passed" || { ci_step "fuzzing FAILED"; exit 1; }
