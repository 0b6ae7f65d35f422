#!/usr/bin/env bash
# atlasprep benchmark: Bounding on 20 label maps, Extract and Fill on a
# 256x256x256 volume (uncompressed .nii, and .mha for the volume), each timed
# against the I/O floor of copying its input files with cp. Prints seconds
# (best of REPEATS runs) and ratios, the time of a process that does nothing,
# and the split of Bounding into ITK's read and the voxel scan.
#
#   bash bench/atlasprep/run.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR is a configured build tree (default: build/); the script builds
# atlasprep and its benchmark helper there. DATA_DIR receives the generated
# images (default: a temporary folder, removed afterwards; about 600 MB).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
tool="$build/atlasprep/atlasprep"
helper="$build/bench/atlasprep/atlasprep_bench_volumes"
repeats="${REPEATS:-3}"
cmake --build "$build" --target atlasprep atlasprep_bench_volumes > /dev/null
if [ -n "${2:-}" ]; then
  mkdir -p "$2"; data="$(cd "$2" && pwd)"
else
  data="$(mktemp -d)"; trap 'rm -rf "$data"' EXIT
fi
work="$data/work"; mkdir -p "$work"

[ -f "$data/label19.nii" ] || "$helper" generate "$data"
maps=("$data"/label*.nii)
printf '%s\n' "${maps[@]}" > "$work/labels.txt"

# best_of CMD...: the smallest wall time in seconds over $repeats runs.
best_of() {
  local best="" start end
  for _ in $(seq "$repeats"); do
    rm -f "$work"/out* "$work"/copy*
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
  done
  printf '%.3f' "$best"
}
copy_all() {  # copy_all FILE...: the I/O floor of reading (and writing) them
  local i=0
  for f in "$@"; do cp "$f" "$work/copy$i"; i=$((i + 1)); done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat "${maps[@]}" "$data/volume.nii" > /dev/null  # warm the page cache

"$tool" Bounding 3 "$work/labels.txt" 0.5 5.5 2 "$work/region.txt" > /dev/null
read -r x y z sx sy sz < "$work/region.txt"
echo "region from Bounding: start $x $y $z size $sx $sy $sz"

bounding_floor=$(best_of copy_all "${maps[@]}")
bounding=$(best_of "$tool" Bounding 3 "$work/labels.txt" 0.5 5.5 2 "$work/region.txt")
echo "command   format  seconds   cp floor   ratio   (best of $repeats; 256^3 images, uncompressed)"
printf 'Bounding  .nii    %7s   %8s   %5s   (20 uint8 label maps)\n' "$bounding" "$bounding_floor" "$(ratio "$bounding" "$bounding_floor")"

# Extract and Fill on the float volume as NIfTI and as MetaImage (the .mha
# copy is made by Extract with the whole extent as region).
echo "0 0 0 256 256 256 " > "$work/whole.txt"
printf '%s %s\n' "$data/volume.nii" "$data/volume.mha" > "$work/convert.txt"
[ -f "$data/volume.mha" ] || "$tool" Extract 3 "$work/convert.txt" "$work/whole.txt"
for ext in nii mha; do
  printf '%s %s\n' "$data/volume.$ext" "$work/out_crop.$ext" > "$work/extract.txt"
  "$tool" Extract 3 "$work/extract.txt" "$work/region.txt"
  cp "$work/out_crop.$ext" "$data/crop.$ext"
  extract_floor=$(best_of copy_all "$data/volume.$ext")
  extract=$(best_of "$tool" Extract 3 "$work/extract.txt" "$work/region.txt")
  fill_floor=$(best_of copy_all "$data/crop.$ext" "$data/volume.$ext")
  fill=$(best_of "$tool" Fill 3 "$data/crop.$ext" "$data/volume.$ext" "$work/region.txt" "$work/out_fill.$ext")
  printf 'Extract   .%s    %7s   %8s   %5s   (float volume -> %sx%sx%s crop)\n' "$ext" "$extract" "$extract_floor" "$(ratio "$extract" "$extract_floor")" "$sx" "$sy" "$sz"
  printf 'Fill      .%s    %7s   %8s   %5s   (crop into the float volume grid)\n' "$ext" "$fill" "$fill_floor" "$(ratio "$fill" "$fill_floor")"
done
: > "$work/empty.txt"
startup=$(best_of "$tool" Bounding 3 "$work/empty.txt" 0.5 5.5 2 "$work/empty_region.txt")
echo "process start and exit alone (Bounding on an empty list): $startup s"
echo -n "Bounding parts over the 20 maps: "
"$helper" bounding-parts 0.5 5.5 "${maps[@]}"
