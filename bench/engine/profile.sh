#!/usr/bin/env bash
# Profile of the forest's hot loops on wide data: trains our modules on the
# peer benchmark's synthetic problem (two classes decided by five of p uniform
# variables, with noise; bench/peers/peers.py) on one thread under
# `perf record` and prints the symbols taking the most time, first for the
# parallel module (sylvaparallel, "ours"), then for the exact modules
# (sylvafit/sylvavote, "ours-exact"). Both share the tree grower.
#
#   bash bench/engine/profile.sh [BUILD_DIR] [--n N] [--p P] [--trees T]
#                                [--impl ours|ours-exact|both] [--top K]
#
# Defaults: n = 10000, p = 1000, 50 trees, mtry = floor(sqrt(p)), both
# implementations, 25 lines each. BUILD_DIR is a build tree (default: build/,
# configured as Release here if needed); its modules keep their symbol tables,
# so the engine's functions are named in the report. Samples are taken on the
# cpu-clock software event, which works where a virtual machine offers no
# hardware counters. The whole Octave process is sampled (start-up, reading
# the data and the prediction included): the shared objects are named beside
# each symbol.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build="$1"; shift; fi
cases=10000 variables=1000 trees=50 impl=both top=25
while [ $# -gt 0 ]; do
  case "$1" in
    --n) cases="$2"; shift 2 ;;
    --p) variables="$2"; shift 2 ;;
    --trees) trees="$2"; shift 2 ;;
    --impl) impl="$2"; shift 2 ;;
    --top) top="$2"; shift 2 ;;
    *) sed -n '9,10p' "$0" >&2; exit 2 ;;
  esac
done
case "$impl" in ours|ours-exact|both) ;; *) echo "profile.sh: --impl ours|ours-exact|both" >&2; exit 2 ;; esac

command -v perf >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends linux-perf >&2
}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target sylvafit sylvavote sylvaparallel > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mtry="$(/usr/bin/python3 - "$root/bench/peers" "$work/data" "$cases" "$variables" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import peers
n, p = int(sys.argv[3]), int(sys.argv[4])
peers.prepare_synthetic(n, p, sys.argv[2])
print(peers.default_mtry(p))
EOF
)"

profile() {  # $1: implementation; the thread count selects sylvaparallel
  local name="$1" threads=()
  [ "$name" = ours ] && threads=(1)
  echo "== $name: n = $cases, p = $variables, $trees trees, mtry $mtry, one thread"
  perf record -e cpu-clock -F 1000 -o "$work/perf.data" -- \
    octave-cli --no-gui --norc -q "$root/bench/peers/fit_ours.m" "$build/mex" "$work/data" \
    "$trees" "$mtry" 1 "${threads[@]}" 2> "$work/record.log" | sed 's/^RESULT /result: /'
  # sed, not head: a reader that stops early would fail the pipeline.
  perf report -i "$work/perf.data" --stdio --no-children -F overhead,dso,sym 2> /dev/null |
    grep -v -e '^#' -e '^$' | sed -n "1,${top}p"
  echo
}
[ "$impl" = ours-exact ] || profile ours
[ "$impl" = ours ] || profile ours-exact
