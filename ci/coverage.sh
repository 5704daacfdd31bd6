#!/usr/bin/env bash
# The coverage job: builds the test suite with gcc --coverage (preset
# coverage, build-coverage/), runs it, and prints the line and branch figures
# of every source folder; the HTML report with every line is
# build-coverage/coverage/index.html. The figures are information, not a
# gate: the job fails only when a test fails or the report cannot be made.
set -euo pipefail
cd "$(dirname "$0")/.."
. ci/lib.sh
ci_need gcovr
build=build-coverage
ci_step "configure and build (preset coverage)"
PRESET=coverage scripts/build.sh
# Counts of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
ci_step "run the tests"
ctest --preset coverage -j"$(nproc)"

ci_step "coverage report"
mkdir -p "$build/coverage"
# The project's own sources; tests, benchmarks, fuzz targets and the system's
# headers are not measured. Branches the compiler adds for exceptions are
# left out, since no project code throws them by design.
gcovr_args=(-r . "$build" --filter '(filter|io|movie|output|platform|halvet|host|cli|read)/' \
  --exclude-throw-branches --exclude-unreachable-branches -j "$(nproc)")
gcovr "${gcovr_args[@]}" --json-summary "$build/coverage/summary.json" \
  --html-details "$build/coverage/index.html" >/dev/null
/usr/bin/python3 - "$build/coverage/summary.json" <<'PY'
import collections, json, sys
files = json.load(open(sys.argv[1]))["files"]
per = collections.OrderedDict()
for f in sorted(files, key=lambda f: f["filename"]):
    folder = f["filename"].split("/")[0]
    t = per.setdefault(folder, [0, 0, 0, 0])
    t[0] += f["line_covered"]; t[1] += f["line_total"]
    t[2] += f["branch_covered"]; t[3] += f["branch_total"]
pct = lambda a, b: f"{100.0 * a / b:5.1f}%" if b else "    -"
print(f"{'folder':<10} {'lines':>16} {'branches':>18}")
all_ = [0, 0, 0, 0]
for folder, t in per.items():
    all_ = [x + y for x, y in zip(all_, t)]
    print(f"{folder:<10} {t[0]:>6}/{t[1]:<6} {pct(t[0], t[1])} {t[2]:>6}/{t[3]:<6} {pct(t[2], t[3])}")
print(f"{'all':<10} {all_[0]:>6}/{all_[1]:<6} {pct(all_[0], all_[1])} {all_[2]:>6}/{all_[3]:<6} {pct(all_[2], all_[3])}")
PY
ci_step "coverage report written to $build/coverage/index.html"
