#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, from its own configuration under
# the build tree, to try scripts/slurm_train.sh for real. Needs root and the
# Debian packages slurmctld, slurmd and munge (installed by `setup`).
#
# Usage: scripts/slurm_local.sh setup|start|stop|check [BUILD_DIR]
#   setup  install the packages (scripts/install_packages.sh)
#   start  start munged (if it is not running), slurmctld and slurmd; when
#          Slurm's default /etc/slurm/slurm.conf does not exist, link it to
#          this cluster's configuration, so sbatch finds it as usual
#   stop   stop slurmctld and slurmd, and munged if `start` started it, and
#          remove what `start` created outside the build tree (the socket
#          folder /run/munge, a munge key, the /etc/slurm link)
#   check  start the cluster if needed, train a 500-tree forest as an array
#          job of 4 tasks with slurm_train.sh, and check that the model
#          equals the one of a single forest_train call; then check that
#          slurm_train.sh --wait fails, naming the tasks, when the tasks fail
#          (labels that do not fit the data) and when a task is cancelled
#          (status 0 if all holds)
# Files: BUILD_DIR/slurm (default build/slurm): slurm.conf, logs, state,
# and the job files of `check`.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
command=${1:-}
build=$(realpath -m "${2:-$repo/build}")
dir=$build/slurm
export SLURM_CONF=$dir/slurm.conf
node=$(hostname)
munge_run=/run/munge
munge_key=/etc/munge/munge.key
default_conf=/etc/slurm/slurm.conf
# What `start` created outside the build tree, one path per line, for `stop`.
created=$dir/created-here

