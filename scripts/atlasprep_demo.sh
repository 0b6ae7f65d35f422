#!/usr/bin/env bash
# Short end-to-end atlasprep run on the real T1 head volume and its two label
# maps from Debian's ITK examples (unpacked by scripts/setup.sh):
#   1. Bounding: box of the brain labels (4..6) of both maps, margin 2
#   2. Extract:  crop the T1 volume and the skull-strip label map to that box
#   3. Fill:     paste the crops back into the T1 grid at the box and at boxes
#                shifted by 3, 6 and 12 voxels, which makes a small library of
#                subjects (shifted T1 copies with their shifted label maps)
#   4. SubSel:   choose the 2 subjects most similar to the T1 volume
# Usage: bash scripts/atlasprep_demo.sh [BUILD_DIR]   (default: build/)
set -euo pipefail
source "$(dirname "$0")/lib/demo.sh"
demo_locate "${1:-}"
tool="$build/atlasprep/atlasprep"
out="$build/atlasprep-demo"
t1="$data/KmeansTest_T1UCharRaw.nii.gz"
skull="$data/KmeansTest_T1RawSkullStrip.nii.gz"
kmeans="$data/KmeansTest_T1KmeansPrelimSegmentation.nii.gz"
demo_require "atlasprep demo: missing " " (run scripts/setup.sh and build first)" \
  "$tool" "$t1" "$skull" "$kmeans"
demo_fresh_folder "$out"
cd "$out"

echo "== Bounding: box of labels 4..6 in both label maps, margin 2"
printf '%s\n%s\n' "$skull" "$kmeans" > label_maps.txt
"$tool" Bounding 3 label_maps.txt 3.5 6.5 2 region.txt
echo "region file: $(cat region.txt)"
read -r x y z sx sy sz < region.txt

echo "== Extract: crop the T1 volume and the skull-strip labels"
printf '%s t1_crop.nii.gz\n%s labels_crop.nii.gz\n' "$t1" "$skull" > extract.txt
"$tool" Extract 3 extract.txt region.txt
ls -l t1_crop.nii.gz labels_crop.nii.gz

echo "== Fill: paste the crops back at the box and at shifted boxes (library of 4 subjects)"
for shift in 0 3 6 12; do
  echo "$((x + shift)) $y $z $sx $sy $sz " > "region_shift$shift.txt"
  "$tool" Fill 3 t1_crop.nii.gz "$t1" "region_shift$shift.txt" "subject_shift${shift}_t1.nii.gz"
  "$tool" Fill 3 labels_crop.nii.gz "$t1" "region_shift$shift.txt" "subject_shift${shift}_labels.nii.gz"
done
: > library_images.txt
: > library_labels.txt
for shift in 12 0 6 3; do  # deliberately not in order of similarity
  echo "$out/subject_shift${shift}_t1.nii.gz" >> library_images.txt
  echo "$out/subject_shift${shift}_labels.nii.gz" >> library_labels.txt
done

echo "== SubSel: the 2 library subjects most similar to the T1 volume"
"$tool" SubSel 3 library_images.txt library_labels.txt "$t1" 2 chosen_images.txt chosen_labels.txt
echo "chosen images:"; cat chosen_images.txt
echo "chosen labels:"; cat chosen_labels.txt
expected="$out/subject_shift0_t1.nii.gz
$out/subject_shift3_t1.nii.gz"
if [ "$(cat chosen_images.txt)" != "$expected" ]; then
  echo "atlasprep demo: expected the unshifted and the 3-voxel subjects to be chosen" >&2
  exit 1
fi
echo "atlasprep demo: done (outputs in $out)"
