#!/usr/bin/env bash
# Feeds the mutated inputs of the tool's image fuzzer (fuzz/ImageMutation.h)
# through Octave's image_read, INPUTS per family, family after family in the
# order given, each family in one long-lived Octave session
# (fuzz/image_read_fuzz.m). Octave is restarted only when it dies, after
# the input it died on; a death, and a call that does not return within
# IMAGE_READ_HANG_SECONDS (default 90: the reader's own bounds of 20 s and
# 30 s, and a margin) of unpaused time, is a finding: the input is kept and
# Octave restarted after it. A run resumes where RUN_FOLDER's results end.
#
# In RUN_FOLDER: progress.log (progress lines, findings, a summary per
# family), FAMILY.results (a line per input: number, seed, cut short only,
# verdict, seconds; see image_read_fuzz.m), FAMILY.stderr (what readers and
# Octave printed, emptied beyond 64 MiB), kept/ (the inputs of findings and
# of reads over 1 s). The inputs are written in /dev/shm.
#
# While /tmp/sylva-fuzz.pause exists no new input starts (nor a new Octave),
# so benchmarks can be timed on a quiet machine: touch it to pause, remove
# it to go on. Exits with 1 when any family has a finding.
#
# Usage: bash fuzz/image_read_fuzz.sh BUILD RUN_FOLDER INPUTS RANDOM_SEED FAMILY...
#   e.g. nice -n 19 bash fuzz/image_read_fuzz.sh build fuzz-runs/image-read 100000 20270103 gipl mrc
# OCTAVE names octave-cli (default: the one on PATH); CORPUS the seed
# families (default fuzz/corpus/images).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$#" -lt 5 ]; then
  sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
build="$(cd "$1" && pwd)"
mkdir -p "$2"
run="$(cd "$2" && pwd)"
inputs="$3"
random_seed="$4"
shift 4
octave="${OCTAVE:-octave-cli}"
corpus="$(cd "${CORPUS:-$root/fuzz/corpus/images}" && pwd)"
hang_seconds="${IMAGE_READ_HANG_SECONDS:-90}"
pause_file=/tmp/sylva-fuzz.pause
stderr_cap=$((64 << 20))
shm="/dev/shm/sylva-image-read-fuzz-$$"
log="$run/progress.log"
mkdir -p "$run/kept" "$shm"
trap 'rm -rf "$shm"' EXIT

note() { echo "$(date '+%Y-%m-%d %H:%M:%S') $*" | tee -a "$log"; }

# Records a finding of the script's own (Octave died, a call did not
# return) for the input after the last result, and keeps that input.
record() {
  local family="$1" verdict="$2" seconds="$3" how="$4" number
  number=$(wc -l < "$run/$family.results")
  echo "$number 0 0 $verdict $seconds" >> "$run/$family.results"
  cp -r "$shm/$family" "$run/kept/$verdict-$family-$number" 2>/dev/null
  note "$family: FINDING $verdict at input $number, $how (kept in $run/kept/$verdict-$family-$number)"
}

summarize() {
  awk -v family="$1" '
    { count[$4]++; if ($5 > slowest) slowest = $5 }
    END {
      refused = count["refused"] + count["stopped"] + count["timed-out"]
      findings = NR - count["accepted"] - refused
      printf "%s: %d inputs, %d accepted, %d refused (reader stopped by a signal %d, " \
             "reader out of time %d), findings %d (", family, NR, count["accepted"], refused,
             count["stopped"], count["timed-out"], findings
      split("truncated-accepted inconsistent unexpected-error hang octave-died", kinds, " ")
      for (k = 1; k <= 5; k++) printf "%s%s %d", (k > 1 ? ", " : ""), kinds[k], count[kinds[k]]
      printf "), slowest call %.2f s\n", slowest
    }' "$run/$1.results"
}

status=0
for family in "$@"; do
  results="$run/$family.results"
  touch "$results"
  note "$family: $inputs inputs from random seed $random_seed"
  while [ "$(wc -l < "$results")" -lt "$inputs" ]; do
    while [ -e "$pause_file" ]; do sleep 1; done
    rm -f "$shm/$family.status"
    setsid "$octave" --norc --no-history --quiet --eval \
      "addpath ('$build/octave/sylva/inst', '$build/fuzz', '$root/fuzz'); \
       image_read_fuzz ('$corpus/$family', $random_seed, $inputs, '$results', \
                        '$shm/$family', '$run/kept', '$shm/$family.status');" \
      >> "$log" 2>> "$run/$family.stderr" &
    octave_pid=$!
    while kill -0 "$octave_pid" 2>/dev/null; do
      sleep 1
      if [ "$(stat -c %s "$run/$family.stderr")" -gt "$stderr_cap" ]; then
        : > "$run/$family.stderr"
      fi
      state="$(cat "$shm/$family.status" 2>/dev/null)"
      if [[ "$state" == reading* ]]; then
        age=$(($(date +%s) - $(stat -c %Y "$shm/$family.status")))
        if [ "$age" -gt "$hang_seconds" ]; then
          kill -KILL -- "-$octave_pid"
          wait "$octave_pid" 2>/dev/null
          record "$family" hang "$age" "no answer after $age s"
          continue 2
        fi
      fi
    done
    wait "$octave_pid" 2>/dev/null
    ended=$?
    if [ "$ended" -ge 1 ] && [ "$ended" -le 127 ]; then
      note "$family: the driver failed with status $ended (see $run/$family.stderr); stopping"
      exit 2
    fi
    if [ "$ended" -gt 128 ] && [ "$(cat "$shm/$family.status" 2>/dev/null)" != finished ] &&
        [ "$(wc -l < "$results")" -lt "$inputs" ]; then
      record "$family" octave-died 0 "Octave ended by signal $((ended - 128))"
    fi
  done
  line="$(summarize "$family")"
  note "SUMMARY $line"
  [[ "$line" == *"findings 0 "* ]] || status=1
done
exit "$status"
