#!/usr/bin/env bash
# One full train-and-predict run of the Octave modules under valgrind's
# memcheck: sylvafit on the iris data with importance, casewise importance,
# proximity, in-bag marks and a test set, then sylvavote on the test cases
# with every per-tree result. Octave itself is not checked: the script
# counts only invalid reads and writes, uses of uninitialised values, bad
# frees and definite leaks whose stack passes through a module
# (sylvafit.mex or sylvavote.mex), and fails when there is any.
# Builds the modules with debug information into build-rel/ (or BUILD_DIR).
# Usage: bash scripts/valgrind.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-rel}"
bash "$root/scripts/setup.sh"
command -v valgrind >/dev/null || {
  export DEBIAN_FRONTEND=noninteractive
  apt-get update && apt-get install -y --no-install-recommends valgrind
}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target sylvafit sylvavote

# Octave loads libhwy (through its image libraries), whose start-up timer
# calibration executes rdtscp, which valgrind 3.19 cannot run: a preloaded
# stand-in for that one function lets Octave start under valgrind.
shim="$build/valgrind-hwy-timer.so"
printf 'unsigned long _ZN3hwy8platform15TimerResolutionEv(void) { return 1; }\n' |
  gcc -shared -fPIC -O2 -x c -o "$shim" -

log="$build/valgrind-modules.log"
script="
  [X, y, cat, K] = load_dataset ('weka_iris');
  [p, n] = size (X);
  test = 1:3:n;
  train = setdiff (1:n, test);
  args = fit_arguments (X(:, train), y(train), K, cat);
  args{4} = 25;
  args{10} = int32 ([0 1 1 1 0 0 1 1 0 1]);
  args(19:22) = {1, X(:, test), y(test), numel(test)};
  fit = cell (1, 22);
  [fit{:}] = sylvafit (args{:});
  vote = vote_arguments (X(:, test), fit, K, cat);
  vote(13:15) = {1, 1, 1};
  result = cell (1, 5);
  [result{:}] = sylvavote (vote{:});
  printf ('test error %.3f\n', mean (result{1} != y(test)));
"
SYLVA_TEST_DATA="$root/tests/data" OCTAVE_HISTFILE=/dev/null LD_PRELOAD="$shim" \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --num-callers=40 \
  --log-file="$log" \
  octave-cli --no-init-file --no-window-system \
  --eval "addpath('$build/mex'); addpath('$root/tests/modules'); $script"

# Error blocks start with "==pid== <kind>" and end at an empty "==pid==" line.
project_errors=$(awk '
  /^==[0-9]+== (Invalid (read|write|free)|Mismatched free|Conditional jump|Use of uninitialised|Syscall param|Source and destination overlap|[0-9,]+ bytes in [0-9,]+ blocks are definitely lost)/ {
    block = $0; inblock = 1; next }
  inblock && /^==[0-9]+== *$/ { if (block ~ /sylva(fit|vote)\.mex/) { print block; print "" } inblock = 0; next }
  inblock { block = block "\n" $0 }
' "$log")
echo "memcheck summary (whole Octave process):"
grep -E "ERROR SUMMARY|definitely lost:" "$log" | sed 's/^==[0-9]*== /  /'
if [ -n "$project_errors" ]; then
  echo "errors whose stack passes through a module:"
  echo "$project_errors"
  exit 1
fi
echo "no memcheck error passes through sylvafit.mex or sylvavote.mex (log: $log)"
