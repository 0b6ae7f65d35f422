#!/usr/bin/env bash
# Two atlasprep runs replace one .mhd/.raw pair in turn, in loops (Fill:
# values 1 with spacing 1, values 2 with spacing 2), while image_read reads
# the pair READS times; a read whose voxels do not match its header's spacing
# mixed two writes. Fails on any mixed or failed read, a failed write, or a
# staging folder left behind.
#
# Usage: image_pair_race.sh ATLASPREP OCTAVE_CLI PACKAGE_INST [READS]
set -euo pipefail
atlasprep=$1 octave=$2 inst=$3 reads=${4:-100}
work=$(mktemp -d)
trap 'touch "$work/stop"; wait; rm -rf "$work"' EXIT
cd "$work"
"$octave" --norc --no-history --quiet --eval "addpath ('$inst');
  image_write ('a.mha', ones (40, 40, 40, 'single'), struct ('spacing', [1 1 1]));
  image_write ('b.mha', 2 * ones (40, 40, 40, 'single'), struct ('spacing', [2 2 2]));
  image_write ('out.mhd', ones (40, 40, 40, 'single'), struct ('spacing', [1 1 1]));" 2>/dev/null
echo "0 0 0 40 40 40" > region.txt
writer() {
  while [ ! -f stop ]; do
    "$atlasprep" Fill 3 "$1" "$1" region.txt out.mhd > /dev/null 2>> writers.err || echo failed >> writers.err
  done
}
writer a.mha &
writer b.mha &
"$octave" --norc --no-history --quiet --eval "addpath ('$inst'); mixed = 0; failed = 0;
  for k = 1:$reads
    try
      [vol, info] = image_read ('out.mhd');
      mixed += any (vol(:) != info.spacing(1));
    catch err
      failed++;
      disp (err.message);
    end_try_catch
  endfor
  printf ('image_pair_race: %d reads, %d mixed, %d failed\n', $reads, mixed, failed);
  exit (mixed + failed > 0);" 2>/dev/null
touch stop
wait
if [ -s writers.err ]; then
  echo "image_pair_race: writes failed:"; head writers.err; exit 1
fi
if ls -a | grep -q '^\.atlasprep-partial-'; then
  echo "image_pair_race: staging folders left behind"; exit 1
fi