usage() { sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

write_config() {
  mkdir -p "$dir/state" "$dir/spool"
  cat > "$SLURM_CONF" <<CONF
# One-node cluster for scripts/slurm_local.sh; everything under $dir.
ClusterName=sylva-local
SlurmctldHost=$node
AuthType=auth/munge
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
NodeName=$node CPUs=$(nproc) State=UNKNOWN
PartitionName=local Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
}

running() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

start() {
  [ "$(id -u)" = 0 ] || { echo "slurm_local.sh: start needs root" >&2; exit 1; }
  mkdir -p "$dir"
  # munged keeps its socket in /run/munge, which must belong to munge.
  if ! running "$munge_run/munged.pid"; then
    [ -d "$munge_run" ] || { mkdir -p "$munge_run" && echo "$munge_run" >> "$created"; }
    chown munge:munge "$munge_run"
    chmod 0755 "$munge_run"
    if [ ! -s "$munge_key" ]; then
      runuser -u munge -- mungekey --create
      echo "$munge_key" >> "$created"
    fi
    runuser -u munge -- munged
    touch "$dir/munged.started-here"
  fi
  write_config
  if [ ! -e "$default_conf" ] && [ ! -L "$default_conf" ]; then
    [ -d "$(dirname "$default_conf")" ] || echo "$(dirname "$default_conf")" >> "$created"
    mkdir -p "$(dirname "$default_conf")"
    ln -s "$SLURM_CONF" "$default_conf"
    echo "$default_conf" >> "$created"
  fi
  running "$dir/slurmctld.pid" || slurmctld
  running "$dir/slurmd.pid" || slurmd
  for _ in $(seq 60); do
    if sinfo --noheader --nodes="$node" --format=%t 2>/dev/null | grep -qE '^(idle|mix|alloc)'; then
      echo "slurm_local.sh: node $node is up ($SLURM_CONF)"
      return 0
    fi
    sleep 1
  done
  echo "slurm_local.sh: the node did not come up; see $dir/slurmctld.log and $dir/slurmd.log" >&2
  exit 1
}

stop() {
  if running "$dir/slurmctld.pid"; then
    scontrol shutdown || true
    for _ in $(seq 30); do
      running "$dir/slurmctld.pid" || running "$dir/slurmd.pid" || break
      sleep 1
    done
  fi
  if [ -f "$dir/munged.started-here" ] && running "$munge_run/munged.pid"; then
    local pid
    pid=$(cat "$munge_run/munged.pid")
    kill "$pid"
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
  fi
  rm -f "$dir/munged.started-here"
  # Created last, removed first (a folder after the files in it).
  if [ -f "$created" ]; then
    tac "$created" | while read -r path; do
      if [ -d "$path" ] && [ ! -L "$path" ]; then rm -rf "$path"; else rm -f "$path"; fi
    done
    rm -f "$created"
  fi
  echo "slurm_local.sh: stopped"
}

check() {
  running "$dir/slurmctld.pid" && running "$dir/slurmd.pid" || start
  work=$dir/check
  rm -rf "$work"
  mkdir -p "$work"
  local octave=${OCTAVE_CLI:-octave-cli}
  local inst=$build/octave/sylva/inst
  local csv=$repo/tests/data/weka_glass.csv
  local ntree=500 nparts=4 seed=20261216
  "$octave" --norc --no-history --quiet --eval "
    data = dlmread ('$csv', ',', 1, 0);
    X = data(:, 1:end-1); Y = data(:, end);
    options = {'importance', true, 'proximity', true};
    save ('-binary', '$work/data.bin', 'X', 'Y', 'options');"
  echo "slurm_local.sh: training $ntree trees in $nparts array tasks on $node"
  SYLVA_INST=$inst SYLVA_CPUS_PER_TASK=1 \
    bash "$repo/scripts/slurm_train.sh" --wait "$work/data.bin" "$work/model.bin" \
    "$ntree" "$nparts" "$seed"
  for log in "$work"/model.bin.parts/*.log; do
    echo "--- $(basename "$log")"
    cat "$log"
  done
  "$octave" --norc --no-history --quiet --eval "
    addpath ('$inst');
    load ('$work/data.bin');
    merged = load ('$work/model.bin').model;
    one_call = forest_train (X, Y, options{:}, 'ntree', $ntree, 'seed', $seed);
    merged
    if (isequal (merged, one_call))
      disp ('slurm_local.sh: PASS: the array-job model equals the one-call model');
    else
      disp ('slurm_local.sh: FAIL: the array-job model differs from the one-call model');
      exit (1);
    endif"
  "$octave" --norc --no-history --quiet --eval "
    load ('$work/data.bin'); Y = Y(1:10);
    save ('-binary', '$work/bad.bin', 'X', 'Y', 'options');"
  local output
  if output=$(SYLVA_INST=$inst bash "$repo/scripts/slurm_train.sh" --wait "$work/bad.bin" \
    "$work/bad_model.bin" 100 2 "$seed" 2>&1) || ! grep -q "task 1 FAILED" <<< "$output"; then
    echo "$output"
    echo "slurm_local.sh: FAIL: failed tasks were not reported as a failure"
    exit 1
  fi
  echo "slurm_local.sh: PASS: failed tasks: ${output##*failed: }"
  SYLVA_INST=$inst bash "$repo/scripts/slurm_train.sh" --wait "$work/data.bin" \
    "$work/cancelled_model.bin" "$ntree" "$nparts" "$seed" > "$work/cancelled.log" 2>&1 &
  local script=$!
  local train_job=
  for _ in $(seq 100); do
    train_job=$(sed -n 's/.*array job \([0-9]*\) trains.*/\1/p' "$work/cancelled.log")
    [ -z "$train_job" ] || break
    sleep 0.1
  done
  scancel "${train_job}_$nparts"
  if wait "$script" || ! grep -q "task $nparts .*CANCELLED" "$work/cancelled.log"; then
    cat "$work/cancelled.log"
    echo "slurm_local.sh: FAIL: a cancelled task was not reported as a failure"
    exit 1
  fi
  echo "slurm_local.sh: PASS: cancelled task: $(sed -n 's/.*failed: //p' "$work/cancelled.log")"
}

case "$command" in
  setup)
    # Another install holds the package database; apt would fail or wait.
    if pgrep -x apt-get >/dev/null || pgrep -x dpkg >/dev/null; then
      echo "slurm_local.sh: another apt-get or dpkg is running; try again when it has ended" >&2
      exit 1
    fi
    bash "$repo/scripts/install_packages.sh" slurmctld slurmd slurm-client munge ;;
  start) start ;;
  stop) stop ;;
  check) check ;;
  *) usage ;;
esac
