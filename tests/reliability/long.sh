#!/usr/bin/env bash
# The long reliability run, outside the default test run: the full kill trials
# (56 of 3000 scans each), ten rounds of four workstations on every office
# set-up, ten rounds of two workstations on a plain index TIFFNUMMER and ten
# random stops of the register server, together with every
# other reliability test (faults, hostile input, the checker's own test).
# Prints the figures at the end.
#   bash tests/reliability/long.sh [BUILD_DIR]
# OPLEVER_CRASH_SEED, OPLEVER_CRASH_TRIALS, OPLEVER_CRASH_FILES,
# OPLEVER_WORKSTATION_ROUNDS, OPLEVER_PLAIN_INDEX_ROUNDS, OPLEVER_SERVER_STOP_SEED and
# OPLEVER_SERVER_STOP_TRIALS repeat a run or change its size.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)

cmake --build "$build" --target reliability_tests
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
export OPLEVER_RELIABILITY_FIGURES=$figures

# With -C long the test reliability_long runs besides the default ones.
tests='^(reliability_long|States/|Setups/|Offices/|SharedExportRoot|Faults|Names|Texts/|RegisterServerStops|UnreadableScan|FullDisk)'

# Two workstations on a register whose index TIFFNUMMER lets a name in twice:
# the same names and contents at once, marks in flight during take-outs
# (OPLEVER_PLAIN_INDEX_ROUNDS; ten rounds per office in the long run).
tests="${tests%)}|PlainIndex/)"

status=0
(cd "$build" && ctest -C long -R "$tests" --output-on-failure) || status=$?

# Two workstations taking in the same contents under other names at once, on
# a register that keeps BATCHNUMMER as a number: no record without its scan,
# no scan without its record, after the run and after the next start. Ten
# rounds of 400 contents; OPLEVER_SAME_CONTENT_ROUNDS changes the rounds.
(cd "$build" && OPLEVER_RELIABILITY_LONG=1 ctest -R '^NumericBatch/SameContent\.' \
  --output-on-failure) || status=$?

echo
echo "Figures:"
grep -v -e '^fault injected: ' -e '^hostile input: ' "$figures" | sed 's/^/  /'
echo "  faults injected during runs: $(grep -c '^fault injected: ' "$figures" || true)"
echo "  hostile inputs tried (per engine and placement): $(awk \
  '/^hostile input: / { sum += $3 } END { print sum + 0 }' "$figures")"
exit "$status"
