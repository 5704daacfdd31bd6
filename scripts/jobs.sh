# Sourced by the build, test and install scripts (not run): $cores, the cores
# that cmake --build -j and ctest -j may take: MOVMETA_JOBS when it is set, a
# whole number from 1; every core otherwise.
cores=${MOVMETA_JOBS:-$(nproc)}
case $cores in
  '' | *[!0-9]* | 0*)
    echo "MOVMETA_JOBS=$cores: not a whole number from 1" >&2
    exit 2
    ;;
esac
