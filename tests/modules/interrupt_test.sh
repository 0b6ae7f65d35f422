#!/usr/bin/env bash
# Ctrl-C during a long call of MODULE (sylvafit, sylvavote or sylvaparallel):
# octave-cli reads commands from a pipe as a user would type them, gets
# SIGINT while the call runs, and must come back to its prompt with nothing
# assigned, then give the right result for the next call. Prints how long
# the stop took.
# Usage: interrupt_test.sh MODULE   (SYLVA_OCTAVE, SYLVA_MEX_DIR, SYLVA_TEST_DIR set)
set -euo pipefail
module="$1"
work="$(mktemp -d)"
trap 'kill "$octave" 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/in"
"$SYLVA_OCTAVE" --no-init-file --no-history --no-window-system --interactive --no-line-editing \
  < "$work/in" > "$work/out" 2>&1 &
octave=$!
exec 3> "$work/in"
echo "addpath ('$SYLVA_MEX_DIR'); addpath ('$SYLVA_TEST_DIR');" >&3
echo "interrupt_calls ('setup', '$module'); interrupt_calls ('long', '$module');" >&3

wait_for() {
  for _ in $(seq 1200); do
    grep -q "$1" "$work/out" && return 0
    kill -0 "$octave" 2>/dev/null || break
    sleep 0.1
  done
  echo "interrupt_test: no '$1' from octave-cli" >&2
  cat "$work/out" >&2
  exit 1
}

wait_for STARTED
# The call must still run when the interrupt comes: the presort of the wide
# data takes about a second and a half on two cores, the other calls over
# ten seconds.
delay=1
[ "$module" = sylvaparallel_presort ] && delay=0.3
sleep "$delay"
start=$(date +%s%N)
kill -INT "$octave"
# Back at the prompt: a prompt printed after STARTED. Octave drops typed-ahead
# input when it takes an interrupt, so the next command waits for it.
for _ in $(seq 1200); do
  awk 'seen { print } /STARTED/ { seen = 1 }' "$work/out" | grep -q 'octave:[0-9]*>' && break
  sleep 0.05
done
stop=$(date +%s%N)
echo "$module stopped $(( (stop - start) / 1000000 )) ms after SIGINT"
echo "interrupt_calls ('after', '$module'); exit" >&3
wait_for AFTER
exec 3>&-
wait "$octave" || true
grep -q "AFTER ok" "$work/out" || { cat "$work/out" >&2; exit 1; }
