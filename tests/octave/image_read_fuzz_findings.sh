#!/usr/bin/env bash
# Checks that fuzz/image_read_fuzz.sh takes an Octave that dies on an input,
# and one whose call does not return, for findings: each recorded against
# the input it was reading, that input kept, the run resumed after it, and
# the script failing. Octave is played by this script itself (OCTAVE), which
# dies by SIGSEGV on input 1, spins on input 3 and otherwise records its
# input as refused, as the driver would.
#
# Usage: bash image_read_fuzz_findings.sh BUILD
set -uo pipefail
if [ "${1:-}" = --play-octave ]; then
  code="${*: -1}"
  results=$(grep -o "'[^']*\.results'" <<< "$code" | tr -d "'")
  status=$(grep -o "'[^']*\.status'" <<< "$code" | tr -d "'")
  work="${status%.status}"
  while true; do
    number=$(wc -l < "$results")
    [ "$number" -ge 5 ] && exit 0
    mkdir -p "$work" && echo "input $number" > "$work/image.gipl"
    echo "reading $number" > "$status"
    case "$number" in
      1) kill -SEGV $$ ;;
      3) while true; do sleep 1; done ;;
    esac
    echo "$number 1 0 refused 0.01" >> "$results"
  done
fi

root="$(cd "$(dirname "$0")/../.." && pwd)"
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
failed=0
check() {
  if ! eval "$1"; then
    echo "FAILED: $2"
    failed=1
  fi
}
printf '#!/bin/sh\nexec bash "%s" --play-octave "$@"\n' "$(realpath "$0")" > "$run/octave"
chmod +x "$run/octave"
OCTAVE="$run/octave" IMAGE_READ_HANG_SECONDS=2 \
  bash "$root/fuzz/image_read_fuzz.sh" "$1" "$run" 5 1 gipl > /dev/null
check '[ $? -eq 1 ]' "the script fails on findings"
check '[ "$(cut -d" " -f1,4 "$run/gipl.results" | tr "\n" ,)" = "0 refused,1 octave-died,2 refused,3 hang,4 refused," ]' \
  "results: $(tr '\n' , < "$run/gipl.results")"
check 'grep -q "input 1" "$run/kept/octave-died-gipl-1/image.gipl"' "the input Octave died on is kept"
check 'grep -q "input 3" "$run/kept/hang-gipl-3/image.gipl"' "the input that hung is kept"
check 'grep -q "findings 2 (.*hang 1, octave-died 1)" "$run/progress.log"' "the summary counts both"
exit "$failed"
