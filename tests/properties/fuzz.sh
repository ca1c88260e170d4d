#!/usr/bin/env bash
# Coverage-guided fuzzing of the text rules with libFuzzer (clang).
#   fuzz.sh [SECONDS_PER_TARGET]   default 60; CI runs a short pass through CTest.
# Builds the core with clang into build-fuzz, then runs each target from its
# corpus folder (kept in build-fuzz) and fails on the first broken rule.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DOPLEVER_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_numeric_value fuzz_tiff_name fuzz_next_batch >/dev/null

for target in fuzz_numeric_value fuzz_tiff_name fuzz_next_batch; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  log="$build/$target.log"
  if ! "$build/tests/properties/$target" -max_total_time="$seconds" -max_len=64 -print_final_stats=1 \
    -seed="${OPLEVER_FUZZ_SEED:-0}" -artifact_prefix="$build/" "$corpus" >"$log" 2>&1; then
    grep -E "rule broken|ERROR" "$log" >&2 || tail -20 "$log" >&2
    echo "fuzz: $target found a broken rule; the input is saved as $build/crash-*" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$log" || true
done
echo "fuzz: no rule broken"
