#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer into build-tsan/ and runs the
# tests of the runner and of the threaded trainer and predictor there. Any data race or other
# report fails the run.
#
# Usage: bash scripts/tsan.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
bash "$root/scripts/setup.sh"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVA_TSAN=ON
cmake --build "$build" -j "$(nproc)" --target engine_tests forest_regression_test
cd "$build"
ctest --output-on-failure -j "$(nproc)" -R 'ParallelTrainer|PackedForest|ExactDriver|TaskRunner|ForestRegression.*parallel_' "$@"
