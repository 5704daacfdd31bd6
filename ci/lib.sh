# Shared by the ci/*.sh jobs (sourced, not run): installs Debian packages
# when they are missing (with the project's own set-up, besides what the build
# needs), finds clang, and prints a step line with the elapsed time.
ci_need() { "$(dirname "${BASH_SOURCE[0]}")/../scripts/setup-deps.sh" "$@"; }

# clang 14 with its sanitizer runtimes, as $cc and $cxx.
ci_clang() {
    ci_need clang-14 libclang-rt-14-dev
    cc=$(command -v clang-14 || command -v clang)
    cxx=$(command -v clang++-14 || command -v clang++)
}

ci_started=${ci_started:-$(date +%s)}
ci_step() { echo "--- $* ($(( $(date +%s) - ci_started ))s)"; }
