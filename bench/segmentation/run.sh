#!/usr/bin/env bash
# Real-anatomy validation of sylva_segment on the inia19 macaque template
# and its NeuroMaps parcellation (Debian's mricron-data, unpacked, not
# installed, into data/mricron). Prints Dice per target, method and label and
# writes dice.csv, summary.md and dice.png into OUT_DIR.
#
# Usage: bench/segmentation/run.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  the CMake build tree (default: build/)
#   OUT_DIR    where the results go (default: bench/segmentation/results)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$root/bench/segmentation/results}"
data="$root/data/mricron"
if [ ! -f "$data/inia19-NeuroMaps.nii.gz" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && { apt-get download mricron-data >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get download mricron-data; }; })
  dpkg -x "$tmp"/mricron-data_*.deb "$tmp/root"
  mkdir -p "$data"
  find "$tmp/root" \( -name 'inia19-t1-brain.nii.gz' -o -name 'inia19-NeuroMaps.nii.gz' \) -exec cp {} "$data/" \;
  rm -rf "$tmp"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
octave-cli --norc --no-history --quiet --eval "
  addpath ('$build/octave/sylva/inst', '$root/bench/segmentation');
  real_anatomy_run ('$data', '$work', '$out', '$build/atlasprep/atlasprep');"
