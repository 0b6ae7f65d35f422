#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs into build/ (the tool,
# the Octave modules and the package; no tests, fuzzers or benchmarks) and
# runs the end-to-end demo: atlas-based segmentation of a real T1 brain volume
# with atlasprep and the Octave package (scripts/segmentation_demo.sh). The
# command-line tour of atlasprep alone is scripts/atlasprep_demo.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$(nproc)" --target atlasprep sylva_package
bash "$root/scripts/segmentation_demo.sh" "$root/build"
