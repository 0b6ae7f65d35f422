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
#   --wait     return only when the merge has ended: status 0 when every
#              task and the merge succeeded and MODEL_FILE was written, else
#              1, naming the tasks that failed or were cancelled
# Environment: SYLVA_CPUS_PER_TASK (threads of each task, 1 by default; at
# most the CPUs of the partition's largest node), SYLVA_INST (folder of the
# package's functions; default: the build tree's staged package if there is
# one, else `pkg load sylva`), OCTAVE_CLI, SLURM_CONF (default: Slurm's own
# /etc/slurm/slurm.conf, else the cluster of scripts/slurm_local.sh in the
# build tree), and sbatch's own SBATCH_* variables (partition, account,
# time, ...).
set -euo pipefail

wait_for_merge=()
if [ "${1:-}" = "--wait" ]; then
  wait_for_merge=(--wait)
  shift
fi
if [ $# -lt 2 ] || [ $# -gt 5 ]; then
  sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
data_file=$(realpath "$1")
model_file=$(realpath -m "$2")
ntree=${3:-500}
nparts=${4:-4}
seed=${5:-$(( $(date +%s%N) / 1000 ))}
cpus=${SYLVA_CPUS_PER_TASK:-1}
octave=${OCTAVE_CLI:-octave-cli}

say() { echo "slurm_train.sh: $*"; }
fail() { echo "slurm_train.sh: $*" >&2; exit 1; }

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

# The configuration sbatch reads: SLURM_CONF, else Slurm's default file, else
# the configuration slurmd caches on a configless node, else the one-node
# cluster of scripts/slurm_local.sh.
if [ -z "${SLURM_CONF:-}" ]; then
  for conf in /etc/slurm/slurm.conf /run/slurm/conf/slurm.conf "$repo/build/slurm/slurm.conf"; do
    if [ -r "$conf" ]; then
      export SLURM_CONF=$conf
      break
    fi
  done
  [ -n "${SLURM_CONF:-}" ] ||
    fail "no Slurm configuration: SLURM_CONF is unset and none of /etc/slurm/slurm.conf," \
      "/run/slurm/conf/slurm.conf or $repo/build/slurm/slurm.conf exists" \
      "(scripts/slurm_local.sh start makes a one-node cluster)"
  say "SLURM_CONF is unset; using $SLURM_CONF"
fi

[[ "$cpus" =~ ^[1-9][0-9]*$ ]] || fail "SYLVA_CPUS_PER_TASK must be a whole number of CPUs, not '$cpus'"
# A task asking for more CPUs than any node of the partition has would pend
# forever without a word.
partition=${SBATCH_PARTITION:-}
node_cpus=$(sinfo --noheader --format='%P %c' 2>/dev/null |
  awk -v p="$partition" '(p == "" && $1 ~ /\*$/) || (p != "" && ($1 == p || $1 == p "*")) {
    if ($2 + 0 > most) most = $2 + 0 } END { print most + 0 }')
if [ "$node_cpus" -gt 0 ] && [ "$cpus" -gt "$node_cpus" ]; then
  fail "SYLVA_CPUS_PER_TASK=$cpus is more than the $node_cpus CPUs of the largest node of" \
    "partition ${partition:-(the default)}; the tasks would never start"
fi

[ -r "$data_file" ] || fail "cannot read $data_file"
part_dir=$model_file.parts
mkdir -p "$part_dir"
rm -f "$part_dir"/part_*.bin
submitted=$part_dir/submitted
touch "$submitted"

run_octave() {
  printf '%s --norc --no-history --quiet --eval "%s forest_train_task (%s)"' \
    "$octave" "$load_package" "$1"
}

train_job=$(sbatch --parsable --job-name=sylva-train --array="1-$nparts" \
  --cpus-per-task="$cpus" --output="$part_dir/train_%a.log" \
  --wrap "$(run_octave "'train', '$data_file', '$part_dir', $ntree, $nparts, $seed")")
train_job=${train_job%%;*}
say "array job $train_job trains $ntree trees in $nparts parts (seed $seed)"

merge_status=0
merge_job=$(sbatch --parsable "${wait_for_merge[@]}" --job-name=sylva-merge \
  --dependency="afterok:$train_job" --kill-on-invalid-dep=yes \
  --cpus-per-task="$cpus" --output="$part_dir/merge.log" \
  --wrap "$(run_octave "'merge', '$data_file', '$part_dir', '$model_file'")") || merge_status=$?
merge_job=${merge_job%%;*}
[ -n "$merge_job" ] || fail "the merge job could not be submitted"
say "job $merge_job merges the parts into $model_file (logs in $part_dir)"
[ ${#wait_for_merge[@]} -gt 0 ] || exit 0

# sbatch --wait also returns 0 when the merge was cancelled because a task
# failed: every task's and the merge's final state decides. Tasks that never
# started share one record (its ArrayTaskId is no number of a task).
job_states() {  # JOB: "TASK STATE EXIT" per record
  scontrol --oneliner show job "$1" 2>/dev/null |
    sed -n 's/.*ArrayTaskId=\([^ ]*\).* JobState=\([^ ]*\).* ExitCode=\([^ ]*\).*/\1 \2 \3/p;
            t; s/.* JobState=\([^ ]*\).* ExitCode=\([^ ]*\).*/- \1 \2/p'
}
declare -A task_state
unstarted_state=
while read -r task state exit_code; do
  if [[ "$task" =~ ^[0-9]+$ ]] && [ "$task" -le "$nparts" ]; then
    task_state[$task]="$state (exit $exit_code)"
  else
    unstarted_state=$state
  fi
done < <(job_states "$train_job")
problems=()
if [ ${#task_state[@]} -gt 0 ] || [ -n "$unstarted_state" ]; then
  for task in $(seq "$nparts"); do
    state=${task_state[$task]:-}
    if [ -z "$state" ]; then
      problems+=("task $task never ran${unstarted_state:+ ($unstarted_state)}")
    elif [ "${state%% *}" != COMPLETED ]; then
      problems+=("task $task $state")
    fi
  done
fi
while read -r _ state exit_code; do
  [ "$state" = COMPLETED ] || problems+=("merge $state (exit $exit_code)")
done < <(job_states "$merge_job")
if [ ${#problems[@]} -gt 0 ] || [ "$merge_status" -ne 0 ] || ! [ "$model_file" -nt "$submitted" ]; then
  [ ${#problems[@]} -gt 0 ] || problems=("the merge wrote no model (sbatch status $merge_status)")
  fail "failed: $(IFS=';'; echo "${problems[*]}" | sed 's/;/; /g'); logs in $part_dir"
fi
say "done: $model_file"
