#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# the given number of seconds (default 60), starting from its seed corpus in
# fuzz/corpus/<target>. New inputs go to build-fuzz/corpus/<target>; a crash
# leaves its input in build-fuzz/crashes/ and makes the script fail.
#
# The target "images" is the mutation fuzzer of atlasprep's image reading
# (fuzz/image_mutation_fuzzer.cxx, seeds in fuzz/corpus/images/<family>): it
# needs ITK, so it is built with the project in build/, and it runs
# IMAGE_INPUTS mutated inputs per format family (default 100000), whatever
# the seconds, for the families named in IMAGE_FAMILIES (default: every one
# in the corpus) from the random seed IMAGE_SEED (default: a new one). It
# fails on a crash, a hang, a truncated file accepted or an inconsistent
# image.
#
# The target "image_read", named on its own, feeds the same inputs through
# Octave's image_read (fuzz/image_read_fuzz.sh, one Octave session per
# family), IMAGE_INPUTS per family of IMAGE_FAMILIES from IMAGE_SEED, into
# build-fuzz/image-read/ (progress.log, results and kept inputs; a run
# there resumes where it ended). It fails on an Octave that dies, a call
# that does not return, a truncated file accepted or an inconsistent image.
# Usage: bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true

packages=(clang libclang-rt-14-dev)
bash "$(dirname "$0")/install_packages.sh" "${packages[@]}"

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for seeds in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
image_inputs="${IMAGE_INPUTS:-100000}"
read -r -a image_families <<< "${IMAGE_FAMILIES:-}"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/crashes"
status=0
for target in "${targets[@]}"; do
  if [ "$target" = images ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build" --target image_mutation_fuzzer
    echo "== images: $image_inputs inputs per format family"
    if ! "$root/build/tests/atlasprep/image_mutation_fuzzer" "$root/fuzz/corpus/images" \
        "$image_inputs" "${IMAGE_SEED:-$RANDOM}" "${image_families[@]}" | tee "$build/images.log"; then
      status=1
      echo "images: FAILED (see $build/images.log)"
    fi
    continue
  fi
  if [ "$target" = image_read ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build" --target sylva_package image_fuzz_inputs
    if [ "${#image_families[@]}" -eq 0 ]; then
      for seeds in "$root"/fuzz/corpus/images/*/; do image_families+=("$(basename "$seeds")"); done
    fi
    echo "== image_read: $image_inputs inputs per format family"
    if ! bash "$root/fuzz/image_read_fuzz.sh" "$root/build" "$build/image-read" "$image_inputs" \
        "${IMAGE_SEED:-$RANDOM}" "${image_families[@]}"; then
      status=1
      echo "image_read: FAILED (see $build/image-read/progress.log)"
    fi
    continue
  fi
  mkdir -p "$build/corpus/$target"
  echo "== $target: ${seconds} s"
  if ! "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
      "$build/corpus/$target" "$root/fuzz/corpus/$target" 2>"$build/$target.log"; then
    status=1
    echo "$target: FAILED (see $build/$target.log and $build/crashes/)"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | sed "s/^/$target /"
  grep -E 'ERROR|runtime error' "$build/$target.log" | head -5 || true
done
exit "$status"
