#!/usr/bin/env bash
# Our forest (the sylvaparallel and sylvafit/sylvavote Octave modules) against
# scikit-learn and ranger on the datasets of bench/data, a synthetic scaling
# series and a wide texture bank of a brain volume; see
# peers.py for what is measured. Installs the peers from Debian when missing,
# builds the modules, then runs everything with the defaults of the README's
# table (500 trees, 3 interleaved runs), the scaling series (up to 10^6 cases
# and 10^4 variables) and the wide texture bank (500 trees); several hours on
# a shared two-core machine.
#
#   bash bench/peers/run.sh [BUILD_DIR] [peers.py options...]
#
# BUILD_DIR is a build tree (default: build/, configured here if needed).
# Options pass on to peers.py, e.g. --only table, --runs 5, --max-n 100000,
# --datasets letter,iris, --only scaling --series p --max-p 3000,
# --only wide --peers ours,ranger. Results go to bench/peers/results/ (or
# --out DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build="$1"; shift; fi
bash "$root/bench/peers/install_peers.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target sylvafit sylvavote sylvaparallel > /dev/null
exec /usr/bin/python3 "$root/bench/peers/peers.py" --mexdir "$build/mex" "$@"
