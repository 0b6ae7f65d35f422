#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole CTest suite there, Octave tests included.
# Any sanitizer report fails the test that triggered it.
#
# Octave itself is not instrumented, so the ASan runtime has to be loaded into
# octave-cli before anything else for the instrumented modules to load: a
# small octave-cli launcher in build-asan/sanitizer-bin does that, and comes
# first on PATH while configuring (so the build finds it as octave-cli) and
# while testing. Leak reports are off inside Octave (the interpreter keeps
# memory until exit on purpose) and on everywhere else; history saving is off
# inside Octave (it fails under the preloaded runtime at exit, harmlessly but
# loudly).
#
# Usage: bash scripts/sanitize.sh [extra ctest arguments, e.g. -R Extract]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
bash "$root/scripts/setup.sh"

asan_runtime="$(gcc -print-file-name=libasan.so)"
[ -e "$asan_runtime" ] || { echo "sanitize: libasan.so not found" >&2; exit 1; }
real_octave="$(command -v octave-cli)"
launchers="$build/sanitizer-bin"
mkdir -p "$launchers"
cat > "$launchers/octave-cli" <<EOF
#!/bin/sh
# octave-cli with the AddressSanitizer runtime loaded first (see scripts/sanitize.sh).
LD_PRELOAD="$asan_runtime\${LD_PRELOAD:+:\$LD_PRELOAD}" \\
ASAN_OPTIONS="detect_leaks=0:\${ASAN_OPTIONS:-}" \\
OCTAVE_HISTFILE=/dev/null \\
exec "$real_octave" "\$@"
EOF
chmod +x "$launchers/octave-cli"
export PATH="$launchers:$PATH"

# Every sanitizer finding ends the process with a report and a failing status.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVA_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 1800 "$@"
