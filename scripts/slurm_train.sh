#!/usr/bin/env bash
# Trains a forest as a Slurm array job: task k of NPARTS grows its range of
# the NTREE trees from DATA_FILE in its own octave-cli, then a job that runs
# once every task has succeeded merges the parts into MODEL_FILE. The model
# is exactly the one of a single forest_train call with the same seed.
#
# Usage: scripts/slurm_train.sh [--wait] DATA_FILE MODEL_FILE [NTREE [NPARTS [SEED]]]
#   DATA_FILE  an Octave file with X, Y and optionally `options` (a cell of
#              forest_train name/value options), e.g. from
#              save -binary data.bin X Y options
#   NTREE      trees of the forest (500); NPARTS array tasks (4)
#   SEED       the forest's seed (default: drawn from the clock, printed)
#   --wait     return only when the merge has ended (its exit status)
# Environment: SYLVA_CPUS_PER_TASK (threads of each task, 1 by default),
# SYLVA_INST (folder of the package's functions; default: the build tree's
# staged package if there is one, else `pkg load sylva`), OCTAVE_CLI, and
# sbatch's own SBATCH_* variables (partition, account, time, ...).
set -euo pipefail

wait_for_merge=()
if [ "${1:-}" = "--wait" ]; then
  wait_for_merge=(--wait)
  shift
fi
if [ $# -lt 2 ] || [ $# -gt 5 ]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
data_file=$(realpath "$1")
model_file=$(realpath -m "$2")
ntree=${3:-500}
nparts=${4:-4}
seed=${5:-$(( $(date +%s%N) / 1000 ))}
cpus=${SYLVA_CPUS_PER_TASK:-1}
octave=${OCTAVE_CLI:-octave-cli}

repo=$(cd "$(dirname "$0")/.." && pwd)
inst=${SYLVA_INST:-}
if [ -z "$inst" ] && [ -d "$repo/build/octave/sylva/inst" ]; then
  inst=$repo/build/octave/sylva/inst
fi
if [ -n "$inst" ]; then
  load_package="addpath ('$(realpath "$inst")');"
else
  load_package="pkg load sylva;"
fi

[ -r "$data_file" ] || { echo "slurm_train.sh: cannot read $data_file" >&2; exit 1; }
part_dir=$model_file.parts
mkdir -p "$part_dir"
rm -f "$part_dir"/part_*.bin

run_octave() {
  printf '%s --norc --no-history --quiet --eval "%s forest_train_task (%s)"' \
    "$octave" "$load_package" "$1"
}

train_job=$(sbatch --parsable --job-name=sylva-train --array="1-$nparts" \
  --cpus-per-task="$cpus" --output="$part_dir/train_%a.log" \
  --wrap "$(run_octave "'train', '$data_file', '$part_dir', $ntree, $nparts, $seed")")
train_job=${train_job%%;*}
echo "slurm_train.sh: array job $train_job trains $ntree trees in $nparts parts (seed $seed)"

merge_job=$(sbatch --parsable "${wait_for_merge[@]}" --job-name=sylva-merge \
  --dependency="afterok:$train_job" --kill-on-invalid-dep=yes \
  --cpus-per-task="$cpus" --output="$part_dir/merge.log" \
  --wrap "$(run_octave "'merge', '$data_file', '$part_dir', '$model_file'")")
merge_job=${merge_job%%;*}
echo "slurm_train.sh: job $merge_job merges the parts into $model_file (logs in $part_dir)"
