#!/usr/bin/env bash
# Runs the end-to-end atlas-based segmentation demo with the built tool and
# Octave package: a synthetic atlas library from the real T1 volume, then
# sylva_segment (atlasprep SubSel / Bounding / Extract / Fill, alignment,
# features, forest_train and forest_predict, majority vote), Dice of the
# forest and of the majority vote against the hidden labels, PNG pictures.
#
# Usage: scripts/segmentation_demo.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  the CMake build tree (default: build/)
#   OUT_DIR    where the demo writes its files (default: BUILD_DIR/demo)
# Extra Octave options can be given as name/value words in SYLVA_DEMO_OPTIONS,
# e.g. SYLVA_DEMO_OPTIONS='"ntree", 100'.
set -euo pipefail
source "$(dirname "$0")/lib/demo.sh"
demo_locate "${1:-}"
out="${2:-$build/demo}"
atlasprep="$build/atlasprep/atlasprep"
package="$build/octave/sylva/inst"

demo_require "segmentation_demo: " " is missing; build first (cmake --build $build)" \
  "$atlasprep" "$package/forest_train.m" "$package/sylvafit.mex" "$package/sylvavote.mex" \
  "$package/sylva_imageio.mex"
[ -f "$data/KmeansTest_T1UCharRaw.nii.gz" ] || { echo "segmentation_demo: no demo images in $data; run scripts/setup.sh" >&2; exit 1; }

demo_fresh_folder "$out"
options="${SYLVA_DEMO_OPTIONS:+, $SYLVA_DEMO_OPTIONS}"
# An error in any step ends Octave with status 1, and so this script.
exec octave-cli --norc --no-history --quiet --eval "
  addpath ('$package');
  sylva_segmentation_demo ('atlasprep', '$atlasprep', 'data_dir', '$data', 'out_dir', '$out'$options);"
